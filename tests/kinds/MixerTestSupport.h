// What the mixer tests share: two padded, unlike input pictures, an output of
// their size, and fixtures that draw one frame of a mixer into it.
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
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kvtest::mixers {

using kvtest::Bytes;

// One set of own-parameter values (by name) under which a mixer must still
// show exactly A at "Opacity" 0 and exactly B at 1.
using Settings = std::vector<std::pair<const char*, float>>;

// Premultiplied, alpha 128..255, red and blue below 128, green 0; different
// at nearly every pixel and in no way symmetric, so a flip, a shift or a
// swapped input shows. The limits leave room for the marker colours below.
inline Bytes pattern(int width, int height, std::uint32_t seed) {
    Bytes px(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t h = (static_cast<std::uint32_t>(x) * 73856093u) ^ (static_cast<std::uint32_t>(y) * 19349663u) ^
                              (seed * 83492791u);
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            const std::uint8_t a = static_cast<std::uint8_t>(128 + (h & 127));
            std::uint8_t* p = &px[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(((h >> 8) & 127) * a / 255);
            p[1] = 0;
            p[2] = static_cast<std::uint8_t>(((h >> 20) & 127) * a / 255);
            p[3] = a;
        }
    }
    return px;
}

// No blend of the inputs has any green or a blue above 127: green in the
// output marks padding that leaked in, blue a pixel left undrawn.
constexpr std::array<float, 4> kSentinel = {0.0f, 1.0f, 0.0f, 1.0f};
constexpr std::array<float, 4> kPoison = {0.0f, 0.0f, 1.0f, 1.0f};

// --- fixture: one context for the program, inputs and output per test ---

constexpr int kW = 64, kH = 40;  // output and both input pictures

class MixerEnv : public kvtest::HostTest {
protected:
    void SetUp() override {
        kvtest::HostTest::SetUp();
        // Different paddings for A and B: each input needs its own content
        // fraction.
        pixelsA = pattern(kW, kH, 1);
        pixelsB = pattern(kW, kH, 2);
        inputA = kvtest::paddedInput(pixelsA, kW, kH, 128, 64, kSentinel);
        ASSERT_TRUE(inputA.valid());
        inputB = kvtest::paddedInput(pixelsB, kW, kH, 100, 41, kSentinel);
        ASSERT_TRUE(inputB.valid());
        recordA = inputA.record();
        recordB = inputB.record();
        output = kvtest::makeFramebuffer(kW, kH);
        ASSERT_TRUE(output.valid());
        // As a host calls with its own framebuffer bound. (Rebinding the
        // offscreen context's default framebuffer makes Mesa's pbuffer fail
        // an X request when the context is destroyed.)
        glBindFramebuffer(GL_FRAMEBUFFER, output.fbo());
    }

    // Null when the library refuses: the check of parameter 0 wants that.
    static std::unique_ptr<kvhost::Instance> instantiate(kvhost::Library& lib) { return kvtest::tryInstantiate(lib, kW, kH); }

    void poison() { kvtest::poison(output, kPoison); }

    // One frame into the poisoned output; the pixels as bytes.
    Bytes draw(kvhost::Instance& inst, const std::vector<const FFGLTextureStruct*>& inputs, FFUInt32* result = nullptr) {
        poison();
        const FFUInt32 r = inst.process(inputs, output.fbo());
        if (result) *result = r;
        return toBytes(output.readRGBA());
    }
    Bytes draw(kvhost::Instance& inst) {
        FFUInt32 result = FF_FAIL;
        Bytes px = draw(inst, {&recordA, &recordB}, &result);
        EXPECT_EQ(result, FF_SUCCESS);
        return px;
    }
    // One frame of these inputs that must succeed and show expected exactly:
    // the output has the pictures' size, so every pixel centre samples one
    // texel centre.
    void expectShows(kvhost::Instance& inst, const std::vector<const FFGLTextureStruct*>& inputs, const Bytes& expected) {
        FFUInt32 result = FF_FAIL;
        const Bytes px = draw(inst, inputs, &result);
        EXPECT_EQ(result, FF_SUCCESS);
        EXPECT_TRUE(samePixels(px, expected, kW));
    }

    static void expectCleanState(const kvhost::Instance& inst) { kvtest::expectCleanState(inst); }

    Bytes pixelsA, pixelsB;
    kvhost::Texture inputA, inputB;
    FFGLTextureStruct recordA{}, recordB{};
    kvhost::Framebuffer output;
};

// One library and one instance of it for the whole test; the GL state the
// instance leaves is checked at the end.
class MixerInstanceEnv : public MixerEnv {
protected:
    void open(std::unique_ptr<kvhost::Library> library, int width, int height) {
        lib = std::move(library);
        ASSERT_NE(lib, nullptr);
        inst = kvtest::instantiate(*lib, width, height);
        ASSERT_NE(inst, nullptr);
    }
    void TearDown() override {
        if (inst) expectCleanState(*inst);
        inst.reset();
        lib.reset();
        glBindFramebuffer(GL_FRAMEBUFFER, output.fbo());  // see MixerEnv::SetUp
    }

    std::unique_ptr<kvhost::Library> lib;
    std::unique_ptr<kvhost::Instance> inst;
};

inline void apply(kvhost::Instance& inst, const Settings& s) {
    for (const auto& [name, value] : s) ASSERT_EQ(inst.setParam(name, value), FF_SUCCESS) << name;
}

inline std::string describe(const Settings& s) {
    std::ostringstream o;
    o << "settings:";
    for (const auto& [name, value] : s) o << " " << name << "=" << value;
    return o.str();
}

// --- pictures of their own size, for a mixer's own picture tests ---

// One premultiplied colour over a whole picture.
inline Bytes flatPicture(int width, int height, const std::array<std::uint8_t, 4>& rgba) {
    Bytes px(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = rgba[i % 4];
    return px;
}

// kvRevealOrder of the mixer prelude: 0 where a reveal starts, 1 where it
// ends; y grows upwards, aspect is the output's width over its height.
inline double revealOrder(double u, double v, int order, double aspect) {
    if (order == 0) return u;
    if (order == 1) return 1.0 - u;
    if (order == 2) return v;
    if (order == 3) return 1.0 - v;
    const double reach = std::hypot(aspect, 1.0) * 0.5;
    const double d = std::min(std::hypot((u - 0.5) * aspect, v - 0.5) / reach, 1.0);
    return order == 4 ? d : 1.0 - d;
}

// One instance drawing into an output of a chosen size from two pictures
// of sizes of their own (A padded, as a host's texture may be).
class MixerPictureEnv : public MixerInstanceEnv {
protected:
    // May be called again: the instance before is checked and closed first.
    void openSized(const std::string& library, int width, int height) {
        if (inst) expectCleanState(*inst);
        inst.reset();
        lib.reset();
        outW = width;
        outH = height;
        picture = kvtest::makeFramebuffer(width, height);
        ASSERT_TRUE(picture.valid());
        open(kvtest::loadPlugin(library), width, height);
    }
    void setPictures(const Bytes& a, int aw, int ah, const Bytes& b, int bw, int bh) {
        picA = kvtest::paddedInput(a, aw, ah, aw + 24, ah + 8, kSentinel);
        picB = kvtest::paddedInput(b, bw, bh, 0, 0, kSentinel);
        ASSERT_TRUE(picA.valid() && picB.valid());
    }
    Bytes drawPictures() {
        kvtest::poison(picture, kPoison);
        const FFGLTextureStruct a = picA.record(), b = picB.record();
        EXPECT_EQ(inst->process({&a, &b}, picture.fbo()), FF_SUCCESS);
        return toBytes(picture.readRGBA());
    }
    const std::uint8_t* pixel(const Bytes& px, int x, int y) const { return &px[(size_t(y) * outW + x) * 4]; }

    int outW = 0, outH = 0;
    kvhost::Texture picA, picB;
    kvhost::Framebuffer picture;
};

// --- predicting a mixer's pictures on the processor ---

using Rgba = std::array<float, 4>;  // channel values 0..255

// Premultiplied waves of some ten levels per pixel, unlike in every channel,
// variant 0 for A and 1 for B: where a pixel was sampled shows, and linear
// filtering of them is predicted by sampleLinear.
inline Bytes smoothPicture(int width, int height, int variant) {
    Bytes px(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float u = (x + 0.5f) / width, v = (y + 0.5f) / height;
            const float a = variant == 0 ? 0.6f + 0.4f * v : 1.0f - 0.5f * u;
            const float c[3] = {
                variant == 0 ? std::sin(9.0f * u + 2.0f * v) : std::cos(6.0f * u + 4.0f * v + 2.0f),
                variant == 0 ? std::cos(4.0f * u - 7.0f * v) : std::sin(3.0f * u - 8.0f * v),
                variant == 0 ? std::sin(5.0f * u + 5.0f * v + 1.0f) : std::sin(8.0f * u + 2.0f * v + 3.0f),
            };
            std::uint8_t* p = &px[(static_cast<size_t>(y) * width + x) * 4];
            for (int ch = 0; ch < 3; ++ch) {
                p[ch] = static_cast<std::uint8_t>(std::lround(a * (0.5f + 0.45f * c[ch]) * 255.0f));
            }
            p[3] = static_cast<std::uint8_t>(std::lround(a * 255.0f));
        }
    }
    return px;
}

// kvSampleA/B on the processor: held half a texel inside the picture, then
// bilinear between texel centres.
inline Rgba sampleLinear(const Bytes& px, int width, int height, float u, float v) {
    const float x = std::clamp(u, 0.5f / width, 1.0f - 0.5f / width) * width - 0.5f;
    const float y = std::clamp(v, 0.5f / height, 1.0f - 0.5f / height) * height - 0.5f;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    auto texel = [&](int tx, int ty, int ch) { return float(px[(static_cast<size_t>(ty) * width + tx) * 4 + ch]); };
    Rgba out{};
    for (int ch = 0; ch < 4; ++ch) {
        const float bottom = texel(x0, y0, ch) + (texel(x1, y0, ch) - texel(x0, y0, ch)) * fx;
        const float top = texel(x0, y1, ch) + (texel(x1, y1, ch) - texel(x0, y1, ch)) * fx;
        out[ch] = bottom + (top - bottom) * fy;
    }
    return out;
}

inline Rgba mixRgba(const Rgba& a, const Rgba& b, float t) {
    Rgba out{};
    for (int ch = 0; ch < 4; ++ch) out[ch] = a[ch] * (1.0f - t) + b[ch] * t;
    return out;
}

// The values a pixel may take where float rounding on the GPU can move a
// hard edge: every candidate evaluation widens the range.
struct RgbaRange {
    Rgba lo{255.0f, 255.0f, 255.0f, 255.0f}, hi{0.0f, 0.0f, 0.0f, 0.0f};
    void add(const Rgba& c) {
        for (int ch = 0; ch < 4; ++ch) {
            lo[ch] = std::min(lo[ch], c[ch]);
            hi[ch] = std::max(hi[ch], c[ch]);
        }
    }
};

// Counts the channels of a picture outside their ranges, keeping the first
// for the failure message.
struct PixelCheck {
    size_t bad = 0;
    std::string first;
    void check(int x, int y, const std::uint8_t* got, const RgbaRange& r, float tolerance) {
        for (int ch = 0; ch < 4; ++ch) {
            if (got[ch] >= r.lo[ch] - tolerance && got[ch] <= r.hi[ch] + tolerance) continue;
            if (bad++ == 0) {
                first = "(" + std::to_string(x) + "," + std::to_string(y) + ") channel " + std::to_string(ch) + ": " +
                        std::to_string(int(got[ch])) + " expected " + std::to_string(r.lo[ch]) + ".." +
                        std::to_string(r.hi[ch]);
            }
        }
    }
};

// The mixer prelude's transition helpers in single precision.
inline float bell(float p) { return 4.0f * p * (1.0f - p); }

inline std::pair<float, float> wipeVector(int direction) {
    switch (direction) {
    case 1: return {-1.0f, 0.0f};
    case 2: return {0.0f, 1.0f};
    case 3: return {0.0f, -1.0f};
    default: return {1.0f, 0.0f};
    }
}

inline float sweepEdge(float progress, float softness, float margin) {
    const float m = std::max(softness, 1e-4f) + margin;
    return -m + (1.0f + 2.0f * m) * progress;
}

inline float sweep(float coord, float progress, float softness, float margin) {
    const float soft = std::max(softness, 1e-4f);
    const float edge = sweepEdge(progress, softness, margin);
    const float t = std::clamp((coord - (edge - soft)) / (2.0f * soft), 0.0f, 1.0f);
    return 1.0f - t * t * (3.0f - 2.0f * t);
}

// Kept as bytes as well, the input pictures can be sampled on the
// processor; every frame carries a host time that moves only when told.
class MixerReplayEnv : public MixerPictureEnv {
protected:
    void openAt(const std::string& library, int width, int height) { openSized(library, width, height); }

    // Both of the output's size.
    void setInputs(Bytes a, Bytes b) {
        bytesA = std::move(a);
        bytesB = std::move(b);
        setPictures(bytesA, outW, outH, bytesB, outW, outH);
    }

    Bytes drawPicture() {
        inst->setTime(hostTime);
        return drawPictures();
    }

    // Steps of a sixteenth of a second, exact in binary and below the
    // clock's 0.1 s limit; the instance's first frame counts no time.
    void advanceTime(int sixteenths) {
        drawPicture();
        for (int k = 0; k < sixteenths; ++k) {
            hostTime += 0.0625;
            drawPicture();
        }
        instanceTime += 0.0625 * sixteenths;
    }

    float u(int x) const { return (x + 0.5f) / outW; }
    float v(int y) const { return (y + 0.5f) / outH; }
    float aspect() const { return float(outW) / float(outH); }

    double hostTime = 100.0, instanceTime = 0.0;
    Bytes bytesA, bytesB;
};

}  // namespace kvtest::mixers
