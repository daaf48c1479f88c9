// The plasma's pictures against a C++ evaluation of its field and palettes,
// and its still image at zero speeds.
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
using kvtest::fract;
using kvtest::mix3;
using kvtest::V3;
using kvtest::SmoothedValue;
using kvtest::smoothstep;
using namespace kvtest::sources;

// Computes on the CPU the plasma picture expected from the plug-in and compares it with the last
// frame rendered. plasmaPixel maps a pixel to plane coordinates, plasmaField turns these into one
// value from about -1 to 1, and plasmaPalette turns that value plus a colour offset into a colour,
// using a cosine or a there-and-back ramp. The first test replays smoothing and both accumulators
// with the same time steps as the plug-in, so settings must precede the first frame and no frame
// may be skipped. The second checks that the picture stands still once both rates are 0.
float triangleWave(float t) { return 1.0f - std::fabs(2.0f * fract(t) - 1.0f); }

// Each channel follows a + b * cos(tau * (c * t + d)). With whole numbers in c the colours repeat
// when t grows by 1. For palette 0 at t = 0 this gives red 1 and green and blue about 0.26.
V3 cosinePalette(float t, V3 a, V3 b, V3 c, V3 d) {
    const float tau = 6.28318530717959f;
    const V3 arg = c * t + d;
    return a + b * V3{std::cos(tau * arg.x), std::cos(tau * arg.y), std::cos(tau * arg.z)};
}

// Four stops at s = 0, 0.35, 0.7 and 1. The blends can be chained because a later one has weight 0
// until its range begins: s = 0.35 gives exactly c1, s = 1 exactly c3.
V3 rampPalette(float s, V3 c0, V3 c1, V3 c2, V3 c3) {
    V3 colour = mix3(c0, c1, smoothstep(0.0f, 0.35f, s));
    colour = mix3(colour, c2, smoothstep(0.35f, 0.7f, s));
    return mix3(colour, c3, smoothstep(0.7f, 1.0f, s));
}

// Takes t of any size. The ramps go through triangleWave, which is 0 at t = 0, 1 at 0.5 and 0
// again at 1, so they return the way they came and show no seam when t wraps.
V3 plasmaPalette(float t, int id) {
    switch (id) {
    case 1:
        return rampPalette(triangleWave(t), {0.02f, 0.0f, 0.0f}, {0.75f, 0.05f, 0.0f}, {1.0f, 0.55f, 0.0f},
                           {1.0f, 0.95f, 0.6f});
    case 2:
        return rampPalette(triangleWave(t), {0.0f, 0.02f, 0.08f}, {0.0f, 0.25f, 0.45f}, {0.0f, 0.7f, 0.75f},
                           {0.75f, 1.0f, 1.0f});
    case 3:
        // Red runs through two periods while green runs through one; blue has factor 0 and stays
        // at 0.5. The factors must stay whole, or the colours would jump when colorPhase wraps at
        // 1.
        return cosinePalette(t, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {2.0f, 1.0f, 0.0f}, {0.5f, 0.2f, 0.25f});
    case 4: {
        const float g = smoothstep(0.0f, 1.0f, triangleWave(t));
        return {g, g, g};
    }
    // Palette 0, and any id not listed above.
    default:
        return cosinePalette(t, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.33f, 0.67f});
    }
}

// Values for one frame after smoothing and integration. phase keeps growing, while colorPhase is
// kept below 1 by the replay.
struct PlasmaUniforms {
    int palette = 0;
    float phase = 0.0f;
    float colorPhase = 0.0f;
    float scale = 1.0f;
    float frequency = 2.0f;
    int complexity = 3;
    float brightness = 1.0f;
    float alpha = 1.0f;
};

// Adds up to six layers of waves, each weighted 0.7 times the one before, and divides by the sum
// of the weights. The result therefore stays within -1 to 1 for any complexity; three layers weigh
// 1 + 0.7 + 0.49 = 2.19.
float plasmaField(const PlasmaUniforms& u, float px, float py) {
    const float t = u.phase;
    float sum = 0.0f, weight = 0.0f, amplitude = 1.0f;
    for (int i = 0; i < 6 && i < u.complexity; ++i) {
        const float fi = static_cast<float>(i);
        // Frequencies grow by 0.618 of the base per layer: with base 2 they are 2, 3.236 and
        // 4.472.
        const float freq = u.frequency * (1.0f + 0.618f * fi);
        // Each layer has its own direction and turns at its own rate, so the layers do not line up
        // in a fixed pattern.
        const float angle = fi * 2.399f + t * 0.07f * (1.0f + fi);
        const float c = std::cos(angle), s = std::sin(angle);
        const float qx = c * px - s * py, qy = s * px + c * py;
        // The centre of the rings wanders within 0.8 units of the origin on both axes.
        const float dx = std::sin(t * 0.31f + fi * 1.3f) * 0.8f, dy = std::cos(t * 0.23f + fi * 2.1f) * 0.8f;
        // A straight wave along the rotated x axis plus rings around (dx, dy). The sum lies
        // between -2 and 2, which the factor 0.5 below brings back to -1 to 1.
        const float layer = std::sin(qx * freq + t * (0.9f + 0.17f * fi)) +
                            std::sin(std::hypot(qx - dx, qy - dy) * freq * 1.4f - t * (1.1f + 0.13f * fi));
        sum += 0.5f * layer * amplitude;
        weight += amplitude;
        amplitude *= 0.7f;
    }
    // With no layers both sums are 0, and the lower bound makes the result 0 instead of a division
    // by zero.
    return sum / std::max(weight, 1e-4f);
}

// Premultiplied RGBA at the centre of pixel (x, y), y counted from the bottom.
std::array<float, 4> plasmaPixel(const PlasmaUniforms& u, int x, int y, int width, int height) {
    const float aspect = static_cast<float>(width) / std::max(static_cast<float>(height), 1.0f);
    const float uvx = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
    const float uvy = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
    // The output height covers 4 units at scale 1, 1 unit at scale 4 for large blobs, and 16 at
    // scale 0.25. The scale must not be 0.
    const float k = 4.0f / u.scale;
    const float value = plasmaField(u, (uvx - 0.5f) * aspect * k, (uvy - 0.5f) * k);
    // Maps the field from -1..1 to 0..1 and then shifts it along the palette; the palettes repeat
    // with period 1, so the sum may exceed 1.
    const V3 c = plasmaPalette(value * 0.5f + 0.5f + u.colorPhase, u.palette) * u.brightness;
    const float a = u.alpha;
    // The clamp comes before alpha. A channel of 0.8 at brightness 2 and alpha 0.5 becomes 1.6,
    // then 1, then 0.5; clamping after alpha would leave 0.8, more than alpha allows.
    return {std::clamp(c.x, 0.0f, 1.0f) * a, std::clamp(c.y, 0.0f, 1.0f) * a, std::clamp(c.z, 0.0f, 1.0f) * a, a};
}

struct PlasmaCase {
    const char* what;
    int width, height;
    int palette, complexity;
    float speed, scale, frequency, colorCycle, brightness, alpha;
    int frames;  // rendered at host times 0, 1/16, 2/16, ...
};

class PlasmaTest : public SourceFixture {};

TEST_F(PlasmaTest, MatchesTheFieldAndPalettes) {
    std::unique_ptr<Library> lib = load("KelvaroFX_Plasma");
    ASSERT_TRUE(lib);
    // Parameter indices for setParam; they have to follow the plug-in's own parameter order.
    const FFUInt32 kPalette = 0, kSpeed = 1, kScale = 2, kFrequency = 3, kComplexity = 4, kColorCycle = 5,
                   kBrightness = 6, kAlpha = 7;

    // Non-square outputs, so a lost aspect factor or a y-flip shows.
    const PlasmaCase cases[] = {
        {"neon, first frame",             80, 48, 0, 3, 1.0f, 1.0f,  2.0f, 0.1f, 1.0f, 1.0f, 1},
        {"fire, one layer",               80, 48, 1, 1, 1.0f, 1.0f,  2.0f, 0.1f, 1.0f, 1.0f, 12},
        {"ocean, six layers",             80, 48, 2, 6, 1.0f, 1.0f,  2.0f, 0.1f, 1.0f, 1.0f, 12},
        {"acid, small features",          80, 48, 3, 3, 1.0f, 0.25f, 8.0f, 0.1f, 1.0f, 1.0f, 20},
        {"mono, large blobs",             80, 48, 4, 4, 1.0f, 4.0f,  2.0f, 0.1f, 1.0f, 1.0f, 20},
        {"portrait output",               48, 80, 0, 3, 1.0f, 1.0f,  2.0f, 0.1f, 1.0f, 1.0f, 6},
        {"fast, palette wraps",           80, 48, 3, 2, 4.0f, 1.0f,  2.0f, 2.0f, 1.0f, 1.0f, 24},
        {"brightness 2 saturates",        80, 48, 1, 3, 1.0f, 1.0f,  2.0f, 0.1f, 2.0f, 1.0f, 24},
        // below alpha 1 the 8-bit output cannot hide a missing clamp
        {"saturated, then alpha",         80, 48, 0, 3, 1.0f, 1.0f,  2.0f, 0.1f, 2.0f, 0.5f, 24},
        {"half alpha is premultiplied",   80, 48, 0, 3, 1.0f, 1.0f,  2.0f, 0.1f, 1.0f, 0.5f, 24},
        {"brightness 0 keeps alpha",      80, 48, 0, 3, 1.0f, 1.0f,  2.0f, 0.1f, 0.0f, 0.5f, 40},
        {"alpha 0 is transparent black",  80, 48, 2, 3, 1.0f, 1.0f,  2.0f, 0.1f, 1.0f, 0.0f, 40},
    };
    constexpr double kStep = 1.0 / 16.0;  // exact in binary, below the 0.1 s clamp

    for (const PlasmaCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new instance per case starts the smoothing from the defaults and both accumulators
        // from 0, as the replay below does.
        std::unique_ptr<Instance> instance = instantiate(*lib, c.width, c.height);
        ASSERT_TRUE(instance);
        Framebuffer fb = output(c.width, c.height);
        const std::pair<FFUInt32, float> settings[] = {
            {kPalette, static_cast<float>(c.palette)}, {kSpeed, c.speed},
            {kScale, c.scale}, {kFrequency, c.frequency}, {kComplexity, static_cast<float>(c.complexity)},
            {kColorCycle, c.colorCycle}, {kBrightness, c.brightness}, {kAlpha, c.alpha},
        };
        for (const auto& [index, value] : settings) ASSERT_EQ(instance->setParam(index, value), FF_SUCCESS);

        // What the plug-in integrates from the host's times: smoothed values
        // and the two accumulators, replayed frame by frame.
        SmoothedValue speed{1.0f, c.speed, 0.1f, 4.0f}, scale{1.0f, c.scale, 0.1f, 3.75f},
            frequency{2.0f, c.frequency, 0.1f, 7.5f}, colorCycle{0.1f, c.colorCycle, 0.1f, 2.0f},
            brightness{1.0f, c.brightness, 0.1f, 2.0f}, alpha{1.0f, c.alpha, 0.1f, 1.0f};
        double phase = 0.0, colorPhase = 0.0;
        std::vector<float> px;
        for (int k = 0; k < c.frames; ++k) {
            px = frameAt(*instance, fb, kStep * k);
            // No time has passed at the first frame, so the one-frame case compares the default
            // values at phase 0.
            const float dt = k == 0 ? 0.0f : static_cast<float>(kStep);
            for (SmoothedValue* v : {&speed, &scale, &frequency, &colorCycle, &brightness, &alpha}) v->step(dt);
            // Uses the speed just smoothed for this frame; integrating before smoothing would lag
            // by one step.
            phase = static_cast<double>(speed.current) * dt + phase;
            // Only the fraction matters, because the palettes repeat with period 1. At a settled
            // color cycle of 2 a frame adds 2 / 16 = 0.125, so it wraps every 8 frames.
            colorPhase = std::fmod(static_cast<double>(colorCycle.current) * dt + colorPhase, 1.0);
        }

        PlasmaUniforms u;
        u.palette = c.palette;
        u.phase = static_cast<float>(phase);
        u.colorPhase = static_cast<float>(colorPhase);
        u.scale = scale.current;
        u.frequency = frequency.current;
        u.complexity = c.complexity;
        u.brightness = brightness.current;
        u.alpha = alpha.current;

        // llvmpipe: half an LSB from float-to-unorm rounding, the rest of
        // 1 LSB for its sin/cos at large arguments against the C++ maths
        const PictureMatch m = matchPicture(
            px, c.width, c.height, [&](int x, int y) { return plasmaPixel(u, x, y, c.width, c.height); }, kLsb);
        EXPECT_EQ(m.bad, 0) << "worst difference " << m.worst / kLsb << " LSB";
        // Those cases run 40 frames, about 2.4 s, so the smoothed value has landed on 0 itself; a
        // value merely close to 0 would not justify an exact comparison.
        if (c.alpha == 0.0f || c.brightness == 0.0f) {
            // The ends are exact: nothing of the palette survives.
            for (size_t i = 0; i < px.size(); i += 4) {
                // Channels are not negative, so a sum of 0 means that all three are 0.
                ASSERT_EQ(px[i] + px[i + 1] + px[i + 2], 0.0f);
                // 0.5 lies halfway between two 8-bit steps: either may come out
                ASSERT_LE(std::fabs(px[i + 3] - c.alpha), 0.51f * kLsb);
            }
        }
        finish(instance);
    }
}

TEST_F(PlasmaTest, SpeedAndColorCycleZeroGiveAStillImage) {
    std::unique_ptr<Library> lib = load("KelvaroFX_Plasma");
    ASSERT_TRUE(lib);
    constexpr int kW = 64, kH = 40;
    std::unique_ptr<Instance> instance = instantiate(*lib, kW, kH);
    ASSERT_TRUE(instance);
    Framebuffer fb = output(kW, kH);
    // Both rates have to be 0: Speed drives the waves and Color Cycle shifts the palette, and
    // either alone would keep changing the picture. They glide down from 1 and 0.1, so the first
    // frames still differ.
    ASSERT_EQ(instance->setParam("Speed", 0.0f), FF_SUCCESS);
    ASSERT_EQ(instance->setParam("Color Cycle", 0.0f), FF_SUCCESS);
    // Two seconds of frames: both smoothed values have landed on 0.
    expectStillAfterSettling(*instance, fb);
    finish(instance);
}

}  // namespace
