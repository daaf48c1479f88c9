// The radial zoom's pictures against its taps evaluated on the processor, the
// pixels it must leave alone, and its pulse replayed frame by frame.
#include "EffectTestSupport.h"
#include "ReplayMaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using kvtest::Bytes;
using kvtest::samePixels;
using kvtest::SmoothedValue;
using namespace kvtest::effects;

// Smooth but curved in both axes, so the spread of the taps shows and not
// only their mean; neighbours differ by at most about 40 LSB.
Bytes wavesPicture() {
    Bytes px(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * kWidth + x) * 4];
            p[0] = static_cast<uint8_t>(std::lround(127.5 + 120.0 * std::sin(0.3 * x)));
            p[1] = static_cast<uint8_t>(std::lround(127.5 + 120.0 * std::cos(0.35 * y)));
            p[2] = static_cast<uint8_t>(std::lround(127.5 + 120.0 * std::sin(0.2 * (x + y))));
            p[3] = 255;
        }
    }
    return px;
}

struct Zoom {
    float amount;  // the uploaded blur length, pulse included
    float cx, cy;
    int direction;  // 0 zoom in, 1 zoom out
    float blend;
};

// The body on the processor at every output pixel.
Bytes expectedZoom(const Bytes& px, const Zoom& z) {
    constexpr int kTaps = 24;
    Bytes out(px.size());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float dither = kvtest::kvRandom(float(x), float(y), 0.0f);
            const float u = (x + 0.5f) / kWidth, v = (y + 0.5f) / kHeight;
            const float rx = u - z.cx, ry = v - z.cy;
            const float reach = z.amount * 0.5f;
            std::array<float, 4> sum{};
            for (int i = 0; i < kTaps; ++i) {
                const float t = (static_cast<float>(i) + dither) / static_cast<float>(kTaps);
                const float scale = z.direction == 0 ? 1.0f - reach * t : 1.0f + reach * t;
                const auto s = sampleInput(px, mirrorRepeat(z.cx + rx * scale), mirrorRepeat(z.cy + ry * scale));
                for (int ch = 0; ch < 4; ++ch) sum[ch] += s[ch];
            }
            const auto plain = sampleInput(px, u, v);
            for (int ch = 0; ch < 4; ++ch) {
                const float c = kvtest::mixf(plain[ch], sum[ch] / kTaps, z.blend);
                out[(static_cast<size_t>(y) * kWidth + x) * 4 + ch] = static_cast<uint8_t>(std::lround(c * 255.0f));
            }
        }
    }
    return out;
}

Settings zoomSettings(const Zoom& z) {
    return {{"Amount", z.amount}, {"Center X", z.cx},       {"Center Y", z.cy},
            {"Direction", float(z.direction)}, {"Blend", z.blend}};
}

class RadialZoomEffect : public EffectPictureTest {
protected:
    RadialZoomEffect() : EffectPictureTest("KelvaroFX_RadialZoom", wavesPicture()) {}
};

// Off-centre focal points in both directions, so a y-flip of the centre, a
// zoom the wrong way or taps spread wrongly along the ray all show.
TEST_F(RadialZoomEffect, BlurFollowsTheTapsAlongTheRay) {
    struct Case {
        const char* what;
        Zoom zoom;
    };
    const Case cases[] = {
        {"defaults", {0.35f, 0.5f, 0.5f, 0, 1.0f}},
        {"zoom in, focal point low and left", {1.0f, 0.3f, 0.2f, 0, 1.0f}},
        {"zoom out, focal point high and right", {0.8f, 0.75f, 0.85f, 1, 1.0f}},
        {"zoom out folds past the picture edges", {1.0f, 0.5f, 0.5f, 1, 1.0f}},
        {"focal point at the bottom-left corner", {0.6f, 0.0f, 0.0f, 0, 1.0f}},
        {"half blend", {0.7f, 0.4f, 0.6f, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes frame = render(zoomSettings(c.zoom));
        // llvmpipe: 1 LSB from float-to-unorm rounding; its 8-bit filter
        // weights move a tap on this picture by well under 1 LSB.
        EXPECT_TRUE(samePixels(frame, expectedZoom(picture, c.zoom), kWidth, 1));
    }
}

// Where every tap samples the pixel's own colour the output is the input:
// at the focal point itself, everywhere at "Amount" 0, and everywhere on a
// plain picture.
TEST_F(RadialZoomEffect, PixelsWhoseTapsAllAgreeAreUnchanged) {
    // The focal point on the centre of pixel (20, 13), low in the picture.
    const int fx = 20, fy = 13;
    const float cx = (fx + 0.5f) / kWidth, cy = (fy + 0.5f) / kHeight;
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction == 0 ? "zoom in" : "zoom out");
        const Bytes frame = render(zoomSettings({1.0f, cx, cy, direction, 1.0f}));
        ASSERT_EQ(frame.size(), picture.size());
        const size_t at = (static_cast<size_t>(fy) * kWidth + fx) * 4;
        for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(frame[at + ch], picture[at + ch]) << "channel " << ch;
        // The mirrored focal point is blurred: a flipped centre cannot pass.
        const size_t mirrored = (static_cast<size_t>(kHeight - 1 - fy) * kWidth + fx) * 4;
        EXPECT_NE(std::vector<uint8_t>(frame.begin() + mirrored, frame.begin() + mirrored + 4),
                  std::vector<uint8_t>(picture.begin() + mirrored, picture.begin() + mirrored + 4));
    }

    const Bytes amountZero = render({{"Amount", 0.0f}, {"Speed", 2.0f}, {"Blend", 0.6f}, {"Center X", 0.2f}});
    EXPECT_TRUE(samePixels(amountZero, picture, kWidth)) << "Amount 0";
}

TEST_F(RadialZoomEffect, APlainPictureStaysPlain) {
    // Premultiplied, half transparent: the average must not touch alpha.
    const std::array<uint8_t, 4> colour = {90, 40, 20, 128};
    Bytes plain(picture.size());
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = colour[i % 4];
    kvhost::Texture plainInput = kvtest::paddedInput(plain, kWidth, kHeight, kHardwareWidth, kHardwareHeight);
    ASSERT_TRUE(plainInput.valid());
    for (const Zoom& z : {Zoom{1.0f, 0.1f, 0.9f, 1, 1.0f}, Zoom{1.0f, 0.7f, 0.3f, 0, 0.5f}}) {
        kvhost::Framebuffer out = makeFramebuffer();
        auto inst = instantiate(*lib);
        ASSERT_TRUE(inst);
        const Bytes frame = settledFrame(*inst, zoomSettings(z), plainInput.record(), out);
        EXPECT_TRUE(samePixels(frame, plain, kWidth));
        kvtest::expectCleanState(*inst);
    }
}

// "Speed" integrated on the processor: each frame's blur length replayed
// from the host's times, with the smoothing of "Speed" and "Amount".
TEST_F(RadialZoomEffect, PulseFollowsTheIntegratedSpeed) {
    struct Case {
        const char* what;
        float speed, amount;
        double step;  // exact in binary, below the 0.1 s clamp
        int frames;
        float lowest, highest;  // the blur length's range once smoothing has landed
    };
    const Case cases[] = {
        {"one pulse per second, full depth", 1.0f, 1.0f, 1.0 / 32.0, 64, 0.0f, 1.0f},
        {"one pulse per eight seconds, half depth", 0.125f, 0.9f, 1.0 / 16.0, 136, 0.45f, 0.9f},
        {"three pulses per second", 3.0f, 0.8f, 1.0 / 64.0, 96, 0.0f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvhost::Framebuffer out = makeFramebuffer();
        auto inst = instantiate(*lib);
        ASSERT_TRUE(inst);
        apply(*inst, {{"Speed", c.speed}, {"Amount", c.amount}, {"Center X", 0.35f}, {"Center Y", 0.6f}});
        const FFGLTextureStruct record = input.record();
        const auto frames = runFrames(*inst, {&record}, out, 0.0, c.step, c.frames);
        ASSERT_EQ(frames.size(), size_t(c.frames));

        SmoothedValue speed{0.0f, c.speed, 0.05f, 4.0f}, amount{0.35f, c.amount, 0.05f, 1.0f},
            cx{0.5f, 0.35f, 0.05f, 1.0f}, cy{0.5f, 0.6f, 0.05f, 1.0f};
        double phase = 0.0;
        float smallest = 1.0f, largest = 0.0f;
        for (int k = 0; k < c.frames; ++k) {
            const float dt = k == 0 ? 0.0f : static_cast<float>(c.step);
            for (SmoothedValue* p : {&speed, &amount, &cx, &cy}) p->step(dt);
            phase = static_cast<double>(speed.current) * static_cast<double>(dt) + phase;
            const float depth = std::clamp(4.0f * speed.current, 0.0f, 1.0f);
            const float pulse = 0.5f - 0.5f * std::cos(kvtest::wrapPhase(phase, 1.0) * 6.2831855f);
            const float length = amount.current * (1.0f + (pulse - 1.0f) * depth);
            if (k * c.step >= 0.75) {
                smallest = std::min(smallest, length);
                largest = std::max(largest, length);
            }
            // llvmpipe: 1 LSB from float-to-unorm rounding (see above).
            EXPECT_TRUE(samePixels(frames[k], expectedZoom(picture, {length, cx.current, cy.current, 0, 1.0f}), kWidth, 1))
                << "frame " << k << ", blur length " << length;
        }
        // The frames sample the pulse, so its extremes are met to a few per cent.
        EXPECT_NEAR(smallest, c.lowest, 0.03f * c.amount);
        EXPECT_NEAR(largest, c.highest, 0.03f * c.amount);
    }
}

// "Speed" 0: still frames; the dither belongs to the pixels, not the frame.
TEST_F(RadialZoomEffect, SpeedZeroIsStill) {
    kvhost::Framebuffer out = makeFramebuffer();
    auto inst = instantiate(*lib);
    ASSERT_TRUE(inst);
    apply(*inst, {{"Amount", 1.0f}, {"Center X", 0.3f}});
    const FFGLTextureStruct record = input.record();
    // From frame 16 on (over a second) the smoothed values have landed.
    const auto frames = runFrames(*inst, {&record}, out, 0.0, 0.07, 32);
    for (int k = 16; k < 32; ++k) EXPECT_TRUE(samePixels(frames[k], frames.back(), kWidth)) << "frame " << k;
    kvtest::expectCleanState(*inst);
}

}  // namespace
