// The neon grid's pictures against a C++ evaluation of its planes and lines,
// the empty sky of the floor, the mirrored ceiling, a wave that runs on
// across whole cycles, and its still image at zero speeds.
#include "PixelCompare.h"
#include "ReplayMaths.h"
#include "SourceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

using kvhost::Framebuffer;
using kvhost::Instance;
using kvhost::Library;
using kvtest::kvLine;
using kvtest::mixf;
using kvtest::SmoothedValue;
using kvtest::smoothstep;
using kvtest::V3;
using kvtest::wrapPhase;
using namespace kvtest::sources;

enum Mode { Floor, FloorAndCeiling, Flat };

// Parameter indices as the host sees them.
enum Param : FFUInt32 {
    kMode, kSpeed, kGridDensity, kHorizon, kPerspective, kWaveAmount, kWaveFrequency, kWaveSpeed, kLineWidth,
    kGlow, kColorR, kColorG, kColorB, kHorizonGlow, kFog, kBrightness, kBackground,
};

struct GridUniforms {
    int mode = Floor;
    float scroll = 0.0f;
    float linePhase = 0.0f;
    float waveScroll = 0.0f;
    float cells = 6.0f;
    float horizon = 0.55f;
    float perspective = 0.5f;
    float waveAmount = 0.25f;
    float waveFrequency = 2.0f;
    float wavePhase = 0.0f;
    float lineWidth = 0.3f;
    float glow = 0.5f;
    V3 color{1.0f, 0.2f, 0.85f};
    float horizonGlow = 0.5f;
    float fog = 0.4f;
    float brightness = 1.0f;
    int transparent = 0;
};

// What the body computes at one pixel centre before the lines: the grid
// coordinates and the factors the lines are multiplied by.
struct PlanePoint {
    float gx, gy;
    float weight;  // fog x plane in the floor modes, 1 in the flat mode
    float glowBand;
};

PlanePoint planeAt(const GridUniforms& u, int x, int y, int width, int height) {
    const float aspect = static_cast<float>(width) / std::max(static_cast<float>(height), 1.0f);
    const float uvx = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
    const float uvy = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
    if (u.mode == Flat) {
        float gx = (uvx - 0.5f) * aspect * u.cells, gy = (uvy - 0.5f) * u.cells;
        const float wx = std::sin(gy * u.waveFrequency * 0.5f + u.wavePhase);
        const float wy = std::sin(gx * u.waveFrequency * 0.5f + u.wavePhase * 1.3f);
        gx += u.waveAmount * 0.6f * wx;
        gy += u.waveAmount * 0.6f * wy;
        return {gx, gy + u.scroll, 1.0f, 0.0f};
    }
    const float yh = uvy - u.horizon;
    const float h = std::max(std::fabs(yh), 1e-4f);
    const float depth = mixf(0.08f, 0.5f, u.perspective) / h;
    float px = (uvx - 0.5f) * aspect * depth * 2.0f;
    px += u.waveAmount * 0.8f * std::sin(depth * u.waveFrequency * 0.5f + u.waveScroll + u.wavePhase);
    const float fog = std::exp(-depth * mixf(0.02f, 0.5f, u.fog));
    const float plane = (yh < 0.0f || u.mode == FloorAndCeiling) ? 1.0f : 0.0f;
    return {px * u.cells * 0.25f, depth * u.cells * 0.25f + u.linePhase, fog * plane,
            u.horizonGlow * std::exp(-std::fabs(yh) * 18.0f) * 0.8f};
}

// The whole picture, premultiplied RGBA, bottom row first. fwidth as
// llvmpipe takes it: per 2x2 quad, the difference across the pixel's own row
// and its own column (the sizes used are even, so quads tile the output).
std::vector<std::array<float, 4>> gridPicture(const GridUniforms& u, int width, int height) {
    std::vector<PlanePoint> plane(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) plane[static_cast<size_t>(y) * width + x] = planeAt(u, x, y, width, height);
    }
    auto at = [&](int x, int y) -> const PlanePoint& { return plane[static_cast<size_t>(y) * width + x]; };
    const float widthPx = mixf(1.0f, 5.0f, u.lineWidth) * static_cast<float>(height) / 1080.0f;
    std::vector<std::array<float, 4>> out(plane.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const PlanePoint& p = at(x, y);
            const PlanePoint& left = at(x & ~1, y);
            const PlanePoint& right = at(x | 1, y);
            const PlanePoint& low = at(x, y & ~1);
            const PlanePoint& high = at(x, y | 1);
            const float fwx = std::fabs(right.gx - left.gx) + std::fabs(high.gx - low.gx);
            const float fwy = std::fabs(right.gy - left.gy) + std::fabs(high.gy - low.gy);
            const float lines = std::max(kvLine(p.gx, fwx, widthPx, u.glow), kvLine(p.gy, fwy, widthPx, u.glow));
            const float k = (lines * p.weight + p.glowBand) * u.brightness;
            const float r = std::clamp(u.color.x * k, 0.0f, 1.0f), g = std::clamp(u.color.y * k, 0.0f, 1.0f),
                        b = std::clamp(u.color.z * k, 0.0f, 1.0f);
            out[static_cast<size_t>(y) * width + x] = {r, g, b, u.transparent == 1 ? std::max({r, g, b}) : 1.0f};
        }
    }
    return out;
}

struct GridCase {
    const char* what;
    int width, height;
    int mode, transparent;
    float speed, cells, horizon, perspective, waveAmount, waveFrequency, waveSpeed, lineWidth, glow, horizonGlow, fog,
        brightness;
    int frames;  // rendered at host times 0, 1/16, 2/16, ...
    V3 color{1.0f, 0.2f, 0.85f};
};

class ProceduralGridTest : public SourceFixture {
protected:
    // An instance with the settings, driven for frames at 1/16 s, and the
    // uniforms the plug-in must have uploaded for the last one.
    static std::vector<float> render(Library& lib, const GridCase& c, GridUniforms* u) {
        std::unique_ptr<Instance> instance = instantiate(lib, c.width, c.height);
        EXPECT_TRUE(instance);
        if (!instance) return {};
        Framebuffer fb = output(c.width, c.height);
        const std::pair<FFUInt32, float> settings[] = {
            {kMode, float(c.mode)}, {kSpeed, c.speed}, {kGridDensity, c.cells}, {kHorizon, c.horizon},
            {kPerspective, c.perspective}, {kWaveAmount, c.waveAmount}, {kWaveFrequency, c.waveFrequency},
            {kWaveSpeed, c.waveSpeed}, {kLineWidth, c.lineWidth}, {kGlow, c.glow}, {kColorR, c.color.x},
            {kColorG, c.color.y}, {kColorB, c.color.z}, {kHorizonGlow, c.horizonGlow}, {kFog, c.fog},
            {kBrightness, c.brightness}, {kBackground, float(c.transparent)},
        };
        for (const auto& [index, value] : settings) EXPECT_EQ(instance->setParam(index, value), FF_SUCCESS);

        SmoothedValue speed{1.0f, c.speed, 0.1f, 8.0f}, cells{6.0f, c.cells, 0.1f, 19.0f},
            horizon{0.55f, c.horizon, 0.05f, 1.0f}, perspective{0.5f, c.perspective, 0.05f, 1.0f},
            waveAmount{0.25f, c.waveAmount, 0.05f, 1.0f}, waveFrequency{2.0f, c.waveFrequency, 0.05f, 9.5f},
            lineWidth{0.3f, c.lineWidth, 0.05f, 1.0f}, glow{0.5f, c.glow, 0.05f, 1.0f},
            horizonGlow{0.5f, c.horizonGlow, 0.05f, 1.0f}, fog{0.4f, c.fog, 0.05f, 1.0f},
            brightness{1.0f, c.brightness, 0.05f, 2.0f};
        double scroll = 0.0, linePhase = 0.0, waveScroll = 0.0, wavePhase = 0.0;
        constexpr double kStep = 1.0 / 16.0;  // exact in binary, below the 0.1 s clamp
        std::vector<float> px;
        for (int k = 0; k < c.frames; ++k) {
            px = frameAt(*instance, fb, kStep * k);
            const float dt = k == 0 ? 0.0f : static_cast<float>(kStep);
            for (SmoothedValue* v : {&speed, &cells, &horizon, &perspective, &waveAmount, &waveFrequency, &lineWidth,
                                     &glow, &horizonGlow, &fog, &brightness}) {
                v->step(dt);
            }
            const double s = static_cast<double>(speed.current);
            scroll = s * dt + scroll;
            linePhase = s * static_cast<double>(cells.current) * 0.25 * dt + linePhase;
            waveScroll = s * static_cast<double>(waveFrequency.current) * 0.5 * dt + waveScroll;
            wavePhase = static_cast<double>(c.waveSpeed) * dt + wavePhase;
        }
        finish(instance);

        u->mode = c.mode;
        u->scroll = wrapPhase(scroll, 1.0);
        u->linePhase = wrapPhase(linePhase, 1.0);
        u->waveScroll = wrapPhase(waveScroll, 6.283185307179586);
        u->cells = cells.current;
        u->horizon = horizon.current;
        u->perspective = perspective.current;
        u->waveAmount = waveAmount.current;
        u->waveFrequency = waveFrequency.current;
        u->wavePhase = wrapPhase(wavePhase, 10.0) * 6.2831855f;
        u->lineWidth = lineWidth.current;
        u->glow = glow.current;
        u->color = c.color;
        u->horizonGlow = horizonGlow.current;
        u->fog = fog.current;
        u->brightness = brightness.current;
        u->transparent = c.transparent;
        return px;
    }
};

TEST_F(ProceduralGridTest, MatchesThePlanesAndLines) {
    std::unique_ptr<Library> lib = load("KelvaroFX_ProceduralGrid");
    ASSERT_TRUE(lib);

    // Non-square outputs, so a lost aspect factor or a y-flip shows. Line
    // Width 1 and a height of 216 give five-pixel lines at 1080.
    const GridCase cases[] = {
        //  what                              w    h  mode             tr speed cells hor   persp wave  freq  wspd  lw    glow  hglow fog   brt  frames
        {"defaults, first frame",            96,  56, Floor,           0, 1.0f, 6.0f, 0.55f, 0.5f, 0.25f, 2.0f, 1.0f, 0.3f, 0.5f, 0.5f, 0.4f, 1.0f, 1},
        {"floor, travelling",                96,  56, Floor,           0, 2.0f, 6.0f, 0.55f, 0.5f, 0.25f, 2.0f, 1.0f, 0.3f, 0.5f, 0.5f, 0.4f, 1.0f, 20},
        {"floor, backwards",                 96,  56, Floor,           0, -3.0f, 6.0f, 0.55f, 0.5f, 0.25f, 2.0f, -2.0f, 0.3f, 0.5f, 0.5f, 0.4f, 1.0f, 20},
        {"floor, high camera, dense",        96,  56, Floor,           0, 1.0f, 20.0f, 0.7f, 1.0f, 0.6f, 7.0f, 3.0f, 0.3f, 0.5f, 0.5f, 1.0f, 1.0f, 24},
        {"floor, low camera, sparse",        96,  56, Floor,           0, 1.0f, 1.0f, 0.4f, 0.0f, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 24},
        {"floor and ceiling",                96,  56, FloorAndCeiling, 0, 1.5f, 6.0f, 0.5f, 0.5f, 0.4f, 3.0f, 1.0f, 0.5f, 0.8f, 0.5f, 0.4f, 1.0f, 16},
        {"horizon at the bottom",            96,  56, Floor,           0, 1.0f, 6.0f, 0.0f, 0.5f, 0.25f, 2.0f, 1.0f, 0.3f, 0.5f, 1.0f, 0.4f, 1.0f, 24},
        {"horizon at the top",               96,  56, Floor,           0, 1.0f, 6.0f, 1.0f, 0.5f, 0.25f, 2.0f, 1.0f, 0.3f, 0.5f, 1.0f, 0.4f, 1.0f, 24},
        {"flat",                             96,  56, Flat,            0, 1.0f, 6.0f, 0.55f, 0.5f, 0.25f, 2.0f, 1.0f, 0.3f, 0.5f, 0.5f, 0.4f, 1.0f, 12},
        {"flat, wave past one cycle",        96,  56, Flat,            0, 0.5f, 4.0f, 0.55f, 0.5f, 0.8f, 3.0f, 4.0f, 0.3f, 0.5f, 0.5f, 0.4f, 1.0f, 6},
        {"flat, wave past the fold",         96,  56, Flat,            0, 0.5f, 4.0f, 0.55f, 0.5f, 0.8f, 3.0f, 4.0f, 0.3f, 0.5f, 0.5f, 0.4f, 1.0f, 42},
        {"flat, backwards",                  96,  56, Flat,            0, -2.0f, 8.0f, 0.55f, 0.5f, 0.5f, 1.0f, -3.0f, 0.0f, 1.0f, 0.5f, 0.4f, 1.0f, 20},
        {"flat, straight and wide",         112, 216, Flat,            0, 1.0f, 3.0f, 0.55f, 0.5f, 0.0f, 2.0f, 1.0f, 1.0f, 0.2f, 0.5f, 0.4f, 1.0f, 20},
        {"portrait floor",                   56,  96, Floor,           0, 1.0f, 6.0f, 0.55f, 0.5f, 0.25f, 2.0f, 1.0f, 0.3f, 0.5f, 0.5f, 0.4f, 1.0f, 12},
        {"brightness 2 saturates",           96,  56, FloorAndCeiling, 0, 1.0f, 6.0f, 0.55f, 0.5f, 0.25f, 2.0f, 1.0f, 0.6f, 1.0f, 1.0f, 0.0f, 2.0f, 24},
        {"transparent, other colour",        96,  56, Floor,           1, 1.0f, 6.0f, 0.55f, 0.5f, 0.25f, 2.0f, 1.0f, 0.3f, 0.5f, 0.5f, 0.4f, 0.8f, 24,
         {0.1f, 0.9f, 0.6f}},
    };

    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.what);
        GridUniforms u;
        const std::vector<float> px = render(*lib, c, &u);
        ASSERT_EQ(px.size(), static_cast<size_t>(c.width) * c.height * 4);
        const std::vector<std::array<float, 4>> want = gridPicture(u, c.width, c.height);
        int bad = 0;
        float worst = 0.0f;
        for (size_t i = 0; i < want.size(); ++i) {
            for (int ch = 0; ch < 4; ++ch) {
                const float diff = std::fabs(px[i * 4 + ch] - want[i][ch]);
                worst = std::max(worst, diff);
                // llvmpipe: half an LSB from float-to-unorm rounding, the rest
                // for its sin and exp and the rounding of neighbour differences
                if (diff > kLsb) ++bad;
            }
        }
        EXPECT_EQ(bad, 0) << "worst difference " << worst / kLsb << " LSB";
    }
}

// An instance at the given settings, landed: two seconds of host time, so
// every smoothed value sits on its target.
class LandedGrid {
public:
    LandedGrid(Library& lib, int width, int height, const std::vector<std::pair<const char*, float>>& settings)
        : fb(kvtest::makeFramebuffer(width, height)) {
        instance = kvtest::instantiate(lib, width, height);
        if (!instance) return;
        for (const auto& [name, value] : settings) EXPECT_EQ(instance->setParam(name, value), FF_SUCCESS) << name;
        for (int k = 0; k < 32; ++k) frame(1.0 / 16.0);
    }
    ~LandedGrid() {
        if (instance) {
            EXPECT_EQ(instance->deinstantiate(), FF_SUCCESS);
            kvtest::expectCleanState(*instance);
        }
    }
    // The next frame, dt seconds after the previous one.
    std::vector<float> frame(double dt) {
        hostTime += dt;
        instance->setTime(hostTime);
        kvtest::poison(fb, kPoison);
        EXPECT_EQ(instance->process({}, fb.fbo()), FF_SUCCESS);
        return fb.readRGBA();
    }

    std::unique_ptr<Instance> instance;
    Framebuffer fb;
    double hostTime = 0.0;
};

// Above the horizon the floor draws nothing but the horizon glow: with that
// at 0 every pixel there is the background, whatever the camera and motion.
TEST_F(ProceduralGridTest, FloorLeavesTheSkyEmptyWithoutHorizonGlow) {
    std::unique_ptr<Library> lib = load("KelvaroFX_ProceduralGrid");
    ASSERT_TRUE(lib);
    constexpr int kW = 96, kH = 56;
    struct Case {
        const char* what;
        float horizon, perspective, speed;
        int transparent;
    };
    const Case cases[] = {
        {"default horizon", 0.55f, 0.5f, 1.0f, 0},
        {"low horizon, high camera", 0.2f, 1.0f, 3.0f, 0},
        {"high horizon, backwards", 0.85f, 0.0f, -2.0f, 0},
        {"transparent", 0.55f, 0.5f, 1.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LandedGrid grid(*lib, kW, kH, {{"Mode", float(Floor)}, {"Horizon Glow", 0.0f}, {"Horizon", c.horizon},
                                       {"Perspective", c.perspective}, {"Speed", c.speed},
                                       {"Background", float(c.transparent)}});
        ASSERT_TRUE(grid.instance);
        const float background = c.transparent ? 0.0f : 1.0f;
        for (int k = 0; k < 4; ++k) {
            const std::vector<float> px = grid.frame(0.09);
            int skyLit = 0, floorLit = 0;
            for (int y = 0; y < kH; ++y) {
                const bool sky = (static_cast<float>(y) + 0.5f) / kH > c.horizon;
                for (int x = 0; x < kW; ++x) {
                    const float* p = &px[(static_cast<size_t>(y) * kW + x) * 4];
                    const bool lit = p[0] != 0.0f || p[1] != 0.0f || p[2] != 0.0f || p[3] != background;
                    (sky ? skyLit : floorLit) += lit;
                }
            }
            EXPECT_EQ(skyLit, 0) << "frame " << k;
            EXPECT_GT(floorLit, kW) << "frame " << k << ": no floor drawn";
        }
    }
}

// With the ceiling on, the picture is mirrored about the horizon, and the
// floor under it is the Floor mode's own.
TEST_F(ProceduralGridTest, CeilingMirrorsTheFloorAboutTheHorizon) {
    std::unique_ptr<Library> lib = load("KelvaroFX_ProceduralGrid");
    ASSERT_TRUE(lib);
    constexpr int kW = 96, kH = 56;  // even: quads pair rows alike on both sides
    const std::vector<std::pair<const char*, float>> common = {
        {"Horizon", 0.5f}, {"Wave Amount", 0.6f}, {"Speed", 1.5f}, {"Grid Density", 9.0f}};
    auto with = [&](int mode) {
        auto s = common;
        s.push_back({"Mode", float(mode)});
        return s;
    };
    LandedGrid both(*lib, kW, kH, with(FloorAndCeiling));
    LandedGrid floorOnly(*lib, kW, kH, with(Floor));
    ASSERT_TRUE(both.instance && floorOnly.instance);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const kvtest::Bytes mirrored = kvtest::toBytes(both.frame(0.07));
        const kvtest::Bytes plain = kvtest::toBytes(floorOnly.frame(0.07));
        const size_t half = static_cast<size_t>(kW) * (kH / 2) * 4;
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(half), mirrored.begin()))
            << "the floor differs from the Floor mode's";
        kvtest::Bytes flipped(mirrored.size());
        for (int y = 0; y < kH; ++y) {
            std::copy_n(mirrored.begin() + static_cast<std::ptrdiff_t>(y) * kW * 4, kW * 4,
                        flipped.begin() + static_cast<std::ptrdiff_t>(kH - 1 - y) * kW * 4);
        }
        // llvmpipe: rows either side of the horizon get texture coordinates
        // that round apart in the last bit: 1 LSB
        EXPECT_TRUE(kvtest::samePixels(flipped, mirrored, kW, 1)) << "not mirrored about the horizon";
    }
}

// The flat grid's two wave terms run at 1 and 1.3 times the wave phase;
// neither may step where the phase passes a whole cycle or where its upload
// folds (every ten cycles). Across each such point the picture changes no
// more than across the same phase step elsewhere.
TEST_F(ProceduralGridTest, WaveRunsOnAcrossWholeCycles) {
    std::unique_ptr<Library> lib = load("KelvaroFX_ProceduralGrid");
    ASSERT_TRUE(lib);
    constexpr int kW = 96, kH = 56;
    // Still first: Speed lands on 0 while the wave is held.
    LandedGrid grid(*lib, kW, kH, {{"Mode", float(Flat)}, {"Speed", 0.0f}, {"Wave Speed", 0.0f},
                                   {"Wave Amount", 0.8f}, {"Wave Frequency", 3.0f}, {"Grid Density", 4.0f}});
    ASSERT_TRUE(grid.instance);
    ASSERT_EQ(grid.instance->setParam("Wave Speed", 4.0f), FF_SUCCESS);

    // Host steps in 1/8192 s are exact, so the phase (4 cycles a second) lands
    // on each mark exactly.
    double cycles = 0.0;
    auto at = [&](double target) {
        std::vector<float> px;
        while (cycles < target) {
            const double step = std::min(target - cycles, 0.25);  // 1/16 s
            px = grid.frame(step / 4.0);
            cycles += step;
        }
        return kvtest::toBytes(px);
    };
    // Small enough that a smooth change moves the lines by a fraction of a
    // pixel, while a step of either term moves them by several.
    constexpr double kHalfStep = 1.0 / 2048.0;
    struct Mark {
        const char* what;
        double cycles;
        bool boundary;
    };
    const Mark marks[] = {
        {"half a cycle", 0.5, false}, {"one cycle", 1.0, true}, {"one and a half", 1.5, false},
        {"two cycles", 2.0, true},    {"fold at ten", 10.0, true}, {"past the fold", 10.5, false},
    };
    long smooth = 0;
    for (const Mark& m : marks) {
        SCOPED_TRACE(m.what);
        const kvtest::Bytes before = at(m.cycles - kHalfStep);
        const kvtest::Bytes after = at(m.cycles + kHalfStep);
        const long c = kvtest::summedDifference(before, after);
        EXPECT_GT(c, 0) << "the wave did not move";
        if (!m.boundary) {
            smooth = std::max(smooth, c);
        } else {
            ASSERT_GT(smooth, 0);
            // The wave's speed over the picture varies a little with its phase.
            EXPECT_LT(c, 2 * smooth) << "a step at the boundary";
        }
    }
}

TEST_F(ProceduralGridTest, SpeedAndWaveSpeedZeroGiveAStillImage) {
    std::unique_ptr<Library> lib = load("KelvaroFX_ProceduralGrid");
    ASSERT_TRUE(lib);
    constexpr int kW = 64, kH = 40;
    for (int mode : {Floor, FloorAndCeiling, Flat}) {
        SCOPED_TRACE(mode);
        LandedGrid grid(*lib, kW, kH, {{"Mode", float(mode)}, {"Speed", 0.0f}, {"Wave Speed", 0.0f}});
        ASSERT_TRUE(grid.instance);
        const std::vector<float> still = grid.frame(0.05);
        for (int k = 1; k <= 5; ++k) EXPECT_TRUE(grid.frame(0.09) == still) << "frame " << k;
    }
}

}  // namespace
