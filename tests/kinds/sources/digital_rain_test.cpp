// The digital rain's pictures against a C++ evaluation of its drops and
// glyphs, and what must hold whatever the hashes give: background where no
// glyph may light, a still picture at zero speed, heads that fall.
#include "ReplayMaths.h"
#include "SourceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using kvhost::Framebuffer;
using kvhost::Instance;
using kvhost::Library;
using kvtest::kvMix3;
using kvtest::kvRandom3;
using kvtest::latticeBits;
using kvtest::mix3;
using kvtest::mixf;
using kvtest::SmoothedValue;
using kvtest::smoothstep;
using kvtest::V3;
using namespace kvtest::sources;

constexpr double kStep = 1.0 / 16.0;  // exact in binary, below the 0.1 s clamp

enum Param : FFUInt32 {
    kDensity, kSpeed, kCharSize, kTrail, kBrightness, kRed, kGreen, kBlue, kHead, kGlyphChange, kBackground,
};

struct RainUniforms {
    float fall = 0.0f;
    float change = 0.0f;
    float density = 0.7f;
    float charSize = 0.3f;
    float trail = 0.5f;
    float brightness = 1.0f;
    V3 colour{0.2f, 1.0f, 0.45f};
    int head = 1;
    int transparent = 0;
};

// The cell grid of an output height, as the body lays it out.
struct RainGrid {
    float cellHeight, cellWidth, rows;
};

RainGrid rainGrid(float charSize, float height) {
    const float cellHeight = std::max(6.0f, mixf(12.0f, 64.0f, charSize) * height / 1080.0f);
    return {cellHeight, cellHeight * 0.62f, std::ceil(height / cellHeight)};
}

float glyphCoverage(float cellX, float cellY, float inX, float inY, float epoch) {
    const float gx = (inX - 0.12f) / 0.76f, gy = (inY - 0.08f) / 0.84f;
    if (gx < 0.0f || gy < 0.0f || gx >= 1.0f || gy >= 1.0f) return 0.0f;
    const float dx = gx * 5.0f, dy = gy * 7.0f;
    const int col = static_cast<int>(std::floor(dx)), row = static_cast<int>(std::floor(dy));
    const int column = std::min(col, 4 - col);
    const int bit = (6 - row) * 3 + column;
    const std::uint32_t pattern =
        kvMix3(latticeBits(static_cast<int>(cellX), static_cast<int>(cellY), static_cast<int>(epoch))).x;
    if (((pattern >> bit) & 1u) == 0u) return 0.0f;
    const float fx = std::fabs(dx - std::floor(dx) - 0.5f), fy = std::fabs(dy - std::floor(dy) - 0.5f);
    return 1.0f - smoothstep(0.3f, 0.45f, std::max(fx, fy));
}

// Premultiplied RGBA of pixel (x, y), y counted from the bottom.
std::array<float, 4> rainPixel(const RainUniforms& u, int x, int y, int height) {
    const RainGrid grid = rainGrid(u.charSize, static_cast<float>(height));
    const float vx = (static_cast<float>(x) + 0.5f) / grid.cellWidth;
    const float vy = (static_cast<float>(y) + 0.5f) / grid.cellHeight;
    const float cellX = std::floor(vx), cellY = std::floor(vy);
    const float rowFromTop = grid.rows - 1.0f - cellY;
    const float trailRows = mixf(3.0f, grid.rows * 0.9f, u.trail);
    const float columnSpeed = mixf(0.55f, 1.45f, kvRandom3({cellX, 5.0f, 1.0f}).x);
    float intensity = 0.0f, head = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const V3 r = kvRandom3({cellX, static_cast<float>(i) + 11.0f, 2.0f});
        if (r.x > u.density * (1.0f - 0.3f * static_cast<float>(i))) continue;
        const float cycle = grid.rows + trailRows + grid.rows * r.y;
        const float v = u.fall * columnSpeed + r.z * cycle;
        const float headRow = v - cycle * std::floor(v / cycle);
        const float behind = headRow - rowFromTop;
        if (behind >= 0.0f && behind < trailRows) {
            const float t = 1.0f - behind / trailRows;
            intensity = std::max(intensity, t * t);
            if (behind < 1.0f) head = 1.0f;
        }
    }
    V3 colour{0.0f, 0.0f, 0.0f};
    if (intensity > 0.0f) {
        const V3 cr = kvRandom3({cellX, cellY, 9.0f});
        const float epoch = std::floor(u.change * mixf(0.5f, 1.5f, cr.x) + cr.y * 10.0f);
        colour = u.colour * intensity;
        if (u.head == 1) colour = mix3(colour, {1.0f, 1.0f, 1.0f}, head * 0.85f);
        colour = colour * (glyphCoverage(cellX, cellY, vx - cellX, vy - cellY, epoch) * u.brightness);
    }
    const float r = std::clamp(colour.x, 0.0f, 1.0f), g = std::clamp(colour.y, 0.0f, 1.0f),
                b = std::clamp(colour.z, 0.0f, 1.0f);
    return {r, g, b, u.transparent == 1 ? std::max({r, g, b}) : 1.0f};
}

struct RainCase {
    const char* what;
    int width, height;
    float density, speed, charSize, trail, brightness;
    V3 colour;
    bool head;
    float glyphChange;
    int transparent;
    int frames;  // rendered at host times 0, 1/16, 2/16, ...
};

class DigitalRainTest : public SourceFixture {};

TEST_F(DigitalRainTest, MatchesTheDropsAndGlyphs) {
    std::unique_ptr<Library> lib = load("KelvaroFX_DigitalRain");
    ASSERT_TRUE(lib);
    const V3 green{0.2f, 1.0f, 0.45f}, orange{0.9f, 0.3f, 0.1f};

    // Heights whose row count is not a whole number, so a partial row sits at
    // the top and a rows-from-the-top off-by-one or a y-flip shows.
    const RainCase cases[] = {
        {"defaults, smallest cells",        120, 64,  0.7f,  1.0f, 0.3f, 0.5f, 1.0f, green, true,  0.3f, 0, 16},
        {"large glyphs, full, long trails", 150, 200, 1.0f,  1.0f, 1.0f, 1.0f, 1.0f, green, true,  0.3f, 0, 24},
        {"short trails, no head highlight", 150, 200, 1.0f,  2.0f, 0.7f, 0.0f, 1.0f, green, false, 0.3f, 0, 24},
        {"fast, glyphs change often",       150, 200, 0.8f,  4.0f, 0.5f, 0.5f, 1.0f, green, true,  1.0f, 0, 40},
        {"glyphs fixed, drops fall",        150, 200, 0.8f,  2.0f, 0.5f, 0.5f, 1.0f, green, true,  0.0f, 0, 40},
        {"half density",                    150, 200, 0.35f, 1.0f, 0.8f, 0.7f, 1.0f, green, true,  0.3f, 0, 24},
        {"transparent, brightness 2",       150, 200, 0.8f,  1.0f, 0.6f, 0.5f, 2.0f, orange, true,  0.3f, 1, 24},
        {"portrait output",                 70,  250, 0.8f,  1.0f, 0.4f, 0.5f, 1.0f, green, true,  0.3f, 0, 24},
    };

    for (const RainCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Instance> instance = instantiate(*lib, c.width, c.height);
        ASSERT_TRUE(instance);
        Framebuffer fb = output(c.width, c.height);
        const std::pair<FFUInt32, float> settings[] = {
            {kDensity, c.density}, {kSpeed, c.speed}, {kCharSize, c.charSize}, {kTrail, c.trail},
            {kBrightness, c.brightness}, {kRed, c.colour.x}, {kGreen, c.colour.y}, {kBlue, c.colour.z},
            {kHead, c.head ? 1.0f : 0.0f}, {kGlyphChange, c.glyphChange},
            {kBackground, static_cast<float>(c.transparent)},
        };
        for (const auto& [index, value] : settings) ASSERT_EQ(instance->setParam(index, value), FF_SUCCESS);

        // What the plug-in integrates from the host's times: the smoothed
        // values and the two clocks, products in float and sums in double.
        SmoothedValue density{0.7f, c.density, 0.1f, 1.0f}, speed{1.0f, c.speed, 0.1f, 4.0f},
            trail{0.5f, c.trail, 0.1f, 1.0f}, brightness{1.0f, c.brightness, 0.05f, 2.0f},
            glyphChange{0.3f, c.glyphChange, 0.1f, 1.0f};
        double fall = 0.0, change = 0.0;
        std::vector<float> px;
        for (int k = 0; k < c.frames; ++k) {
            px = frameAt(*instance, fb, kStep * k);
            const float dt = k == 0 ? 0.0f : static_cast<float>(kStep);
            for (SmoothedValue* v : {&density, &speed, &trail, &brightness, &glyphChange}) v->step(dt);
            const double d = static_cast<double>(dt);
            fall = static_cast<double>(speed.current * 14.0f) * d + fall;
            change = static_cast<double>((glyphChange.current * speed.current) * 8.0f) * d + change;
        }

        RainUniforms u;
        u.fall = static_cast<float>(fall);
        u.change = static_cast<float>(change);
        u.density = density.current;
        u.charSize = c.charSize;
        u.trail = trail.current;
        u.brightness = brightness.current;
        u.colour = c.colour;
        u.head = c.head ? 1 : 0;
        u.transparent = c.transparent;

        // llvmpipe: half an LSB from float-to-unorm rounding, the rest of 1 LSB
        // for its float arithmetic against the C++ maths
        const PictureMatch m =
            matchPicture(px, c.width, c.height, [&](int x, int y) { return rainPixel(u, x, y, c.height); }, kLsb);
        EXPECT_EQ(m.bad, 0) << "worst difference " << m.worst / kLsb << " LSB";
        EXPECT_GT(m.lit, 0) << "nothing to compare: the case lights no glyph";
        finish(instance);
    }
}

// Pixels that no setting may light stay exactly the background: every pixel
// at "Density" 0, and the margins around every glyph with the most lit.
TEST_F(DigitalRainTest, WhereNoGlyphMayLightIsBackground) {
    std::unique_ptr<Library> lib = load("KelvaroFX_DigitalRain");
    ASSERT_TRUE(lib);

    // A pixel centre inside a margin, clear of its edges by more than any
    // rounding of the cell size.
    auto inMargin = [](float charSize, int height, int x, int y) {
        const RainGrid grid = rainGrid(charSize, static_cast<float>(height));
        const float vx = (static_cast<float>(x) + 0.5f) / grid.cellWidth;
        const float vy = (static_cast<float>(y) + 0.5f) / grid.cellHeight;
        const float ix = vx - std::floor(vx), iy = vy - std::floor(vy);
        constexpr float kClear = 0.01f;
        return ix < 0.12f - kClear || ix > 0.88f + kClear || iy < 0.08f - kClear || iy > 0.92f + kClear;
    };

    struct Case {
        const char* what;
        int width, height;
        float density, charSize;
        int transparent;
        bool marginsOnly;  // else every pixel
    };
    const Case cases[] = {
        {"density 0",                     120, 64,  0.0f, 0.3f, 0, false},
        {"density 0, transparent",        150, 200, 0.0f, 1.0f, 1, false},
        {"margins, large glyphs",         150, 200, 1.0f, 1.0f, 0, true},
        {"margins, middle glyphs",        150, 200, 1.0f, 0.5f, 1, true},
        {"margins, smallest glyphs",      120, 64,  1.0f, 0.0f, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Instance> instance = instantiate(*lib, c.width, c.height);
        ASSERT_TRUE(instance);
        Framebuffer fb = output(c.width, c.height);
        const std::pair<FFUInt32, float> settings[] = {
            {kDensity, c.density}, {kCharSize, c.charSize}, {kTrail, 1.0f}, {kBrightness, 2.0f},
            {kGlyphChange, 1.0f}, {kBackground, static_cast<float>(c.transparent)},
        };
        for (const auto& [index, value] : settings) ASSERT_EQ(instance->setParam(index, value), FF_SUCCESS);
        const float alpha = c.transparent ? 0.0f : 1.0f;
        int lit = 0, bad = 0;
        // Three seconds: the smoothed density has landed and the rain has moved on.
        for (int k = 0; k <= 48; ++k) {
            const std::vector<float> px = frameAt(*instance, fb, kStep * k);
            if (k % 8 != 0) continue;
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    const float* p = &px[(static_cast<size_t>(y) * c.width + x) * 4];
                    const bool background = p[0] == 0.0f && p[1] == 0.0f && p[2] == 0.0f && p[3] == alpha;
                    lit += !background;
                    if (k >= 32 && !background && (!c.marginsOnly || inMargin(c.charSize, c.height, x, y))) ++bad;
                }
            }
        }
        EXPECT_EQ(bad, 0) << "lit pixels where nothing may light";
        if (c.marginsOnly) {
            EXPECT_GT(lit, 0) << "no glyph lit: the margins were not tested";
        }
        finish(instance);
    }
}

TEST_F(DigitalRainTest, SpeedZeroStopsTheRainAndTheGlyphs) {
    std::unique_ptr<Library> lib = load("KelvaroFX_DigitalRain");
    ASSERT_TRUE(lib);
    constexpr int kW = 120, kH = 64;
    std::unique_ptr<Instance> instance = instantiate(*lib, kW, kH);
    ASSERT_TRUE(instance);
    Framebuffer fb = output(kW, kH);
    ASSERT_EQ(instance->setParam(kSpeed, 0.0f), FF_SUCCESS);
    ASSERT_EQ(instance->setParam(kGlyphChange, 1.0f), FF_SUCCESS);  // stopped by the speed alone
    // Two seconds of frames: the smoothed speed has landed on 0.
    expectStillAfterSettling(*instance, fb);
    finish(instance);
}

// Head cells are the only ones with red in a pure green rain: over a quarter
// of a second their rows move down the output (towards y 0) in most columns.
TEST_F(DigitalRainTest, HeadsFallDownTheOutput) {
    std::unique_ptr<Library> lib = load("KelvaroFX_DigitalRain");
    ASSERT_TRUE(lib);
    constexpr int kW = 150, kH = 200;
    std::unique_ptr<Instance> instance = instantiate(*lib, kW, kH);
    ASSERT_TRUE(instance);
    Framebuffer fb = output(kW, kH);
    const std::pair<FFUInt32, float> settings[] = {
        {kRed, 0.0f}, {kGreen, 1.0f}, {kBlue, 0.0f}, {kCharSize, 1.0f}, {kDensity, 0.4f}, {kGlyphChange, 0.0f},
    };
    for (const auto& [index, value] : settings) ASSERT_EQ(instance->setParam(index, value), FF_SUCCESS);

    // Mean height of the red pixels per pixel column, or -1 without any.
    auto headHeights = [&](const std::vector<float>& px) {
        std::vector<double> mean(kW, -1.0);
        for (int x = 0; x < kW; ++x) {
            double sum = 0.0;
            int n = 0;
            for (int y = 0; y < kH; ++y) {
                if (px[(static_cast<size_t>(y) * kW + x) * 4] > 0.0f) {
                    sum += y;
                    ++n;
                }
            }
            if (n > 0) mean[x] = sum / n;
        }
        return mean;
    };
    int down = 0, up = 0;
    double t = 0.0;
    for (int pair = 0; pair < 8; ++pair, t += 1.0) {
        const std::vector<double> before = headHeights(frameAt(*instance, fb, t));
        for (int k = 1; k < 4; ++k) frameAt(*instance, fb, t + kStep * k);
        const std::vector<double> after = headHeights(frameAt(*instance, fb, t + 0.25));
        for (int x = 0; x < kW; ++x) {
            if (before[x] < 0.0 || after[x] < 0.0 || before[x] == after[x]) continue;
            (after[x] < before[x] ? down : up)++;
        }
        for (int k = 5; k < 16; ++k) frameAt(*instance, fb, t + kStep * k);
    }
    EXPECT_GT(down, 50) << "too few head columns seen to judge";
    // A head that leaves the bottom while another enters at the top counts as up.
    EXPECT_GT(down, 4 * up) << down << " columns down, " << up << " up";
    finish(instance);
}

}  // namespace
