// The RGB glitch's pictures: the channel split alone at "Intensity" 0, the
// bands, blocks and corrupted colours against the formula, premultiplied
// output, and a pattern that changes only when a whole step completes.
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
using kvtest::fract;
using kvtest::kvRandom3;
using kvtest::mixf;
using kvtest::samePixels;
using kvtest::V3;
using namespace kvtest::effects;

// Every channel of every pixel independent: a split of a fraction of a
// pixel moves each value by tens of LSB. Premultiplied when not opaque.
Bytes noisePicture(bool opaque) {
    Bytes px(static_cast<size_t>(kWidth) * kHeight * 4);
    uint32_t state = 12345u;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>(state >> 24);
    };
    for (size_t i = 0; i < px.size(); i += 4) {
        const int alpha = opaque ? 255 : next();
        for (int ch = 0; ch < 3; ++ch) px[i + ch] = static_cast<uint8_t>(next() * alpha / 255);
        px[i + 3] = static_cast<uint8_t>(alpha);
    }
    return px;
}

struct Glitch {
    float intensity = 0.5f, split = 0.4f, blockSize = 0.35f;
    int direction = 0, seed = 0;
    float blend = 1.0f;
    float step = 0.0f;  // the uploaded whole step

    Settings settings() const {
        return {{"Intensity", intensity}, {"RGB Split", split}, {"Block Size", blockSize},
                {"Direction", float(direction)}, {"Seed", float(seed)}, {"Blend", blend}};
    }
};

// The glitch on the processor. *unsure marks pixels where float rounding
// may decide: on a band or block border, or with a corrupted channel within
// rounding of a posterisation threshold; *corrupted (when given) the pixels
// of corrupted blocks.
Bytes expected(const Bytes& px, const Glitch& g, std::vector<bool>* unsure, std::vector<bool>* corrupted = nullptr) {
    const float aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
    const float ax = g.direction == 1 ? 0.0f : 1.0f, ay = g.direction == 0 ? 0.0f : 1.0f;
    const float seed = static_cast<float>(g.seed) * 97.0f;
    const float bands = mixf(48.0f, 6.0f, g.blockSize);
    const float cellsY = mixf(40.0f, 5.0f, g.blockSize);
    auto onBorder = [](float x) { return std::fabs(x - std::round(x)) < 1e-4f; };
    Bytes out(px.size());
    unsure->assign(static_cast<size_t>(kWidth) * kHeight, false);
    if (corrupted) corrupted->assign(static_cast<size_t>(kWidth) * kHeight, false);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float u = (x + 0.5f) / kWidth, v = (y + 0.5f) / kHeight;
            bool doubt = false;
            const float across = (g.direction == 1 ? u : v) * bands;
            doubt |= onBorder(across);
            const V3 band = kvRandom3({std::floor(across), g.step, seed});
            const float bandActive = band.x < 1.0f - g.intensity * 0.45f ? 0.0f : 1.0f;
            const float bandShift = (band.y - 0.5f) * 0.25f * g.intensity * bandActive;
            const float cx = u * (cellsY * aspect), cy = v * cellsY;
            doubt |= onBorder(cx) || onBorder(cy);
            const V3 block = kvRandom3({std::floor(cx), std::floor(cy), g.step * 1.7f + seed + 101.0f});
            const float blockActive = block.x < 1.0f - g.intensity * 0.12f ? 0.0f : 1.0f;
            const float shiftX = (block.y - 0.5f) * 0.3f * g.intensity * blockActive;
            const float shiftY = (block.z - 0.5f) * 0.3f * g.intensity * blockActive;
            const float dx = u + ax * (bandShift + shiftX), dy = v + ay * (bandShift + shiftY);
            const float s = g.split * (0.004f + 0.03f * bandActive * g.intensity);
            const float sx = ax * s, sy = ay * s;
            const auto red = sampleInput(px, mirrorRepeat(dx + sx), mirrorRepeat(dy + sy));
            const auto green = sampleInput(px, mirrorRepeat(dx), mirrorRepeat(dy));
            const auto blue = sampleInput(px, mirrorRepeat(dx - sx), mirrorRepeat(dy - sy));
            std::array<float, 4> c = {red[0], green[1], blue[2], std::max({red[3], green[3], blue[3]})};
            if (blockActive > 0.5f) {
                if (corrupted) (*corrupted)[static_cast<size_t>(y) * kWidth + x] = true;
                const float a = c[3];
                std::array<float, 3> straight = {0.0f, 0.0f, 0.0f};
                if (a > 0.0f) straight = {c[0] / a, c[1] / a, c[2] / a};
                straight = block.y > 0.5f ? std::array<float, 3>{straight[1], straight[2], straight[0]}
                                          : std::array<float, 3>{straight[2], straight[0], straight[1]};
                // llvmpipe's 8-bit filter weights move a value by up to an
                // LSB, 0.016 of a posterisation level when opaque; dividing
                // by a smaller alpha (itself an LSB off) widens that.
                const float margin = a < 1.0f ? 0.04f / std::max(a, 1e-3f) : 0.02f;
                for (int ch = 0; ch < 3; ++ch) {
                    const float level = straight[ch] * 4.0f + 0.5f;
                    const float f = fract(level);
                    doubt |= f < margin || f > 1.0f - margin;
                    c[ch] = std::clamp(std::floor(level) / 4.0f, 0.0f, 1.0f) * a;
                }
            }
            (*unsure)[static_cast<size_t>(y) * kWidth + x] = doubt;
            const auto plain = sampleInput(px, u, v);
            for (int ch = 0; ch < 4; ++ch) {
                out[(static_cast<size_t>(y) * kWidth + x) * 4 + ch] =
                    static_cast<uint8_t>(std::lround(mixf(plain[ch], c[ch], g.blend) * 255.0f));
            }
        }
    }
    return out;
}

class RGBGlitchEffect : public EffectPictureTest {
protected:
    RGBGlitchEffect() : EffectPictureTest("KelvaroFX_RGBGlitch", noisePicture(true)) {}

    // Frames at host times 0, 1/32 s, ... of a fresh instance.
    std::vector<Bytes> frames(const Settings& settings, int count) {
        kvhost::Framebuffer out = makeFramebuffer();
        auto inst = instantiate(*lib);
        if (!inst) return {};
        kvtest::effects::apply(*inst, settings);
        const FFGLTextureStruct record = input.record();
        auto pictures = runFrames(*inst, {&record}, out, 0.0, kAnimStep, count);
        kvtest::expectCleanState(*inst);
        return pictures;
    }
};

int channelDelta(const Bytes& a, const Bytes& b, size_t pixel, int ch) {
    return std::abs(int(a[pixel * 4 + ch]) - int(b[pixel * 4 + ch]));
}

// A frame against the formula's picture, the unsure pixels left out.
struct Match {
    int bad = 0;        // channels further off than rounding allows
    int worst = 0;      // the largest difference
    int skipped = 0;    // unsure pixels
    int corrupted = 0;  // pixels of corrupted blocks compared
};

Match matchFormula(const Bytes& got, const Bytes& want, const std::vector<bool>& unsure,
                   const std::vector<bool>* corrupted = nullptr) {
    Match m;
    for (size_t i = 0; i < unsure.size(); ++i) {
        if (unsure[i]) {
            ++m.skipped;
            continue;
        }
        m.corrupted += corrupted && (*corrupted)[i];
        for (int ch = 0; ch < 4; ++ch) {
            const int d = channelDelta(got, want, i, ch);
            m.worst = std::max(m.worst, d);
            // llvmpipe: its 8-bit filter weights and float-to-unorm
            // rounding, against neighbours up to 255 LSB apart.
            m.bad += d > 2;
        }
    }
    return m;
}

// At "Intensity" 0 nothing jumps: green is the input's own, and red and
// blue are sampled "RGB Split" x 0.004 ahead and behind along the axis.
TEST_F(RGBGlitchEffect, IntensityZeroOnlySplitsRedAndBlue) {
    for (int direction = 0; direction <= 2; ++direction) {
        for (float split : {1.0f, 0.6f}) {
            SCOPED_TRACE("direction " + std::to_string(direction) + ", split " + std::to_string(split));
            Glitch g;
            g.intensity = 0.0f;
            g.split = split;
            g.direction = direction;
            g.seed = 3;
            std::vector<bool> unsure;
            const Bytes want = expected(picture, g, &unsure);
            Settings settings = g.settings();
            settings.push_back({"Freeze", 1.0f});
            const Bytes got = render(settings);
            ASSERT_EQ(got.size(), picture.size());
            int greenMoved = 0, alphaMoved = 0, redOff = 0, blueOff = 0, redShifted = 0;
            for (size_t i = 0; i < static_cast<size_t>(kWidth) * kHeight; ++i) {
                greenMoved += channelDelta(got, picture, i, 1) != 0;
                alphaMoved += channelDelta(got, picture, i, 3) != 0;
                // llvmpipe: its 8-bit filter weights and float-to-unorm
                // rounding, against neighbours up to 255 LSB apart.
                redOff += channelDelta(got, want, i, 0) > 2;
                blueOff += channelDelta(got, want, i, 2) > 2;
                redShifted += channelDelta(want, picture, i, 0) > 8;
            }
            EXPECT_EQ(greenMoved, 0);
            EXPECT_EQ(alphaMoved, 0);
            EXPECT_EQ(redOff, 0);
            EXPECT_EQ(blueOff, 0);
            EXPECT_GT(redShifted, kWidth * kHeight / 4) << "a split too small to tell";
        }
    }
}

// Bands and blocks in all three directions, sizes at both ends, several
// seeds and steps: the whole glitch against the formula.
TEST_F(RGBGlitchEffect, MatchesTheGlitchFormula) {
    struct Case {
        const char* what;
        Glitch glitch;
        float speed;  // 0: frozen at step 0
        int frames;   // of 1/32 s
    };
    const Case cases[] = {
        {"horizontal, full intensity", {1.0f, 1.0f, 0.35f, 0, 0, 1.0f}, 0.0f, 24},
        {"vertical, fine slices", {1.0f, 0.5f, 0.0f, 1, 12, 1.0f}, 0.0f, 24},
        {"both, big chunks", {0.8f, 1.0f, 1.0f, 2, 999, 1.0f}, 0.0f, 24},
        {"no split: blocks still swap and posterise", {1.0f, 0.0f, 0.6f, 0, 41, 1.0f}, 0.0f, 24},
        {"after 36 steps", {0.7f, 0.7f, 0.2f, 0, 5, 1.0f}, 4.0f, 30},
        {"after 12 steps, vertical", {0.9f, 0.3f, 0.5f, 1, 77, 1.0f}, 1.6f, 25},
        {"half blend", {1.0f, 1.0f, 0.35f, 2, 8, 0.5f}, 0.0f, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings = c.glitch.settings();
        if (c.speed > 0.0f) {
            settings.push_back({"Speed", c.speed});
        } else {
            settings.push_back({"Freeze", 1.0f});
        }
        const auto pictures = frames(settings, c.frames);
        ASSERT_EQ(pictures.size(), size_t(c.frames));
        double step = 0.0;  // the first frame's delta is 0
        for (int k = 1; k < c.frames; ++k) step += static_cast<double>(c.speed * 10.0f) * kAnimStep;
        Glitch g = c.glitch;
        g.step = std::floor(static_cast<float>(step));
        std::vector<bool> unsure;
        const Bytes want = expected(picture, g, &unsure);
        const Match m = matchFormula(pictures.back(), want, unsure);
        EXPECT_EQ(m.bad, 0) << "worst difference " << m.worst;
        EXPECT_LT(m.skipped, kWidth * kHeight / 20) << "too few pixels compared";
    }
}

// A premultiplied input stays premultiplied and matches the formula,
// corrupted blocks included (they posterise the colour without its alpha
// and multiply it back), and fully transparent pixels stay transparent.
TEST_F(RGBGlitchEffect, OutputStaysPremultiplied) {
    const Bytes translucent = noisePicture(false);
    kvhost::Texture tex = kvtest::paddedInput(translucent, kWidth, kHeight, kHardwareWidth, kHardwareHeight);
    ASSERT_TRUE(tex.valid());
    kvhost::Framebuffer out = makeFramebuffer();
    auto inst = instantiate(*lib);
    ASSERT_TRUE(inst);
    const Glitch g{1.0f, 1.0f, 0.2f, 2, 7, 1.0f};
    Settings settings = g.settings();
    settings.push_back({"Freeze", 1.0f});
    const Bytes got = settledFrame(*inst, settings, tex.record(), out);
    ASSERT_EQ(got.size(), translucent.size());
    std::vector<bool> unsure, corrupted;
    const Bytes want = expected(translucent, g, &unsure, &corrupted);
    const Match m = matchFormula(got, want, unsure, &corrupted);
    EXPECT_EQ(m.bad, 0) << "worst difference " << m.worst;
    EXPECT_GT(m.corrupted, kWidth * kHeight / 30) << "too few pixels of corrupted blocks compared";
    int above = 0, changed = 0;
    for (size_t i = 0; i < got.size(); i += 4) {
        // 8-bit: colour and alpha round separately, so a channel may
        // exceed alpha by one LSB.
        above += std::max({got[i], got[i + 1], got[i + 2]}) > got[i + 3] + 1;
        changed += want[i] != translucent[i] || want[i + 1] != translucent[i + 1];
    }
    EXPECT_EQ(above, 0) << "pixels with a channel above their alpha";
    EXPECT_GT(changed, kWidth * kHeight / 4) << "hardly anything glitched";
    kvtest::expectCleanState(*inst);

    const Bytes clear(translucent.size(), 0);
    kvhost::Texture empty = kvtest::paddedInput(clear, kWidth, kHeight, kHardwareWidth, kHardwareHeight);
    ASSERT_TRUE(empty.valid());
    EXPECT_TRUE(samePixels(settledFrame(*inst, settings, empty.record(), out), clear, kWidth));
}

// 10 x "Speed" steps a second, and the pattern changes only when the
// floored step does; "Speed" 0 stands; "Freeze" holds the step and the
// sequence continues from it when released.
TEST_F(RGBGlitchEffect, PatternChangesOnWholeSteps) {
    const Settings busy = {{"Intensity", 1.0f}, {"Block Size", 0.5f}};
    for (float speed : {1.0f, 0.5f, 2.5f, 0.0f}) {
        SCOPED_TRACE("speed " + std::to_string(speed));
        Settings settings = busy;
        settings.push_back({"Speed", speed});
        const auto f = frames(settings, 40);
        ASSERT_EQ(f.size(), size_t(40));
        double step = 0.0;
        for (int k = 1; k < 40; ++k) {
            const double before = step;
            step += static_cast<double>(speed * 10.0f) * kAnimStep;  // exact in binary
            // From frame 20 on the smoothed values have landed.
            if (k < 20) continue;
            const bool newStep = std::floor(step) != std::floor(before);
            EXPECT_EQ(!samePixels(f[k], f[k - 1], kWidth), newStep) << "frame " << k << ", step " << step;
        }
    }

    // Frozen for ten frames from frame 24: from then on the run shows what
    // a free run showed ten frames earlier.
    const auto free = frames(busy, 48);
    kvhost::Framebuffer out = makeFramebuffer();
    auto inst = instantiate(*lib);
    ASSERT_TRUE(inst);
    kvtest::effects::apply(*inst, busy);
    const FFGLTextureStruct record = input.record();
    constexpr int kFrozen = 10;
    std::vector<Bytes> frozen;
    for (int k = 0; k < 48 + kFrozen; ++k) {
        if (k == 24 || k == 24 + kFrozen) {
            EXPECT_EQ(inst->setParam("Freeze", k == 24 ? 1.0f : 0.0f), FF_SUCCESS);
        }
        frozen.push_back(runFrames(*inst, {&record}, out, kAnimStep * k, kAnimStep, 1).front());
    }
    for (int k = 24; k < 24 + kFrozen; ++k) EXPECT_TRUE(samePixels(frozen[k], frozen[23], kWidth)) << "frame " << k;
    for (int k = 24 + kFrozen; k < 48 + kFrozen; ++k) {
        EXPECT_TRUE(samePixels(frozen[k], free[k - kFrozen], kWidth)) << "frame " << k;
    }
    kvtest::expectCleanState(*inst);
}

}  // namespace
