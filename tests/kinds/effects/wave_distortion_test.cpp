// The wave's pictures: every mode's displacement against its formula on a
// coordinate-coded input, the exact input where nothing displaces, and a
// wave that stands still without speed or without host time.
#include "EffectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using kvhost::Framebuffer;
using kvtest::Bytes;
using kvtest::compare;
using kvtest::samePixels;
using namespace kvtest::effects;

// The wave's formulas on the processor.
namespace wave {

constexpr float kTau = 6.28318530717959f;

struct Uniforms {
    int mode;
    float amplitude, frequency, phase, cx, cy, blend;
};

float waveAt(const Uniforms& w, float x) { return std::sin(kTau * (w.frequency * x - w.phase)); }

Bytes expected(const Bytes& px, const Uniforms& w) {
    const float aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
    const float amp = w.amplitude * 0.05f;
    Bytes out(px.size());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float u = (x + 0.5f) / kWidth, v = (y + 0.5f) / kHeight;
            float ox = 0.0f, oy = 0.0f;
            if (w.mode == 0 || w.mode == 2) ox = waveAt(w, v) * amp;
            if (w.mode == 1 || w.mode == 2) oy = waveAt(w, u) * amp;
            if (w.mode == 3) {
                const float p0 = (u - w.cx) * aspect, p1 = v - w.cy;
                const float r = std::sqrt(p0 * p0 + p1 * p1);
                const float d0 = r > 1e-5f ? p0 / r : 0.0f, d1 = r > 1e-5f ? p1 / r : 0.0f;
                const float s = waveAt(w, r) * amp;
                ox = d0 * s / aspect;
                oy = d1 * s;
            }
            const auto waved = sampleInput(px, mirrorRepeat(u + ox), mirrorRepeat(v + oy));
            const auto plain = sampleInput(px, u, v);
            for (int ch = 0; ch < 4; ++ch) {
                const float c = plain[ch] * (1.0f - w.blend) + waved[ch] * w.blend;
                out[(static_cast<size_t>(y) * kWidth + x) * 4 + ch] = static_cast<uint8_t>(std::lround(c * 255.0f));
            }
        }
    }
    return out;
}

// The uploaded phase after the settling frames: a first frame of dt 0, then
// host steps above the clamp, each worth the float 0.1.
float settledPhase(float speed) {
    double phase = 0.0;
    for (int k = 1; k < kSettleFrames; ++k) phase = phase + static_cast<double>(speed) * static_cast<double>(0.1f);
    double r = std::fmod(phase, 1.0);
    if (r < 0.0) r += 1.0;
    return static_cast<float>(r);
}

}  // namespace wave

Settings waveSettings(int mode, float amplitude, float frequency, float speed, float cx = 0.5f, float cy = 0.5f,
                      float blend = 1.0f) {
    return {{"Mode", float(mode)}, {"Amplitude", amplitude}, {"Frequency", frequency}, {"Speed", speed},
            {"Center X", cx},      {"Center Y", cy},         {"Blend", blend}};
}

class WaveDistortion : public EffectPictureTest {
protected:
    WaveDistortion() : EffectPictureTest("KelvaroFX_WaveDistortion", rampPicture()) {}

    // Frames of a fresh instance at the given host times, once its smoothed
    // parameters have settled (host times 0 to 0.875).
    std::vector<Bytes> framesAt(const Settings& settings, const std::vector<double>& times) {
        Framebuffer out = makeFramebuffer();
        auto inst = instantiate(*lib);
        if (!inst) return {};
        const FFGLTextureStruct record = input.record();
        settledFrame(*inst, settings, record, out);
        std::vector<Bytes> frames;
        for (double t : times) frames.push_back(runFrames(*inst, {&record}, out, t, 0.0, 1).back());
        kvtest::expectCleanState(*inst);
        return frames;
    }
};

// Each mode displaces along its own axis by its own wave; the ramp's R and G
// name the sampled column and row, so a wrong axis, sign, unit or a y-flip
// shows as several LSB.
TEST_F(WaveDistortion, DisplacementFollowsTheFormula) {
    struct Case {
        const char* what;
        int mode;
        float amplitude, frequency, speed, cx, cy, blend;
    };
    const Case cases[] = {
        {"defaults: rows sway, the wave runs up", 0, 0.3f, 6.0f, 1.0f, 0.5f, 0.5f, 1.0f},
        {"horizontal, half a wave, still", 0, 1.0f, 0.5f, 0.0f, 0.5f, 0.5f, 1.0f},
        {"horizontal, forty waves", 0, 1.0f, 40.0f, 1.3f, 0.5f, 0.5f, 1.0f},
        {"vertical: columns sway, falling phase", 1, 1.0f, 3.0f, -1.0f, 0.5f, 0.5f, 1.0f},
        {"vertical, fast", 1, 0.7f, 9.5f, 4.0f, 0.5f, 0.5f, 1.0f},
        {"both at once", 2, 0.8f, 2.5f, 0.5f, 0.5f, 0.5f, 1.0f},
        {"both, the centre changes nothing", 2, 0.8f, 2.5f, 0.5f, 0.1f, 0.9f, 1.0f},
        {"radial about the middle", 3, 1.0f, 6.0f, 1.0f, 0.5f, 0.5f, 1.0f},
        {"radial off centre, rings fold past the border", 3, 1.0f, 4.0f, -2.2f, 0.2f, 0.8f, 1.0f},
        // the centre on pixel (20, 30)'s centre: that pixel has no direction
        {"radial about a pixel centre", 3, 1.0f, 17.0f, 2.3f, 20.5f / kWidth, 30.5f / kHeight, 1.0f},
        {"half blend", 3, 1.0f, 5.0f, 0.7f, 0.6f, 0.35f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const wave::Uniforms w{c.mode, c.amplitude, c.frequency, wave::settledPhase(c.speed), c.cx, c.cy, c.blend};
        const Bytes frame = render(waveSettings(c.mode, c.amplitude, c.frequency, c.speed, c.cx, c.cy, c.blend));
        // llvmpipe: 1 LSB from its 8-bit filter weights and float-to-unorm
        // rounding; a sample one pixel off is 4 or 5 LSB away on this ramp.
        EXPECT_TRUE(samePixels(frame, wave::expected(picture, w), kWidth, 1));
    }
}

// Amplitude 0 displaces nothing in any mode: the input comes through
// exactly, whatever the frequency, speed and centre.
TEST_F(WaveDistortion, AmplitudeZeroGivesTheInputExactly) {
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const Bytes frame = render(waveSettings(mode, 0.0f, 13.0f, 2.5f, 0.3f, 0.7f));
        EXPECT_TRUE(samePixels(frame, picture, kWidth));
    }
}

// The wave moves only with both speed and host time: at "Speed" 0, or with
// the host's clock standing still, every frame is the same.
TEST_F(WaveDistortion, StandsStillWithoutSpeedOrTime) {
    const std::vector<double> advancing = {1.0, 1.05, 1.1, 1.15, 1.2, 1.25};
    const std::vector<double> frozen(advancing.size(), 3.0);
    struct Case {
        const char* what;
        float speed;
        const std::vector<double>& times;
        bool moves;
    };
    const Case cases[] = {
        {"speed 1, host time advancing", 1.0f, advancing, true},
        {"speed -3, host time advancing", -3.0f, advancing, true},
        {"speed 0, host time advancing", 0.0f, advancing, false},
        {"speed 1, host time frozen", 1.0f, frozen, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int mode = 0; mode <= 3; ++mode) {
            SCOPED_TRACE("mode " + std::to_string(mode));
            const auto frames = framesAt(waveSettings(mode, 1.0f, 6.0f, c.speed, 0.4f, 0.6f), c.times);
            ASSERT_EQ(frames.size(), c.times.size());
            for (size_t k = 1; k < frames.size(); ++k) {
                if (c.moves) {
                    EXPECT_GT(compare(frames[k], frames[k - 1], kWidth).maxDelta, 0) << "frame " << k;
                } else {
                    EXPECT_TRUE(samePixels(frames[k], frames[0], kWidth)) << "frame " << k;
                }
            }
        }
    }
}

}  // namespace
