// The film grain's pictures against a processor evaluation of its noise and
// response, what it must leave exactly alone, and a pattern that changes on
// whole grain frames only.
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

using kvhost::Framebuffer;
using kvtest::Bytes;
using kvtest::compare;
using kvtest::kvValueNoise;
using kvtest::mixf;
using kvtest::samePixels;
using namespace kvtest::effects;

// Rows from the bottom: opaque black, white and grey bands, then coloured
// pixels premultiplied by an alpha that changes every eight columns (0 in
// the second band).
constexpr int kBlackRows = 4, kWhiteRows = 8, kGreyRows = 12;
constexpr int kBandAlpha[8] = {255, 0, 190, 96, 255, 40, 255, 150};

Bytes grainPicture() {
    Bytes px(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * kWidth + x) * 4];
            if (y < kGreyRows) {
                const uint8_t v = y < kBlackRows ? 0 : y < kWhiteRows ? 255 : 128;
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
                continue;
            }
            const int a = kBandAlpha[x / 8];
            const int rgb[3] = {4 * x + 2, 5 * y + 2, 255 - 2 * x - 2 * y};
            for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<uint8_t>((rgb[ch] * a + 127) / 255);
            p[3] = static_cast<uint8_t>(a);
        }
    }
    return px;
}

// The grain's formulas on the processor.
namespace grain {

struct Uniforms {
    float intensity, size;
    bool monochrome;
    float frame, response, blend;
};

float grainNoise(float gx, float gy, float layer) {
    return (kvValueNoise(gx, gy, layer) + 0.5f * kvValueNoise(gx * 2.1f + 1.3f, gy * 2.1f + 1.3f, layer + 5.0f)) /
               1.5f -
           0.5f;
}

// Premultiplied RGBA of output pixel (x, y), y from the bottom, in 0..1.
std::array<float, 4> pixel(const Bytes& px, const Uniforms& u, int x, int y) {
    const uint8_t* p = &px[(static_cast<size_t>(y) * kWidth + x) * 4];
    const std::array<float, 4> source = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    const float a = source[3];
    float col[3];
    for (int ch = 0; ch < 3; ++ch) col[ch] = a > 0.0f ? source[ch] / a : 0.0f;

    const float cell = mixf(1.0f, 4.0f, u.size);
    const float gx = (x + 0.5f) / cell, gy = (y + 0.5f) / cell;
    const float layer = u.frame * 3.0f;
    float g[3];
    for (int ch = 0; ch < 3; ++ch) g[ch] = grainNoise(gx, gy, u.monochrome ? layer : layer + static_cast<float>(ch));

    const float luma = 0.2126f * col[0] + 0.7152f * col[1] + 0.0722f * col[2];
    const float response = mixf(1.0f, 4.0f * luma * (1.0f - luma), u.response);
    std::array<float, 4> out{};
    for (int ch = 0; ch < 3; ++ch) {
        const float grained = std::clamp(col[ch] + g[ch] * u.intensity * 0.35f * response, 0.0f, 1.0f) * a;
        out[ch] = mixf(source[ch], grained, u.blend);
    }
    out[3] = a;
    return out;
}

Bytes expected(const Bytes& px, const Uniforms& u) {
    Bytes out(px.size());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const auto c = pixel(px, u, x, y);
            for (int ch = 0; ch < 4; ++ch) {
                out[(static_cast<size_t>(y) * kWidth + x) * 4 + ch] = static_cast<uint8_t>(std::lround(c[ch] * 255.0f));
            }
        }
    }
    return out;
}

// The grain frame after frames with these deltas, as uploaded: a whole number.
float frameNumber(float speed, const std::vector<float>& deltas) {
    double grainFrame = 0.0;
    const float rate = speed * 24.0f;
    for (float dt : deltas) grainFrame = static_cast<double>(rate) * static_cast<double>(dt) + grainFrame;
    return std::floor(static_cast<float>(std::fmod(grainFrame, 1000000.0)));
}

// The settling frames: a first frame of dt 0, then steps above the clamp,
// each worth the float 0.1.
float settledFrameNumber(float speed) {
    std::vector<float> deltas(kSettleFrames, 0.1f);
    deltas[0] = 0.0f;
    return frameNumber(speed, deltas);
}

}  // namespace grain

Settings grainSettings(float intensity, float size, bool monochrome, float speed, float response, float blend = 1.0f) {
    return {{"Intensity", intensity}, {"Size", size},         {"Monochrome", monochrome ? 1.0f : 0.0f},
            {"Speed", speed},         {"Response", response}, {"Blend", blend}};
}

class FilmGrain : public EffectPictureTest {
protected:
    FilmGrain() : EffectPictureTest("KelvaroFX_FilmGrain", grainPicture()) {}

    const uint8_t* at(const Bytes& image, int x, int y) const {
        return &image[(static_cast<size_t>(y) * kWidth + x) * 4];
    }
};

// The noise lattice is in output pixels from the bottom-left, so a y-flip, a
// wrong cell size, layer, luma weight or response curve changes the grain.
TEST_F(FilmGrain, GrainFollowsTheFormula) {
    struct Case {
        const char* what;
        float intensity, size;
        bool monochrome;
        float speed, response, blend;
    };
    const Case cases[] = {
        {"defaults", 0.35f, 0.25f, true, 1.0f, 0.6f, 1.0f},
        {"one-pixel grain, uniform response", 1.0f, 0.0f, true, 1.0f, 0.0f, 1.0f},
        {"colour grain on a four-pixel lattice", 1.0f, 1.0f, false, 2.0f, 0.0f, 1.0f},
        {"colour grain in the midtones", 1.0f, 0.5f, false, 0.3f, 1.0f, 1.0f},
        {"still on grain frame 0", 0.8f, 0.7f, true, 0.0f, 0.4f, 1.0f},
        {"half blend", 1.0f, 0.1f, false, 1.7f, 0.2f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const grain::Uniforms u{c.intensity, c.size,     c.monochrome, grain::settledFrameNumber(c.speed),
                                c.response,  c.blend};
        const Bytes frame = render(grainSettings(c.intensity, c.size, c.monochrome, c.speed, c.response, c.blend));
        // llvmpipe: 1 LSB from float-to-unorm rounding of values the
        // processor evaluates in a different order.
        EXPECT_TRUE(samePixels(frame, grain::expected(picture, u), kWidth, 1));
    }
}

// What the grain leaves alone, exactly: everything at "Intensity" 0, black
// and white at "Response" 1, and every fully transparent pixel.
TEST_F(FilmGrain, LeavesAloneWhatItMust) {
    for (const Settings& settings : {grainSettings(0.0f, 0.0f, true, 1.0f, 0.0f),
                                     grainSettings(0.0f, 1.0f, false, 2.0f, 1.0f)}) {
        SCOPED_TRACE("intensity 0");
        EXPECT_TRUE(samePixels(render(settings), picture, kWidth));
    }
    for (bool monochrome : {true, false}) {
        SCOPED_TRACE(monochrome ? "monochrome, full response" : "colour, full response");
        const Bytes frame = render(grainSettings(1.0f, 0.0f, monochrome, 1.0f, 1.0f));
        ASSERT_EQ(frame.size(), picture.size());
        int changed = 0, grained = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool blackOrWhite = y < kWhiteRows;
                const bool transparent = y >= kGreyRows && kBandAlpha[x / 8] == 0;
                const bool same = std::equal(at(frame, x, y), at(frame, x, y) + 4, at(picture, x, y));
                if (blackOrWhite || transparent) changed += !same;
                if (y >= kWhiteRows && y < kGreyRows) grained += !same;
            }
        }
        EXPECT_EQ(changed, 0) << "black, white or transparent pixels took grain";
        EXPECT_GT(grained, 0) << "the grey band took no grain";
    }
}

// "Monochrome" adds one grain value to all three channels of a grey pixel,
// colour grain a value per channel.
TEST_F(FilmGrain, MonochromeGrainIsGrey) {
    for (bool monochrome : {true, false}) {
        SCOPED_TRACE(monochrome ? "monochrome" : "colour");
        const Bytes frame = render(grainSettings(1.0f, 0.3f, monochrome, 1.0f, 0.0f));
        ASSERT_EQ(frame.size(), picture.size());
        int coloured = 0;
        for (int y = kWhiteRows; y < kGreyRows; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = at(frame, x, y);
                coloured += p[0] != p[1] || p[1] != p[2];
            }
        }
        if (monochrome) {
            EXPECT_EQ(coloured, 0);
        } else {
            EXPECT_GT(coloured, kWidth * (kGreyRows - kWhiteRows) / 2);
        }
    }
}

// The pattern changes exactly when the grain frame reaches the next whole
// number: 24 grain frames a second per unit of "Speed", none at 0 or while
// the host's clock stands still.
TEST_F(FilmGrain, ChangesOnWholeGrainFramesOnly) {
    constexpr int kFrames = 24;
    constexpr double kStep = 1.0 / 64.0;  // exact in binary: 0.375 grain frames at speed 1
    struct Case {
        const char* what;
        float speed;
        double step;
    };
    const Case cases[] = {
        {"speed 1", 1.0f, kStep},
        {"speed 2", 2.0f, kStep},
        {"speed 0.5", 0.5f, kStep},
        {"speed 0", 0.0f, kStep},
        {"speed 1, host time frozen", 1.0f, 0.0},
    };
    const FFGLTextureStruct record = input.record();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Framebuffer out = makeFramebuffer();
        auto inst = instantiate(*lib);
        ASSERT_TRUE(inst);
        apply(*inst, {{"Speed", c.speed}});  // unsmoothed: nothing else moves
        const std::vector<Bytes> frames = runFrames(*inst, {&record}, out, 2.0, c.step, kFrames);
        kvtest::expectCleanState(*inst);

        std::vector<float> deltas = {0.0f};
        float previous = grain::frameNumber(c.speed, deltas);
        int changes = 0;
        for (int k = 1; k < kFrames; ++k) {
            deltas.push_back(static_cast<float>(c.step));
            const float number = grain::frameNumber(c.speed, deltas);
            const bool differs = compare(frames[k], frames[k - 1], kWidth).maxDelta > 0;
            EXPECT_EQ(differs, number != previous) << "frame " << k << ", grain frame " << number;
            changes += differs;
            previous = number;
        }
        if (c.speed > 0.0f && c.step > 0.0) {
            EXPECT_GT(changes, 0);
        }
    }
}

// The grain is laid out in output pixels: inputs of any size with the same
// flat colour get the same grain.
TEST_F(FilmGrain, GrainSizeIsInOutputPixels) {
    const uint8_t colour[4] = {90, 140, 200, 255};
    struct Size {
        int width, height, hardwareWidth, hardwareHeight;
    };
    const Size sizes[] = {{kWidth, kHeight, kHardwareWidth, kHardwareHeight}, {16, 12, 32, 16}, {200, 30, 256, 32}};
    const Settings settings = grainSettings(1.0f, 1.0f, false, 1.0f, 0.0f);
    std::vector<Bytes> frames;
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        Bytes flat(static_cast<size_t>(s.width) * s.height * 4);
        for (size_t i = 0; i < flat.size(); ++i) flat[i] = colour[i % 4];
        kvhost::Texture tex = kvtest::paddedInput(flat, s.width, s.height, s.hardwareWidth, s.hardwareHeight);
        ASSERT_TRUE(tex.valid());
        Framebuffer out = makeFramebuffer();
        auto inst = instantiate(*lib);
        ASSERT_TRUE(inst);
        frames.push_back(settledFrame(*inst, settings, tex.record(), out));
        kvtest::expectCleanState(*inst);
    }
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_TRUE(samePixels(frames[i], frames[0], kWidth)) << "size " << i;
}

}  // namespace
