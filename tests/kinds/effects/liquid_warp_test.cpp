// The liquid warp's pictures: the warp field against a C++ evaluation of its
// noise, the bound on its displacement, and a field that drifts along
// "Direction" and stands still at zero speeds.
#include "EffectTestSupport.h"
#include "ReplayMaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kvtest::Bytes;
using kvtest::kvFbm;
using kvtest::samePixels;
using kvtest::SmoothedValue;
using namespace kvtest::effects;

// What the plug-in integrates from the host's deltas, replayed frame by
// frame: the smoothed parameters, the phase and the drift.
struct WarpReplay {
    SmoothedValue intensity{0.35f, 0.35f, 0.08f, 1.0f};
    SmoothedValue speed{0.5f, 0.5f, 0.08f, 4.0f};
    SmoothedValue scale{1.0f, 1.0f, 0.08f, 3.75f};
    SmoothedValue turbulence{0.5f, 0.5f, 0.08f, 1.0f};
    float direction = 90.0f;
    SmoothedValue flow{0.3f, 0.3f, 0.08f, 2.0f};
    SmoothedValue blend{1.0f, 1.0f, 0.08f, 1.0f};
    double phase = 0.0, flowX = 0.0, flowY = 0.0;

    void set(const std::string& name, float value) {
        if (name == "Intensity") intensity.target = value;
        if (name == "Speed") speed.target = value;
        if (name == "Scale") scale.target = value;
        if (name == "Turbulence") turbulence.target = value;
        if (name == "Direction") direction = value;
        if (name == "Flow") flow.target = value;
        if (name == "Blend") blend.target = value;
    }
    void frame(float dt) {
        for (SmoothedValue* v : {&intensity, &speed, &scale, &turbulence, &flow, &blend}) v->step(dt);
        const double d = dt;
        phase += static_cast<double>(speed.current) * d;
        const double a = static_cast<double>(direction * 0.017453292f);
        const double distance = static_cast<double>(flow.current) * d;
        flowX = std::fmod(flowX + std::cos(a) * distance, 4096.0);
        flowY = std::fmod(flowY + std::sin(a) * distance, 4096.0);
    }
};

// The displacement at a normalised output position, in normalised units.
std::array<float, 2> displacement(const WarpReplay& s, float u, float v) {
    const float aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
    const float k = 3.0f / s.scale.current;
    const float px = (u - 0.5f) * aspect * k - static_cast<float>(s.flowX);
    const float py = (v - 0.5f) * k - static_cast<float>(s.flowY);
    const int octaves = 2 + static_cast<int>(s.turbulence.current * 4.0f + 0.5f);
    const float t = static_cast<float>(std::fmod(s.phase, 4096.0));
    const float warp = 1.0f + 3.0f * s.turbulence.current;
    const float qx = kvFbm(px, py + t * 0.30f, octaves, 1.0f);
    const float qy = kvFbm(px + 5.2f - t * 0.25f, py + 1.3f, octaves, 2.0f);
    const float wx = px + qx * warp, wy = py + qy * warp;
    const float rx = kvFbm(wx + 1.7f + t * 0.15f, wy + 9.2f + t * 0.15f, octaves, 3.0f);
    const float ry = kvFbm(wx + 8.3f - t * 0.12f, wy + 2.8f - t * 0.12f, octaves, 4.0f);
    const float scaleBy = 2.0f * s.intensity.current * 0.08f;
    return {(rx - 0.5f) * scaleBy / aspect, (ry - 0.5f) * scaleBy};
}

Bytes expected(const Bytes& px, const WarpReplay& s) {
    Bytes out(px.size());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float u = (x + 0.5f) / kWidth, v = (y + 0.5f) / kHeight;
            const auto d = displacement(s, u, v);
            const auto warped = sampleInput(px, mirrorRepeat(u + d[0]), mirrorRepeat(v + d[1]));
            const auto plain = sampleInput(px, u, v);
            for (int ch = 0; ch < 4; ++ch) {
                const float c = kvtest::mixf(plain[ch], warped[ch], s.blend.current);
                out[(static_cast<size_t>(y) * kWidth + x) * 4 + ch] = static_cast<uint8_t>(std::lround(c * 255.0f));
            }
        }
    }
    return out;
}

class LiquidWarpEffect : public EffectPictureTest {
protected:
    LiquidWarpEffect() : EffectPictureTest("KelvaroFX_LiquidWarp", rampPicture()) {}

    // Frames at host times 0, step, 2 step, ... of a fresh instance.
    std::vector<Bytes> frames(const Settings& settings, double step, int count) {
        kvhost::Framebuffer out = makeFramebuffer();
        auto inst = instantiate(*lib);
        if (!inst) return {};
        apply(*inst, settings);
        const FFGLTextureStruct record = input.record();
        auto pictures = runFrames(*inst, {&record}, out, 0.0, step, count);
        kvtest::expectCleanState(*inst);
        return pictures;
    }
};

// The ramp's red and green name the column and row that were sampled.
float sampledColumn(const Bytes& f, int x, int y) { return (f[(static_cast<size_t>(y) * kWidth + x) * 4] - 2) / 4.0f; }
float sampledRow(const Bytes& f, int x, int y) { return (f[(static_cast<size_t>(y) * kWidth + x) * 4 + 1] - 2) / 5.0f; }

// Octave counts at and beside their thresholds, the ends of the scale, a
// long drift in a slanted direction and a partial blend, against the
// formula evaluated on the processor.
TEST_F(LiquidWarpEffect, MatchesTheWarpFormula) {
    struct Case {
        const char* what;
        Settings settings;
        int frames;  // at host steps of 1/32 s
    };
    const Case cases[] = {
        {"defaults", {}, 24},
        {"full intensity, churning", {{"Intensity", 1.0f}, {"Turbulence", 1.0f}}, 24},
        {"smooth: two octaves, warp 1", {{"Intensity", 1.0f}, {"Turbulence", 0.0f}}, 24},
        {"turbulence 0.125 already three octaves", {{"Intensity", 1.0f}, {"Turbulence", 0.125f}}, 24},
        {"fine ripples", {{"Intensity", 0.8f}, {"Scale", 0.25f}}, 24},
        {"broad swells", {{"Intensity", 0.8f}, {"Scale", 4.0f}, {"Turbulence", 0.7f}}, 24},
        {"fast slanted drift", {{"Intensity", 0.6f}, {"Direction", 200.0f}, {"Flow", 2.0f}, {"Speed", 4.0f}}, 64},
        {"half blend", {{"Intensity", 1.0f}, {"Blend", 0.5f}}, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pictures = frames(c.settings, kAnimStep, c.frames);
        ASSERT_EQ(pictures.size(), size_t(c.frames));
        WarpReplay replay;
        for (const auto& [name, value] : c.settings) replay.set(name, value);
        for (int k = 0; k < c.frames; ++k) replay.frame(k == 0 ? 0.0f : static_cast<float>(kAnimStep));
        // llvmpipe: 1 LSB from its 8-bit filter weights and float-to-unorm
        // rounding; the noise itself agrees to float rounding, and a sample
        // a quarter pixel off is 1 to 2 LSB away on this ramp.
        EXPECT_TRUE(samePixels(pictures.back(), expected(picture, replay), kWidth, 1));
    }
}

// At "Intensity" 1 no pixel moves by more than 8 % of the output height
// along either axis, and the same number of pixels horizontally.
TEST_F(LiquidWarpEffect, DisplacementStaysWithinEightPercentOfTheHeight) {
    const float bound = 0.08f * kHeight;
    // 8-bit output: a sampled position reads back to within half an LSB,
    // an eighth of a column or a tenth of a row.
    const float readBack = 0.13f;
    const Settings cases[] = {
        {{"Intensity", 1.0f}, {"Turbulence", 1.0f}, {"Scale", 0.25f}},
        {{"Intensity", 1.0f}, {"Turbulence", 0.0f}, {"Scale", 1.0f}},
        {{"Intensity", 1.0f}, {"Turbulence", 0.6f}, {"Scale", 2.5f}, {"Speed", 4.0f}},
    };
    float largest = 0.0f;
    for (const Settings& settings : cases) {
        for (const Bytes& f : frames(settings, 0.1, 40)) {
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const float dx = std::fabs(sampledColumn(f, x, y) - x);
                    const float dy = std::fabs(sampledRow(f, x, y) - y);
                    ASSERT_LE(dx, bound + readBack) << "column moved at (" << x << ", " << y << ")";
                    ASSERT_LE(dy, bound + readBack) << "row moved at (" << x << ", " << y << ")";
                    largest = std::max({largest, dx, dy});
                }
            }
        }
    }
    EXPECT_GT(largest, 0.5f * bound) << "the warp hardly moves anything";
}

// "Intensity" 0 leaves every pixel where it is, whatever the blend.
TEST_F(LiquidWarpEffect, IntensityZeroGivesTheInputExactly) {
    for (float blend : {1.0f, 0.4f}) {
        SCOPED_TRACE("blend " + std::to_string(blend));
        const Bytes f = render({{"Intensity", 0.0f}, {"Turbulence", 1.0f}, {"Scale", 0.25f}, {"Blend", blend}});
        EXPECT_TRUE(samePixels(f, picture, kWidth));
    }
}

// With "Speed" 0 the field keeps its shape and travels along "Direction" at
// "Flow" x "Scale" / 3 output heights a second: at "Scale" 3 and "Flow" 1,
// an eighth of a second carries it 6 pixels. With "Flow" 0 too it stands.
TEST_F(LiquidWarpEffect, FieldDriftsAlongDirectionAndStandsAtZeroSpeeds) {
    struct Case {
        const char* what;
        float direction, flow;
        int sx, sy;  // pixels the field moves between the two frames
    };
    const Case cases[] = {
        {"0 degrees: to the right", 0.0f, 1.0f, 6, 0},
        {"90 degrees: upwards", 90.0f, 1.0f, 0, 6},
        {"180 degrees: to the left", 180.0f, 1.0f, -6, 0},
        {"270 degrees: downwards", 270.0f, 1.0f, 0, -6},
        {"360 degrees: as 0", 360.0f, 1.0f, 6, 0},
        {"no flow: still", 45.0f, 0.0f, 0, 0},
    };
    constexpr int kSettle = 40;  // 1.25 s: every smoothed value has landed
    constexpr int kLater = 4;    // frames of 1/32 s: an eighth of a second
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto f = frames({{"Speed", 0.0f}, {"Scale", 3.0f}, {"Intensity", 0.5f}, {"Direction", c.direction},
                               {"Flow", c.flow}},
                              kAnimStep, kSettle + kLater + 1);
        ASSERT_EQ(f.size(), size_t(kSettle + kLater + 1));
        const Bytes& before = f[kSettle];
        const Bytes& after = f[kSettle + kLater];
        if (c.flow == 0.0f) {
            EXPECT_TRUE(samePixels(after, before, kWidth));
            continue;
        }
        // At most 1.92 pixels of displacement: 3 pixels from the borders
        // nothing folds, and the sampled position moves with the field.
        int bad = 0, checked = 0;
        float spread = 0.0f;
        for (int y = 3; y < kHeight - 3; ++y) {
            for (int x = 3; x < kWidth - 3; ++x) {
                const int bx = x - c.sx, by = y - c.sy;
                if (bx < 3 || bx >= kWidth - 3 || by < 3 || by >= kHeight - 3) continue;
                ++checked;
                // 8-bit output: both readings round, at most an LSB apart.
                const float ex = std::fabs(sampledColumn(after, x, y) - sampledColumn(before, bx, by) - c.sx);
                const float ey = std::fabs(sampledRow(after, x, y) - sampledRow(before, bx, by) - c.sy);
                if (ex > 0.26f || ey > 0.21f) ++bad;
                spread = std::max(spread, std::fabs(sampledColumn(before, bx, by) - bx));
            }
        }
        EXPECT_GT(checked, 1000);
        EXPECT_EQ(bad, 0) << "pixels whose displacement did not travel with the field";
        EXPECT_GT(spread, 0.5f) << "no field to follow";
    }
}

}  // namespace
