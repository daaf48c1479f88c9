// The VHS pictures against its body evaluated on the processor for the tape
// frame the host's times lead to, its scanline rows at 2, 3 and 4 pixels of
// pitch, its clean pass at "Strength" 0 and its frozen tape at "Speed" 0.
#include "EffectTestSupport.h"
#include "ReplayMaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using kvtest::Bytes;
using kvtest::samePixels;
using kvtest::V3;
using namespace kvtest::effects;

struct Vhs {
    float strength, tracking, scanlines, bleed, noise, jitter, speed, blend;
};

Settings vhsSettings(const Vhs& v) {
    return {{"Strength", v.strength}, {"Tracking", v.tracking}, {"Scanlines", v.scanlines},
            {"Color Bleed", v.bleed},  {"Noise", v.noise},       {"Jitter", v.jitter},
            {"Speed", v.speed},        {"Blend", v.blend}};
}

// What the body's uniforms hold for a tape time.
float tapePhase(double tape) { return kvtest::wrapPhase(tape, 4096.0); }
float tapeFrame(double tape) { return std::floor(kvtest::wrapPhase(tape, 100000.0) * 30.0f); }

float hopOf(float frame) {
    return kvtest::kvRandom(frame, 3.0f, 7.0f) > 0.85f ? kvtest::kvRandom(frame, 5.0f, 1.0f) - 0.5f : 0.0f;
}

// A dropout on some row of the picture, lit somewhere across it.
bool hasDropout(float frame) {
    for (int y = 0; y < kHeight; ++y) {
        if (kvtest::kvRandom(float(y), frame, 9.0f) < 0.997f) continue;
        for (int x = 0; x < kWidth; x += 40) {
            if (kvtest::kvRandom(std::floor((x + 0.5f) / 40.0f), float(y), frame) >= 0.6f) return true;
        }
    }
    return false;
}

// Host frames kSettleStep apart, each a clamped 0.1 s of the frame clock, at
// the "Speed" that lands the tape in the middle of tape frame f.
struct Tape {
    float speed;
    int frames;
    double time;  // the tape time at the last frame, as the effect sums it
};

constexpr double kClampedDelta = static_cast<double>(0.1f);

Tape tapeAt(float speed, int frames) {
    Tape tape{speed, frames, 0.0};
    for (int k = 1; k < frames; ++k) tape.time = static_cast<double>(speed) * kClampedDelta + tape.time;
    return tape;
}

Tape tapeFor(int f) {
    const double target = (f + 0.5) / 30.0;
    const int frames = std::max(kSettleFrames, static_cast<int>(std::ceil(target / (4.0 * kClampedDelta))) + 2);
    return tapeAt(static_cast<float>(target / ((frames - 1) * kClampedDelta)), frames);
}

Tape firstTapeWhere(const std::function<bool(float)>& wanted) {
    for (int f = 0; f < 3000; ++f) {
        const Tape tape = tapeFor(f);
        if (wanted(tapeFrame(tape.time))) return tape;
    }
    ADD_FAILURE() << "no tape frame found";
    return tapeFor(0);
}

using Rgba = std::array<float, 4>;

Rgba unpremultiply(const Rgba& c) { return c[3] > 0.0f ? Rgba{c[0] / c[3], c[1] / c[3], c[2] / c[3], c[3]} : Rgba{}; }

V3 rgbToYiq(V3 c) {
    return {0.299f * c.x + 0.587f * c.y + 0.114f * c.z, 0.596f * c.x - 0.274f * c.y - 0.322f * c.z,
            0.211f * c.x - 0.523f * c.y + 0.312f * c.z};
}
V3 yiqToRgb(V3 c) {
    return {c.x + 0.956f * c.y + 0.621f * c.z, c.x - 0.272f * c.y - 0.647f * c.z, c.x - 1.106f * c.y + 1.703f * c.z};
}

// The body on the processor at every output pixel of a kWidth x kHeight
// frame (scanline pitch 2).
Bytes expectedVhs(const Bytes& px, const Vhs& v, double tape) {
    const float phase = tapePhase(tape), frame = tapeFrame(tape);
    const float W = kWidth, H = kHeight, s = v.strength;
    const float hop = hopOf(frame);
    Bytes out(px.size());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float u0 = (x + 0.5f) / W, v0 = (y + 0.5f) / H;
            float u = u0, w = v0 + hop * 0.02f * v.jitter * s;

            const float bandCentre = 1.0f - kvtest::fract(phase * 0.07f);
            const float band = 1.0f - kvtest::smoothstep(0.0f, 0.08f, std::fabs(w - bandCentre));
            const float tear = kvtest::kvValueNoise(w * H * 0.25f, phase * 8.0f, 11.0f) - 0.5f;
            const float wobble = std::sin(w * 30.0f + phase * 2.0f) * 0.0015f;
            u += (tear * band * 0.06f + wobble) * v.tracking * s;

            auto straightAt = [&](float su) { return unpremultiply(sampleInput(px, mirrorRepeat(su), mirrorRepeat(w))); };
            const Rgba straight = straightAt(u);
            V3 yiq = rgbToYiq({straight[0], straight[1], straight[2]});
            const float bleedUV = 12.0f * v.bleed * s / W;
            float ci = yiq.y, cq = yiq.z, weights = 1.0f;
            for (int i = 1; i <= 6; ++i) {
                const float wt = 1.0f - i / 7.0f;
                const Rgba t = straightAt(u - i * bleedUV / 6.0f);
                const V3 tap = rgbToYiq({t[0], t[1], t[2]});
                ci += tap.y * wt;
                cq += tap.z * wt;
                weights += wt;
            }
            V3 colour = yiqToRgb({yiq.x, ci / weights, cq / weights});

            const float grain = kvtest::kvRandom(float(x), float(y), frame) - 0.5f;
            const float line = std::floor(w * H);
            const float dropout = (kvtest::kvRandom(line, frame, 9.0f) >= 0.997f ? 1.0f : 0.0f) *
                                  (kvtest::kvRandom(std::floor((x + 0.5f) / 40.0f), line, frame) >= 0.6f ? 1.0f : 0.0f);
            const float add = (grain * 0.25f + dropout * 0.8f) * v.noise * s;
            const float dark = 1.0f - v.scanlines * s * 0.4f * (0.5f - 0.5f * std::cos(6.28318530717959f * y / 2.0f));
            colour = (colour + V3{add, add, add}) * dark;

            const float a = straight[3];
            const Rgba vhs = {std::clamp(colour.x, 0.0f, 1.0f) * a, std::clamp(colour.y, 0.0f, 1.0f) * a,
                              std::clamp(colour.z, 0.0f, 1.0f) * a, a};
            const Rgba plain = sampleInput(px, u0, v0);
            for (int ch = 0; ch < 4; ++ch) {
                const float c = kvtest::mixf(plain[ch], vhs[ch], v.blend);
                out[(static_cast<size_t>(y) * kWidth + x) * 4 + ch] = static_cast<uint8_t>(std::lround(c * 255.0f));
            }
        }
    }
    return out;
}

// Straight colours of the ramp in blocks of eight columns with their own
// alpha, some fully transparent; stored premultiplied.
Bytes patchesPicture() {
    const uint8_t alphas[8] = {255, 128, 0, 200, 96, 255, 0, 160};
    Bytes px = rampPicture();
    for (size_t i = 0; i < px.size(); i += 4) {
        const int a = alphas[(i / 4) % kWidth / 8];
        for (int ch = 0; ch < 3; ++ch) px[i + ch] = static_cast<uint8_t>((px[i + ch] * a + 127) / 255);
        px[i + 3] = static_cast<uint8_t>(a);
    }
    return px;
}

class VHSEffect : public EffectPictureTest {
protected:
    VHSEffect() : EffectPictureTest("KelvaroFX_VHS", rampPicture()) {}

    // The last of tape.frames settle frames of a fresh instance.
    Bytes renderTape(const kvhost::Texture& from, Vhs v, const Tape& tape) {
        v.speed = tape.speed;
        kvhost::Framebuffer out = makeFramebuffer();
        auto inst = instantiate(*lib);
        if (!inst) return {};
        kvtest::effects::apply(*inst, vhsSettings(v));
        const FFGLTextureStruct record = from.record();
        const Bytes frame = runFrames(*inst, {&record}, out, 0.0, kSettleStep, tape.frames).back();
        kvtest::expectCleanState(*inst);
        return frame;
    }
};

// Every artefact against the body, on tape frames picked for what they show:
// a y-flip, a wrong sign of the smear or the hop, or a wrong frame count
// moves pixels away from the prediction.
TEST_F(VHSEffect, PicturesFollowTheBodyForTheTapeFrame) {
    const Tape plainTape = tapeFor(20);
    const Tape hopTape = firstTapeWhere([](float f) { return std::fabs(hopOf(f)) > 0.3f; });
    const Tape dropoutTape = firstTapeWhere(hasDropout);
    const Tape bothTape = firstTapeWhere([](float f) { return hopOf(f) != 0.0f && hasDropout(f); });
    // Tape time 2.8: the tear band is centred at y 0.804.
    const Tape band = tapeAt(4.0f, kSettleFrames);

    const Bytes patches = patchesPicture();
    kvhost::Texture patchesInput = kvtest::paddedInput(patches, kWidth, kHeight, kHardwareWidth, kHardwareHeight);
    ASSERT_TRUE(patchesInput.valid());

    struct Case {
        const char* what;
        Vhs vhs;  // speed set from the tape
        Tape tape;
        bool onPatches;
    };
    const Case cases[] = {
        {"defaults", {0.6f, 0.35f, 0.4f, 0.5f, 0.3f, 0.25f, 0, 1.0f}, plainTape, false},
        {"colour bleed alone", {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0, 1.0f}, plainTape, false},
        {"a frame that hops", {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0, 1.0f}, hopTape, false},
        {"tear band and wobble", {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 1.0f}, band, false},
        {"grain and a dropout line", {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0, 1.0f}, dropoutTape, false},
        {"everything at full on a hop with a dropout", {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 1.0f}, bothTape, false},
        {"half strength, half blend", {0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 0.5f}, bothTape, false},
        // Bleed taps two pixels apart land on pixel centres, so the alpha
        // of each tap is exactly its pixel's.
        {"patches of alpha", {1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0, 1.0f}, dropoutTape, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", tape frame " + std::to_string(tapeFrame(c.tape.time)));
        const Bytes frame = renderTape(c.onPatches ? patchesInput : input, c.vhs, c.tape);
        const Bytes expected = expectedVhs(c.onPatches ? patches : picture, c.vhs, c.tape.time);
        // llvmpipe: 1 LSB from float-to-unorm rounding; its 8-bit filter
        // weights move a sample of the ramp by well under 1 LSB.
        EXPECT_TRUE(samePixels(frame, expected, kWidth, 1));
    }
}

// "Strength" 0 with every other artefact at full: only the trip through
// YIQ and back is left, and the clamp of re-premultiplying.
TEST_F(VHSEffect, StrengthZeroLeavesOnlyTheColourRoundTrip) {
    const Bytes patches = patchesPicture();
    kvhost::Texture patchesInput = kvtest::paddedInput(patches, kWidth, kHeight, kHardwareWidth, kHardwareHeight);
    ASSERT_TRUE(patchesInput.valid());
    const Vhs v = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 1.0f};
    const Tape tape = firstTapeWhere([](float f) { return hopOf(f) != 0.0f && hasDropout(f); });
    const Bytes frame = renderTape(patchesInput, v, tape);
    // llvmpipe: 1 LSB from float-to-unorm rounding.
    EXPECT_TRUE(samePixels(frame, expectedVhs(patches, v, tape.time), kWidth, 1));
    // The round trip is off the identity by up to 0.0015 per coefficient,
    // about 1.2 LSB per channel at most, and then rounded.
    EXPECT_TRUE(samePixels(frame, patches, kWidth, 2));
}

// Grain and dropouts are added to the straight colour and then multiplied
// by the pixel's alpha: where the input is transparent, so is the output.
TEST_F(VHSEffect, TransparentPixelsStayTransparent) {
    const Bytes patches = patchesPicture();
    kvhost::Texture patchesInput = kvtest::paddedInput(patches, kWidth, kHeight, kHardwareWidth, kHardwareHeight);
    ASSERT_TRUE(patchesInput.valid());
    const Tape tape = firstTapeWhere(hasDropout);
    const Bytes frame = renderTape(patchesInput, {1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0, 1.0f}, tape);
    ASSERT_EQ(frame.size(), patches.size());
    int transparent = 0;
    for (size_t i = 0; i < frame.size(); i += 4) {
        if (patches[i + 3] != 0) continue;
        ++transparent;
        const int x = static_cast<int>(i / 4) % kWidth;
        EXPECT_EQ(frame[i] | frame[i + 1] | frame[i + 2] | frame[i + 3], 0) << "at (" << x << ", " << i / 4 / kWidth << ")";
    }
    EXPECT_EQ(transparent, 2 * 8 * kHeight);
}

// The darkening per output row, on a plain grey whose YIQ round trip is
// exact: rows counted from the bottom, pitch max(2, height / 360).
TEST_F(VHSEffect, ScanlinesDarkenWholeRowsAtTheirPitch) {
    constexpr int kW = 8;
    const uint8_t grey = 200;
    Bytes plain(static_cast<size_t>(4) * 4 * 4, grey);
    for (size_t i = 3; i < plain.size(); i += 4) plain[i] = 255;
    kvhost::Texture plainInput = kvtest::paddedInput(plain, 4, 4);
    ASSERT_TRUE(plainInput.valid());

    struct Case {
        const char* what;
        int height;
        float strength, scanlines;
        std::vector<float> factors;  // one pitch of row factors, from row 0
    };
    const Case cases[] = {
        {"2-pixel pitch at 48 rows", 48, 1.0f, 1.0f, {1.0f, 0.6f}},
        {"2-pixel pitch at 720 rows", 720, 1.0f, 1.0f, {1.0f, 0.6f}},
        {"3-pixel pitch at 1080 rows", 1080, 1.0f, 1.0f, {1.0f, 0.7f, 0.7f}},
        {"4-pixel pitch at 1440 rows", 1440, 1.0f, 1.0f, {1.0f, 0.8f, 0.6f, 0.8f}},
        {"depth scales with strength", 1080, 0.5f, 1.0f, {1.0f, 0.85f, 0.85f}},
        {"depth scales with scanlines", 48, 1.0f, 0.25f, {1.0f, 0.9f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvhost::Framebuffer out = kvtest::makeFramebuffer(kW, c.height);
        auto inst = kvtest::instantiate(*lib, kW, c.height);
        ASSERT_TRUE(inst);
        kvtest::effects::apply(*inst, vhsSettings({c.strength, 0.0f, c.scanlines, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f}));
        const FFGLTextureStruct record = plainInput.record();
        const Bytes frame = runFrames(*inst, {&record}, out, 0.0, kSettleStep, kSettleFrames).back();
        ASSERT_EQ(frame.size(), static_cast<size_t>(kW) * c.height * 4);
        int wrongRows = 0;
        for (int y = 0; y < c.height; ++y) {
            const int want = static_cast<int>(std::lround(grey * c.factors[y % c.factors.size()]));
            bool rowOk = true;
            for (int x = 0; x < kW; ++x) {
                const uint8_t* p = &frame[(static_cast<size_t>(y) * kW + x) * 4];
                // llvmpipe: 1 LSB from float-to-unorm rounding.
                for (int ch = 0; ch < 3; ++ch) rowOk &= std::abs(p[ch] - want) <= 1;
                rowOk &= p[3] == 255;
            }
            if (!rowOk && wrongRows++ < 4) ADD_FAILURE() << "row " << y << " is not " << want;
        }
        EXPECT_EQ(wrongRows, 0);
        kvtest::expectCleanState(*inst);
    }
}

// "Speed" 0 stops the tape: hop, band, tear, grain and dropouts hold still
// while the frames go on, with every artefact still in the picture.
TEST_F(VHSEffect, SpeedZeroFreezesTheTape) {
    kvhost::Framebuffer out = makeFramebuffer();
    auto inst = instantiate(*lib);
    ASSERT_TRUE(inst);
    kvtest::effects::apply(*inst, vhsSettings({1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f}));
    const FFGLTextureStruct record = input.record();
    // From frame 16 on (over a second) the smoothed values have landed.
    const auto frames = runFrames(*inst, {&record}, out, 0.0, 0.07, 32);
    for (int k = 16; k < 32; ++k) EXPECT_TRUE(samePixels(frames[k], frames.back(), kWidth)) << "frame " << k;
    const Vhs frozen = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    // llvmpipe: 1 LSB from float-to-unorm rounding.
    EXPECT_TRUE(samePixels(frames.back(), expectedVhs(picture, frozen, 0.0), kWidth, 1)) << "not tape frame 0";
    kvtest::expectCleanState(*inst);
}

}  // namespace
