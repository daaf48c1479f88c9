// What the effect tests share: the size of their pictures, the host's padded
// input, frames run at chosen host times, and kvSampleInput on the processor.
#pragma once

#include "HostTestSupport.h"
#include "PixelCompare.h"
#include "host/Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvtest::effects {

constexpr int kWidth = 64;  // content size = viewport = output framebuffer
constexpr int kHeight = 48;
constexpr int kHardwareWidth = 96;  // the host's larger allocation around it
constexpr int kHardwareHeight = 80;
// Longer than the 0.1 s frame clamp: several frames land every smoothed
// parameter exactly on its target.
constexpr double kSettleStep = 0.125;
constexpr int kSettleFrames = 8;
constexpr double kAnimStep = 1.0 / 32.0;  // exact in binary, so deltas repeat bit for bit

inline const std::array<float, 4> kPoison1 = {0.0f, 1.0f, 0.0f, 0.25f};
inline const std::array<float, 4> kPoison2 = {1.0f, 0.0f, 1.0f, 0.75f};
inline const std::array<float, 4> kSentinel1 = kvhost::kDefaultSentinel;
inline const std::array<float, 4> kSentinel2 = {0.0f, 1.0f, 1.0f, 0.5f};

using Settings = std::vector<std::pair<std::string, float>>;

inline std::unique_ptr<kvhost::Instance> instantiate(kvhost::Library& lib) {
    return kvtest::instantiate(lib, kWidth, kHeight);
}

inline kvhost::Framebuffer makeFramebuffer() { return kvtest::makeFramebuffer(kWidth, kHeight); }

inline void apply(kvhost::Instance& inst, const Settings& settings) {
    for (const auto& [name, value] : settings) {
        EXPECT_EQ(inst.setParam(name, value), FF_SUCCESS) << "cannot set \"" << name << "\"";
    }
}

// Runs frames at host times start, start + step, ... and returns every frame.
inline std::vector<Bytes> runFrames(kvhost::Instance& inst, const std::vector<const FFGLTextureStruct*>& inputs,
                                    kvhost::Framebuffer& out, double start, double step, int frames) {
    std::vector<Bytes> pictures;
    for (int k = 0; k < frames; ++k) {
        inst.setTime(start + step * k);
        kvtest::poison(out, kPoison1);
        EXPECT_EQ(inst.process(inputs, out.fbo()), FF_SUCCESS) << "frame " << k;
        pictures.push_back(toBytes(out.readRGBA()));
    }
    return pictures;
}

// Sets the parameters, lets smoothing land and returns the settled frame.
inline Bytes settledFrame(kvhost::Instance& inst, const Settings& settings, const FFGLTextureStruct& input,
                          kvhost::Framebuffer& out) {
    apply(inst, settings);
    return runFrames(inst, {&input}, out, 0.0, kSettleStep, kSettleFrames).back();
}

// A smooth, strictly increasing picture: each pixel's R and G name its column
// and row, so a wrong column or row shows as a step of 4 or 5.
inline Bytes rampPicture() {
    Bytes px(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * kWidth + x) * 4];
            p[0] = static_cast<uint8_t>(4 * x + 2);
            p[1] = static_cast<uint8_t>(5 * y + 2);
            p[2] = static_cast<uint8_t>(255 - 2 * x - 2 * y);
            p[3] = 255;
        }
    }
    return px;
}

// GLSL's mod: the result takes the sign of y.
inline float glslMod(float x, float y) { return x - y * std::floor(x / y); }

inline float mirrorRepeat(float v) { return 1.0f - std::fabs(glslMod(v, 2.0f) - 1.0f); }

// kvSampleInput over a kWidth x kHeight content with linear filtering.
inline std::array<float, 4> sampleInput(const Bytes& px, float u, float v) {
    const float hx = 0.5f / kWidth, hy = 0.5f / kHeight;
    u = std::clamp(u, hx, 1.0f - hx) * kWidth - 0.5f;
    v = std::clamp(v, hy, 1.0f - hy) * kHeight - 0.5f;
    const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
    const float fx = u - x0, fy = v - y0;
    const int x1 = std::min(x0 + 1, kWidth - 1), y1 = std::min(y0 + 1, kHeight - 1);
    std::array<float, 4> out{};
    for (int ch = 0; ch < 4; ++ch) {
        auto at = [&](int x, int y) { return px[(static_cast<size_t>(y) * kWidth + x) * 4 + ch] / 255.0f; };
        const float bottom = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
        const float top = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
        out[ch] = bottom * (1 - fy) + top * fy;
    }
    return out;
}

// One library loaded for the test and a padded input of the given picture;
// render() gives the settled frame of a fresh instance.
class EffectPictureTest : public kvtest::HostTest {
protected:
    EffectPictureTest(const char* library, Bytes picture) : library_(library), picture(std::move(picture)) {}

    void SetUp() override {
        kvtest::HostTest::SetUp();
        lib = kvtest::loadPlugin(library_);
        ASSERT_TRUE(lib);
        input = kvtest::paddedInput(picture, kWidth, kHeight, kHardwareWidth, kHardwareHeight);
        ASSERT_TRUE(input.valid());
    }
    void TearDown() override {
        if (lib) lib->deinitialise();
        lib.reset();
    }

    Bytes render(const Settings& settings) {
        kvhost::Framebuffer out = makeFramebuffer();
        auto inst = instantiate(*lib);
        if (!inst) return {};
        const Bytes frame = settledFrame(*inst, settings, input.record(), out);
        kvtest::expectCleanState(*inst);
        return frame;
    }

    const char* library_;
    const Bytes picture;
    std::unique_ptr<kvhost::Library> lib;
    kvhost::Texture input;
};

// Every pixel a colour of its own, hashed from its position, with alpha
// at 255 or below it: a sample a fraction of a pixel off shows by many LSB.
inline Bytes detailPicture() {
    Bytes px(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
            h = (h ^ (h >> 13)) * 0x5bd1e995u;
            h ^= h >> 15;
            uint8_t* p = &px[(static_cast<size_t>(y) * kWidth + x) * 4];
            p[3] = (h & 3u) == 0 ? static_cast<uint8_t>(128 + (h >> 25)) : 255;  // one in four translucent
            for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<uint8_t>(((h >> (8 * ch)) & 0xFFu) * p[3] / 255u);
        }
    }
    return px;
}

// The picture a formula gives: f(u, v) at every pixel centre (premultiplied
// RGBA, 0..1) rounded to bytes as the framebuffer stores it.
template <typename PixelFormula>
Bytes pictureOf(PixelFormula f) {
    Bytes out(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::array<float, 4> c = f((x + 0.5f) / kWidth, (y + 0.5f) / kHeight);
            for (int ch = 0; ch < 4; ++ch) {
                out[(static_cast<size_t>(y) * kWidth + x) * 4 + ch] =
                    static_cast<uint8_t>(std::lround(std::clamp(c[ch], 0.0f, 1.0f) * 255.0f));
            }
        }
    }
    return out;
}

// The four bytes of pixel (x, y), rows from the bottom.
inline const uint8_t* pixelAt(const Bytes& px, int x, int y) { return &px[(static_cast<size_t>(y) * kWidth + x) * 4]; }

}  // namespace kvtest::effects
