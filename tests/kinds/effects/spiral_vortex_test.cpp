// The spiral vortex's pictures: the swirl against its formulas, still
// surroundings beyond the radius, the sense of the turn, and a spin that
// runs on across whole turns without a jump.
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
using kvtest::compare;
using kvtest::samePixels;
using kvtest::smoothstep;
using namespace kvtest::effects;

struct Vortex {
    float intensity = 0.5f;
    float radius = 0.6f;
    float rotation = 0.0f;
    float speed = 0.0f;
    float zoom = 1.0f;
    float cx = 0.5f, cy = 0.5f;
    float blend = 1.0f;

    Settings settings() const {
        return {{"Intensity", intensity}, {"Radius", radius}, {"Rotation", rotation}, {"Speed", speed},
                {"Zoom", zoom},           {"Center X", cx},   {"Center Y", cy},       {"Blend", blend}};
    }
};

// The vortex's formulas on the processor.
namespace vortex {

constexpr float kAspect = float(kWidth) / float(kHeight);

// The spin the settled frames of EffectPictureTest::render integrate: a
// first frame of no time, then frames clamped to 0.1 s.
double settledSpin(float speed) {
    double spin = 0.0;
    for (int k = 1; k < kSettleFrames; ++k) spin += double(speed) * double(std::min(float(kSettleStep), 0.1f));
    return spin;
}

// The spin folded once per 4096 turns, keeping its sign.
float coreAngle(double spin, float rotation) {
    return float(std::fmod(spin, 4096.0)) * 6.2831855f + rotation * 0.017453292f;
}

float falloff(const Vortex& s, float u, float v) {
    const float f = 1.0f - smoothstep(0.0f, s.radius, std::hypot((u - s.cx) * kAspect, v - s.cy));
    return f * f;
}

Bytes expected(const Bytes& px, const Vortex& s, float angle) {
    return pictureOf([&](float u, float v) {
        const float px0 = (u - s.cx) * kAspect, py0 = v - s.cy;
        const float fall = falloff(s, u, v);
        const float twist = (s.intensity * 6.28318530717959f * 1.5f + angle) * fall;
        const float scale = kvtest::mixf(1.0f, 1.0f / s.zoom, fall);
        const float c = std::cos(twist), sn = std::sin(twist);
        const float qx = (c * px0 - sn * py0) * scale, qy = (sn * px0 + c * py0) * scale;
        const auto spiral = sampleInput(px, mirrorRepeat(s.cx + qx / kAspect), mirrorRepeat(s.cy + qy));
        const auto plain = sampleInput(px, u, v);
        std::array<float, 4> out{};
        for (int ch = 0; ch < 4; ++ch) out[ch] = kvtest::mixf(plain[ch], spiral[ch], s.blend);
        return out;
    });
}

}  // namespace vortex

Vortex with(void (*change)(Vortex&)) {
    Vortex s;
    change(s);
    return s;
}

class SpiralVortex : public EffectPictureTest {
protected:
    SpiralVortex() : EffectPictureTest("KelvaroFX_SpiralVortex", detailPicture()) {}
};

TEST_F(SpiralVortex, MatchesTheSwirl) {
    struct Case {
        const char* what;
        Vortex s;
    };
    const Case cases[] = {
        {"defaults", {}},
        {"full twist the other way, small and off centre",
         with([](Vortex& s) { s.intensity = -1.0f, s.radius = 0.35f, s.cx = 0.3f, s.cy = 0.65f; })},
        {"core magnified", with([](Vortex& s) { s.zoom = 4.0f, s.intensity = 0.2f; })},
        {"core shrunk, folds past the edges", with([](Vortex& s) { s.zoom = 0.25f, s.radius = 1.5f; })},
        {"rotation only", with([](Vortex& s) { s.intensity = 0.0f, s.rotation = 100.0f; })},
        // past a whole turn: the angle must keep the turn, not restart from 0
        {"spun past a turn", with([](Vortex& s) { s.intensity = 0.0f, s.speed = 1.5f; })},
        {"spun backwards", with([](Vortex& s) { s.speed = -2.0f, s.rotation = 30.0f; })},
        {"half blend", with([](Vortex& s) { s.intensity = 0.8f, s.blend = 0.5f; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes frame = render(c.s.settings());
        const float angle = vortex::coreAngle(vortex::settledSpin(c.s.speed), c.s.rotation);
        // llvmpipe: 1 LSB from its 8-bit filter weights and float-to-unorm
        // rounding; a sample a tenth of a pixel off is many LSB away here.
        EXPECT_TRUE(samePixels(frame, vortex::expected(picture, c.s, angle), kWidth, 1));
    }
}

// Falloff 0 means no twist and no zoom: every pixel at or beyond the
// radius is the input's, whatever turns the core.
TEST_F(SpiralVortex, NothingMovesAtOrBeyondTheRadius) {
    const Vortex cases[] = {
        with([](Vortex& s) { s.intensity = 1.0f, s.radius = 0.3f; }),
        with([](Vortex& s) { s.intensity = -1.0f, s.radius = 0.45f, s.zoom = 4.0f, s.cx = 0.8f, s.cy = 0.2f; }),
        with([](Vortex& s) { s.radius = 0.2f, s.rotation = 200.0f, s.speed = 2.0f, s.zoom = 0.25f, s.cx = 0.0f; }),
    };
    for (const Vortex& s : cases) {
        SCOPED_TRACE(::testing::PrintToString(s.settings()));
        const Bytes frame = render(s.settings());
        ASSERT_EQ(frame.size(), picture.size());
        int outside = 0, moved = 0, insideChanged = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool same = std::equal(pixelAt(frame, x, y), pixelAt(frame, x, y) + 4, pixelAt(picture, x, y));
                if (vortex::falloff(s, (x + 0.5f) / kWidth, (y + 0.5f) / kHeight) == 0.0f) {
                    ++outside;
                    moved += !same;
                } else {
                    insideChanged += !same;
                }
            }
        }
        EXPECT_GT(outside, 0);
        EXPECT_EQ(moved, 0) << "of " << outside << " pixels beyond the radius";
        EXPECT_GT(insideChanged, 0) << "the vortex moved nothing";
    }
}

// On the ramp (green counts rows, red columns) a small positive turn shows
// the picture turned clockwise: right of the centre comes from above it,
// above from its left.
class SpiralVortexOnRamp : public EffectPictureTest {
protected:
    SpiralVortexOnRamp() : EffectPictureTest("KelvaroFX_SpiralVortex", rampPicture()) {}
};

TEST_F(SpiralVortexOnRamp, PositiveTwistAndSpinTurnClockwiseNegativeCounterClockwise) {
    struct Case {
        const char* what;
        Vortex s;
        int sense;  // +1 clockwise
    };
    // The centre on pixel (32, 24); its four neighbours 5 pixels away.
    auto around = [](void (*change)(Vortex&)) {
        Vortex s = with(change);
        s.cx = 32.5f / kWidth;
        s.cy = 24.5f / kHeight;
        return s;
    };
    const Case cases[] = {
        {"positive intensity", around([](Vortex& s) { s.intensity = 0.08f; }), +1},
        {"negative intensity", around([](Vortex& s) { s.intensity = -0.08f; }), -1},
        {"rotation", around([](Vortex& s) { s.intensity = 0.0f, s.rotation = 30.0f; }), +1},
        {"positive speed", around([](Vortex& s) { s.intensity = 0.0f, s.speed = 0.1f; }), +1},
        {"negative speed", around([](Vortex& s) { s.intensity = 0.0f, s.speed = -0.1f; }), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes frame = render(c.s.settings());
        ASSERT_EQ(frame.size(), picture.size());
        // channel change of the output against the input at (x, y)
        auto change = [&](int x, int y, int ch) {
            return int(pixelAt(frame, x, y)[ch]) - int(pixelAt(picture, x, y)[ch]);
        };
        const int s = c.sense;
        // A turn of about 0.4 rad at 5 pixels moves the source by 2 rows or
        // columns: 8 to 10 LSB on the ramp.
        EXPECT_GT(s * change(37, 24, 1), 4) << "right of the centre";
        EXPECT_LT(s * change(27, 24, 1), -4) << "left of the centre";
        EXPECT_LT(s * change(32, 29, 0), -4) << "above the centre";
        EXPECT_GT(s * change(32, 19, 0), 4) << "below the centre";
    }
}

// Speed 1 adds a turn a second, and the spin runs on smoothly across whole
// turns and through zero either way: rings between centre and radius turn
// by the spin times their falloff, so neither a whole turn nor a fold of a
// spin below zero may look like anything but the next 1/32 turn.
TEST_F(SpiralVortexOnRamp, SpinRunsOnAcrossWholeTurnsAndThroughZero) {
    struct Case {
        const char* what;
        float speed, reverseAt;  // "Speed" from frame 0, negated from frame reverseAt on
        int crossing;            // the frame whose step reaches the boundary
    };
    // Host steps of 1/32 s: each frame spins 1/32 turn at speed 1.
    const Case cases[] = {
        {"forwards across a whole turn", 1.0f, 99, 32},
        {"backwards from the start", -1.0f, 99, 1},
        {"back through zero", 1.0f, 8, 15},
    };
    auto meanDifference = [](const Bytes& a, const Bytes& b) {
        return double(kvtest::summedDifference(a, b)) / double(a.size());
    };
    const FFGLTextureStruct record = input.record();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvhost::Framebuffer out = makeFramebuffer();
        auto inst = instantiate(*lib);
        ASSERT_TRUE(inst);
        std::vector<Bytes> frames;
        for (int k = 0; k <= c.crossing + 1; ++k) {
            EXPECT_EQ(inst->setParam("Speed", k < c.reverseAt ? c.speed : -c.speed), FF_SUCCESS);
            const auto one = runFrames(*inst, {&record}, out, kAnimStep * k, kAnimStep, 1);
            frames.push_back(one.at(0));
        }
        const int k = c.crossing;
        const double across = meanDifference(frames[k - 1], frames[k]);
        const double after = meanDifference(frames[k], frames[k + 1]);
        EXPECT_GT(after, 0.0);
        // The same 1/32 turn at another phase changes the picture by about
        // as much.
        EXPECT_LT(across, 1.5 * after) << "a jump at the boundary";
        if (k >= 2) {
            EXPECT_LT(across, 1.5 * meanDifference(frames[k - 2], frames[k - 1])) << "a jump at the boundary";
        }
        kvtest::expectCleanState(*inst);
        if (c.crossing == 32) {
            EXPECT_GT(compare(frames[32], frames[0], kWidth).maxDelta, 16) << "a whole turn snapped back to the start";
        }
    }
}

TEST_F(SpiralVortexOnRamp, SpeedZeroHoldsTheTwistStill) {
    kvhost::Framebuffer out = makeFramebuffer();
    auto inst = instantiate(*lib);
    ASSERT_TRUE(inst);
    apply(*inst, {{"Intensity", 0.7f}, {"Rotation", 45.0f}, {"Speed", 0.0f}});
    const FFGLTextureStruct record = input.record();
    // Two seconds first: every smoothed parameter has landed.
    const auto frames = runFrames(*inst, {&record}, out, 0.0, 0.05, 48);
    ASSERT_EQ(frames.size(), 48u);
    for (size_t k = 41; k < frames.size(); ++k) EXPECT_TRUE(samePixels(frames[k], frames[40], kWidth)) << "frame " << k;
    EXPECT_GT(compare(frames[40], picture, kWidth).maxDelta, 0);
    kvtest::expectCleanState(*inst);
}

}  // namespace
