// The geometric's pictures against a C++ evaluation of its distances, the
// colours around the output centre, and its still image at zero speeds.
#include "PixelCompare.h"
#include "ReplayMaths.h"
#include "SourceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using kvhost::Framebuffer;
using kvhost::Instance;
using kvhost::Library;
using kvtest::fract;
using kvtest::mix3;
using kvtest::SmoothedValue;
using kvtest::smoothstep;
using kvtest::V3;
using namespace kvtest::sources;

constexpr float kPi = 3.14159265358979f;
constexpr float kTau = 6.28318530717959f;

// The tests send these values to the plug-in as floats through setParam, so both enums have to
// keep the order of the plug-in's own options; a name inserted in the middle would shift the ones
// after it.
enum Shape { Circles, Squares, Triangles, Hexagons, Polygons, Lines };
enum Animation { None, Pulse, Wave, Alternate };

// Rounds down where std::fmod rounds towards zero, so a negative x still lands in 0..y. Cells left
// of and below the centre have negative coordinates: a sum of -3 gives -3 - 2 * floor(-1.5) = 1,
// where fmod would give -1 and spoil the parity.
float glslMod(float x, float y) { return x - y * std::floor(x / y); }

struct Vec2 {
    float x, y;
};

// GLSL's kvRotate: counter-clockwise by angle radians.
Vec2 rotate(Vec2 p, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {c * p.x - s * p.y, s * p.x + c * p.y};
}

// Signed distance to a square, negative inside. Outside, the positive excesses form the first
// term: with halfSize 0.4, (0.7, 0.8) gives hypot(0.3, 0.4) = 0.5. Inside, that term is 0 and the
// nearer edge decides: (0.1, 0.2) gives max(-0.3, -0.2) = -0.2.
float sdBox(Vec2 p, float halfSize) {
    const float dx = std::fabs(p.x) - halfSize, dy = std::fabs(p.y) - halfSize;
    return std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f)) + std::min(std::max(dx, dy), 0.0f);
}

// Folds the angle into one sector, measured from the sector's middle, so a single edge stands for
// the whole outline. The radius reaches the corners; the edges lie at radius * cos(half a sector),
// which for a triangle of radius 1 is 0.5. The added quarter turn puts a corner straight down,
// hence the triangle's flat top. Outside, near a corner, the result is the distance to the edge's
// line, which is shorter than that to the corner.
float sdPolygon(Vec2 p, float radius, float sides) {
    const float sector = kTau / sides;
    const float a = std::atan2(p.y, p.x) + 0.5f * kPi;
    const float local = glslMod(a, sector) - 0.5f * sector;
    return std::hypot(p.x, p.y) * std::cos(local) - radius * std::cos(0.5f * sector);
}

// What one frame is drawn from, after smoothing and integration: angle is in radians, phase in
// cycles, grid in cells per output height.
struct GeometricUniforms {
    int shape = Circles;
    int sides = 5;
    float grid = 6.0f;
    float size = 0.7f;
    float outline = 0.0f;
    float angle = 0.0f;
    int animation = Wave;
    float phase = 0.0f;
    V3 color1{1.0f, 0.8f, 0.2f};
    V3 color2{0.2f, 0.5f, 1.0f};
    float brightness = 1.0f;
    int transparent = 0;
};

// Premultiplied RGBA at the centre of pixel (x, y), y counted from the bottom.
std::array<float, 4> geometricPixel(const GeometricUniforms& u, int x, int y, int width, int height) {
    const float aspect = static_cast<float>(width) / std::max(static_cast<float>(height), 1.0f);
    const float uvx = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
    const float uvy = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
    // Position in cells from the output centre. Only x takes the aspect, which keeps cells square:
    // 80x48 at grid 6 spans 10 by 6 cells of 8 pixels each.
    const Vec2 p{(uvx - 0.5f) * aspect * u.grid, (uvy - 0.5f) * u.grid};
    // Rounds to the nearest whole number, so cell (0, 0) is centred on the output and local runs
    // from -0.5 to 0.5 around each cell's centre.
    const Vec2 cell{std::floor(p.x + 0.5f), std::floor(p.y + 0.5f)};
    const Vec2 local{p.x - cell.x, p.y - cell.y};
    float parity = glslMod(cell.x + cell.y, 2.0f);

    const float wave = u.phase * kTau;
    float scale = 1.0f;
    float angle = u.angle;
    // The scale swings between 0.5 and 1, in step across the output.
    if (u.animation == Pulse) scale = 0.75f + 0.25f * std::sin(wave);
    // The scale swings between 0.2 and 1. Each cell of distance from the centre lags by 0.6
    // radians, so the crests move outwards as the phase grows.
    if (u.animation == Wave) scale = 0.6f + 0.4f * std::sin(wave - std::hypot(cell.x, cell.y) * 0.6f);
    // One phase cycle is a quarter turn, clockwise for parity 0 and counter-clockwise for parity
    // 1. This needs the checkerboard parity, so it has to come before the stripes replace it
    // below.
    if (u.animation == Alternate) angle += (parity * 2.0f - 1.0f) * wave * 0.25f;
    // At size 1 and scale 1 the radius is 0.5, which just touches the cell's border.
    const float radius = 0.5f * u.size * scale;

    float d;
    if (u.shape == Lines) {
        // Stripes use p, not local, so they run on across cell borders. Scale and angle still come
        // from the cell, so Wave varies the thickness and Alternate the direction from cell to
        // cell.
        const Vec2 g = rotate(p, -angle);
        // Distance to the nearest whole g.y, less the stripe's half width. Size 0.7 at scale 1
        // gives 0.35 * 0.35 = 0.1225, so about a quarter of the surface is covered.
        d = std::fabs(fract(g.y + 0.5f) - 0.5f) - radius * 0.35f;
        parity = glslMod(std::floor(g.y + 0.5f), 2.0f);
    } else {
        // Turning the point by -angle turns the shape by +angle.
        const Vec2 q = rotate(local, -angle);
        switch (u.shape) {
        case Circles: d = std::hypot(q.x, q.y) - radius; break;
        case Squares: d = sdBox(q, radius * 0.8f); break;
        case Triangles: d = sdPolygon(q, radius, 3.0f); break;
        case Hexagons: d = sdPolygon(q, radius, 6.0f); break;
        // Takes Polygons, the only shape that reads sides. The default label also makes sure d is
        // set on every path.
        default: d = sdPolygon(q, radius, static_cast<float>(u.sides)); break;
        }
    }
    // Turns the filled shape into a band along its edge, reaching outline * 0.06 to either side:
    // 0.03 at outline 0.5. At 0 the step must be skipped, or a thin contour would replace the
    // fill.
    if (u.outline > 0.0f) d = std::fabs(d) - u.outline * 0.06f;

    // One output pixel in cell units, 6 / 48 = 0.125 at grid 6. Coverage falls from 1 to 0 between
    // one pixel inside the edge and one outside, and is 0.5 on the edge itself. That is why a
    // circle of size 0 still leaves a dot, at half strength at most.
    const float pixel = u.grid / static_cast<float>(height);
    const float coverage = 1.0f - smoothstep(-pixel, pixel, d);
    const V3 c = mix3(u.color1, u.color2, parity) * (coverage * u.brightness);
    // Clamped before alpha is taken from the largest channel, so alpha stays within 1: at full
    // coverage and brightness 2, (1, 0.8, 0.2) becomes (1, 1, 0.4).
    const float r = std::clamp(c.x, 0.0f, 1.0f), g = std::clamp(c.y, 0.0f, 1.0f), b = std::clamp(c.z, 0.0f, 1.0f);
    return {r, g, b, u.transparent == 1 ? std::max({r, g, b}) : 1.0f};
}

// Parameter indices as the host sees them.
enum Param : FFUInt32 {
    kShape, kSides, kGrid, kSize, kOutline, kRotation, kSpin, kAnimation, kSpeed,
    kColorR, kColorG, kColorB, kColor2R, kColor2G, kColor2B, kBrightness, kBackground,
};

// The table below fills this by position, so the field order is the column order. The colours come
// last because their defaults let a row leave them out.
struct GeometricCase {
    const char* what;
    int width, height;
    int shape, sides, animation, transparent;
    float grid, size, outline, rotation, spin, speed, brightness;
    int frames;  // rendered at host times 0, 1/16, 2/16, ...
    V3 color1{1.0f, 0.8f, 0.2f};
    V3 color2{0.2f, 0.5f, 1.0f};
};

class GeometricTest : public SourceFixture {};

// Renders each case's frames, replays the same time steps in C++ and compares the last frame only;
// the earlier ones serve to build up the state.
TEST_F(GeometricTest, MatchesTheDistanceFormulas) {
    std::unique_ptr<Library> lib = load("KelvaroFX_Geometric");
    ASSERT_TRUE(lib);

    // Non-square outputs, so a lost aspect factor or a y-flip shows; grids
    // whose cell borders miss every pixel centre, so no pixel's cell is a
    // matter of rounding.
    const GeometricCase cases[] = {
        //  what                            w   h  shape      sd anim       tr grid  size outl rot    spin  speed brt frames
        {"defaults, first frame",          80, 48, Circles,   5, Wave,      0, 6.0f, 0.7f, 0.0f, 0.0f,  0.0f, 0.5f, 1.0f, 1},
        {"circles, rings travel outwards", 80, 48, Circles,   5, Wave,      0, 6.0f, 0.9f, 0.0f, 0.0f,  0.0f, 2.0f, 1.0f, 12},
        {"squares turned 30 degrees",      80, 48, Squares,   5, None,      0, 3.0f, 1.0f, 0.0f, 30.0f, 0.0f, 0.5f, 1.0f, 24},
        {"triangles, flat top",            80, 48, Triangles, 5, None,      0, 3.0f, 0.9f, 0.0f, 0.0f,  0.0f, 0.5f, 1.0f, 1},
        {"hexagons, outlined",             80, 48, Hexagons,  5, Pulse,     0, 3.0f, 0.8f, 0.5f, 0.0f,  0.0f, 1.0f, 1.0f, 10},
        {"heptagons spinning",             80, 48, Polygons,  7, None,      0, 3.0f, 0.9f, 0.0f, 0.0f,  0.3f, 0.5f, 1.0f, 12},
        {"twelve sides, backwards spin",   80, 48, Polygons,  12, None,     0, 3.0f, 0.9f, 0.0f, 0.0f, -0.7f, 0.5f, 1.0f, 12},
        {"triangles alternate",            80, 48, Triangles, 5, Alternate, 0, 3.0f, 1.0f, 0.0f, 0.0f,  0.0f, 1.5f, 1.0f, 12},
        {"lines turned 30 degrees",        80, 48, Lines,     5, None,      0, 6.0f, 0.7f, 0.0f, 30.0f, 0.0f, 0.5f, 1.0f, 24},
        {"lines with wave",                80, 48, Lines,     5, Wave,      0, 6.0f, 0.7f, 0.0f, 0.0f,  0.0f, 1.0f, 1.0f, 12},
        {"lines alternate",                80, 48, Lines,     5, Alternate, 0, 3.0f, 0.7f, 0.0f, 0.0f,  0.0f, 2.0f, 1.0f, 12},
        {"one cell per height",            80, 48, Squares,   5, None,      0, 1.0f, 0.8f, 0.0f, 20.0f, 0.0f, 0.5f, 1.0f, 24},
        {"twenty rows of cells",           80, 48, Circles,   5, Pulse,     0, 20.0f, 0.7f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 24},
        {"size 0 leaves a faint dot",      80, 48, Circles,   5, None,      0, 3.0f, 0.0f, 0.0f, 0.0f,  0.0f, 0.5f, 1.0f, 24},
        {"outline 1, squares",             80, 48, Squares,   5, None,      0, 3.0f, 0.8f, 1.0f, 0.0f,  0.0f, 0.5f, 1.0f, 24},
        {"portrait output",                48, 80, Hexagons,  5, Wave,      0, 6.0f, 0.8f, 0.0f, 10.0f, 0.2f, 1.0f, 1.0f, 12},
        {"brightness 2 saturates",         80, 48, Circles,   5, None,      0, 3.0f, 0.9f, 0.0f, 0.0f,  0.0f, 0.5f, 2.0f, 24},
        {"transparent, dim colours",       80, 48, Hexagons,  5, Wave,      1, 6.0f, 0.8f, 0.2f, 0.0f,  0.0f, 1.0f, 0.6f, 24,
         {0.9f, 0.3f, 0.1f}, {0.1f, 0.7f, 0.4f}},
    };
    constexpr double kStep = 1.0 / 16.0;  // exact in binary, below the 0.1 s clamp

    for (const GeometricCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Instance> instance = instantiate(*lib, c.width, c.height);
        ASSERT_TRUE(instance);
        Framebuffer fb = output(c.width, c.height);
        const std::pair<FFUInt32, float> settings[] = {
            {kShape, float(c.shape)}, {kSides, float(c.sides)}, {kGrid, c.grid}, {kSize, c.size},
            {kOutline, c.outline}, {kRotation, c.rotation}, {kSpin, c.spin}, {kAnimation, float(c.animation)},
            {kSpeed, c.speed}, {kColorR, c.color1.x}, {kColorG, c.color1.y}, {kColorB, c.color1.z},
            {kColor2R, c.color2.x}, {kColor2G, c.color2.y}, {kColor2B, c.color2.z},
            {kBrightness, c.brightness}, {kBackground, float(c.transparent)},
        };
        for (const auto& [index, value] : settings) ASSERT_EQ(instance->setParam(index, value), FF_SUCCESS);

        // What the plug-in integrates from the host's times: the smoothed
        // values from their defaults and the two accumulators.
        SmoothedValue grid{6.0f, c.grid, 0.1f, 19.0f}, size{0.7f, c.size, 0.05f, 1.0f},
            outline{0.0f, c.outline, 0.05f, 1.0f}, rotation{0.0f, c.rotation, 0.05f, 360.0f},
            speed{0.5f, c.speed, 0.1f, 4.0f}, brightness{1.0f, c.brightness, 0.05f, 2.0f};
        // Sums are kept in double. Phase follows the smoothed speed, while spin uses its setting
        // directly.
        double phase = 0.0, spin = 0.0;
        std::vector<float> px;
        for (int k = 0; k < c.frames; ++k) {
            px = frameAt(*instance, fb, kStep * k);
            // The first frame has no predecessor and so no elapsed time: a case with one frame is
            // compared at phase 0 and spin 0.
            const float dt = k == 0 ? 0.0f : static_cast<float>(kStep);
            // Smoothing steps before the phase is advanced, so the phase uses this frame's speed,
            // not the previous one's.
            for (SmoothedValue* v : {&grid, &size, &outline, &rotation, &speed, &brightness}) v->step(dt);
            phase = static_cast<double>(speed.current) * dt + phase;
            spin = static_cast<double>(c.spin) * dt + spin;
        }

        GeometricUniforms u;
        u.shape = c.shape;
        u.sides = c.sides;
        u.grid = grid.current;
        u.size = size.current;
        u.outline = outline.current;
        // Drops whole turns and brings a backwards spin to its positive equivalent: -0.7 over 11
        // steps of 1/16 s is -0.48125, which becomes 0.51875 turns.
        const double spinTurns = std::fmod(spin, 1.0) + (spin < 0.0 ? 1.0 : 0.0);
        // Spin is in turns and rotation in degrees; both are converted to radians here.
        u.angle = static_cast<float>(spinTurns) * 6.2831855f + rotation.current * 0.017453292f;
        u.animation = c.animation;
        // Whole cycles are dropped while still in double, before the narrowing to float. The
        // table's speeds are positive, so no negative remainder needs lifting as it does for spin.
        u.phase = static_cast<float>(std::fmod(phase, 1.0));
        u.color1 = c.color1;
        u.color2 = c.color2;
        u.brightness = brightness.current;
        u.transparent = c.transparent;

        // llvmpipe: half an LSB from float-to-unorm rounding, the rest for
        // its sin, cos and atan against the C++ maths along the two-pixel edges
        const PictureMatch m = matchPicture(
            px, c.width, c.height, [&](int x, int y) { return geometricPixel(u, x, y, c.width, c.height); }, kLsb);
        EXPECT_EQ(m.bad, 0) << "worst difference " << m.worst / kLsb << " LSB";
        finish(instance);
    }
}

// The cell on the output centre takes the first colour and its four edge
// neighbours the second (stripes: the stripes above and below). An odd
// output puts a pixel centre exactly on the centre of cell (0, 0).
TEST_F(GeometricTest, CentreCellTakesTheFirstColourItsNeighboursTheSecond) {
    std::unique_ptr<Library> lib = load("KelvaroFX_Geometric");
    ASSERT_TRUE(lib);
    // 49 / 7 gives seven pixels per cell, and the centre of pixel (40, 24) is the exact output
    // centre. A step of kCell pixels therefore lands on the centre of the next cell.
    constexpr int kW = 81, kH = 49, kCell = 7;  // Grid 7: seven pixels per cell
    // The test sets no colours, brightness or background, so these bytes also pin down the
    // plug-in's defaults for them.
    const kvtest::Bytes first = kvtest::colourBytes({1.0f, 0.8f, 0.2f, 1.0f});
    const kvtest::Bytes second = kvtest::colourBytes({0.2f, 0.5f, 1.0f, 1.0f});

    struct Case {
        const char* what;
        int shape, sides;
        bool stripes;
    };
    const Case cases[] = {
        {"circles", Circles, 5, false},    {"squares", Squares, 5, false},
        {"triangles", Triangles, 5, false}, {"hexagons", Hexagons, 5, false},
        {"pentagons", Polygons, 5, false},  {"twelve sides", Polygons, 12, false},
        {"lines", Lines, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Instance> instance = instantiate(*lib, kW, kH);
        ASSERT_TRUE(instance);
        Framebuffer fb = output(kW, kH);
        for (const auto& [name, value] : std::vector<std::pair<const char*, float>>{
                 {"Shape", float(c.shape)}, {"Sides", float(c.sides)}, {"Animation", float(None)}, {"Size", 1.0f}}) {
            ASSERT_EQ(instance->setParam(name, value), FF_SUCCESS);
        }
        ASSERT_EQ(instance->setParam(kGrid, float(kCell)), FF_SUCCESS);
        // Two seconds: Grid and Size have landed.
        std::vector<float> px;
        for (int k = 0; k < 40; ++k) px = frameAt(*instance, fb, 0.05 * k);
        const kvtest::Bytes bytes = kvtest::toBytes(px);
        // Copies the four channels of one pixel, y counted from the bottom; the caller keeps x and
        // y inside the output.
        auto at = [&](int x, int y) {
            const auto it = bytes.begin() + (static_cast<std::ptrdiff_t>(y) * kW + x) * 4;
            return kvtest::Bytes(it, it + 4);
        };
        const int cx = kW / 2, cy = kH / 2;
        EXPECT_EQ(at(cx, cy), first) << "centre";
        const std::pair<const char*, std::array<int, 2>> sides[] = {
            {"right", {kCell, 0}}, {"left", {-kCell, 0}}, {"above", {0, kCell}}, {"below", {0, -kCell}}};
        for (const auto& [where, step] : sides) {
            // Unturned stripes run horizontally, so a step to the left or right stays in the
            // centre stripe and keeps its colour.
            const bool sameStripe = c.stripes && step[1] == 0;
            EXPECT_EQ(at(cx + step[0], cy + step[1]), sameStripe ? first : second) << where;
        }
        // Cell (1, 1) has an even sum and takes the first colour again, which tells a checkerboard
        // from plain alternating rows or columns. For stripes only the row counts, and row 1 is
        // odd.
        EXPECT_EQ(at(cx + kCell, cy + kCell), c.stripes ? second : first) << "diagonal";
        finish(instance);
    }
}

TEST_F(GeometricTest, SpeedAndSpinZeroGiveAStillImage) {
    std::unique_ptr<Library> lib = load("KelvaroFX_Geometric");
    ASSERT_TRUE(lib);
    constexpr int kW = 64, kH = 40;
    Framebuffer fb = output(kW, kH);
    // None is left out because it does not use the phase. Each animation gets a fresh instance, so
    // no motion carries over from the one before.
    for (int animation : {Pulse, Wave, Alternate}) {
        SCOPED_TRACE(animation);
        std::unique_ptr<Instance> instance = instantiate(*lib, kW, kH);
        ASSERT_TRUE(instance);
        ASSERT_EQ(instance->setParam("Animation", float(animation)), FF_SUCCESS);
        // A leftover turn shows on a triangle, whereas a circle would look the same at any angle.
        ASSERT_EQ(instance->setParam("Shape", float(Triangles)), FF_SUCCESS);
        // Moving first, so the frozen phase and turn are not the starting ones.
        ASSERT_EQ(instance->setParam("Spin", 0.4f), FF_SUCCESS);
        for (int k = 0; k < 10; ++k) frameAt(*instance, fb, 0.05 * k);
        ASSERT_EQ(instance->setParam("Speed", 0.0f), FF_SUCCESS);
        ASSERT_EQ(instance->setParam("Spin", 0.0f), FF_SUCCESS);
        // Two more seconds: the smoothed speed has landed on 0.
        for (int k = 10; k < 50; ++k) frameAt(*instance, fb, 0.05 * k);
        // The last frame above was at 49 * 0.05 = 2.45 s, so 2.5 carries the host time on at the
        // same spacing. Change the loop's end and this start has to follow.
        expectStillFrom(*instance, fb, 2.5);
        finish(instance);
    }
}

}  // namespace
