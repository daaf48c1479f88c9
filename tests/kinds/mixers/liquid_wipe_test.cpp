// The liquid wipe against its front and refraction evaluated on the
// processor, the side each direction starts from, and its flow in time.
#include "MixerTestSupport.h"
#include "ReplayMaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace {

using kvtest::Bytes;
using kvtest::kvFbm;
using namespace kvtest::mixers;

struct Liquid {
    int direction = 0;
    float distortion = 0.5f, scale = 3.0f, softness = 0.05f, speed = 0.3f;
    float progress = 0.5f;
};

// Coverage of B and the displacement of A (B takes the opposite) at one
// pixel; shift moves the bent coordinate, for the range float rounding
// allows on a hard front.
struct LiquidPixel {
    float cover, dx, dy;
};

LiquidPixel evaluate(const Liquid& k, float time, float u, float v, float aspect, float shift) {
    const float qx = u * aspect * k.scale, qy = v * k.scale;
    const float t = time * k.speed;
    const float margin = 0.25f * k.distortion;
    const float wobble = (kvFbm(qx, qy + t, 4, 3.0f) - 0.5f) * 2.0f * margin;
    const float coord = revealOrder(u, v, k.direction, aspect) + wobble + shift;
    const float edge = sweepEdge(k.progress, k.softness, margin);
    const float proximity = std::exp(-std::fabs(coord - edge) * 10.0f);
    const float flowX = kvFbm(qx * 1.7f + 5.2f, qy * 1.7f + t, 3, 9.0f) - 0.5f;
    const float flowY = kvFbm(qx * 1.7f + 1.3f, qy * 1.7f - t, 3, 21.0f) - 0.5f;
    const float strength = k.distortion * 0.08f * bell(k.progress) * proximity;
    return {sweep(coord, k.progress, k.softness, margin), flowX * strength, flowY * strength};
}

class LiquidWipe : public MixerReplayEnv {
protected:
    static constexpr int kPW = 96, kPH = 54;  // 16:9

    void SetUp() override {
        MixerEnv::SetUp();
        openAt("KelvaroFX_LiquidWipe", kPW, kPH);
    }

    void set(const Liquid& k) {
        inst->setParam("Direction", float(k.direction));
        inst->setParam("Distortion", k.distortion);
        inst->setParam("Scale", k.scale);
        inst->setParam("Softness", k.softness);
        inst->setParam("Speed", k.speed);
        inst->setParam(0u, k.progress);
    }
};

TEST_F(LiquidWipe, MatchesItsFlowingFrontAndRefraction) {
    setInputs(smoothPicture(kPW, kPH, 0), smoothPicture(kPW, kPH, 1));
    const struct {
        Liquid k;
        int advance;  // sixteenths of a second before the frame
    } cases[] = {
        {{0, 0.5f, 3.0f, 0.05f, 0.3f, 0.5f}, 0},  // the defaults, at the start
        {{1, 1.0f, 3.0f, 0.05f, 1.0f, 0.5f}, 8},  // full distortion, half-way
        {{2, 1.0f, 10.0f, 0.0f, 2.0f, 0.3f}, 12},  // fine noise, a hard front
        {{3, 0.7f, 0.5f, 0.5f, 1.5f, 0.7f}, 4},   // coarse noise, the widest front
        {{4, 1.0f, 5.0f, 0.1f, 2.0f, 0.4f}, 16},
        {{5, 0.3f, 2.0f, 0.02f, 0.5f, 0.6f}, 20},
        {{0, 0.0f, 3.0f, 0.05f, 2.0f, 0.5f}, 8},  // no distortion: a straight sweep
    };
    const float aspect = float(kPW) / kPH;
    for (const auto& c : cases) {
        const Liquid& k = c.k;
        advanceTime(c.advance);
        const float time = float(instanceTime);
        SCOPED_TRACE("direction " + std::to_string(k.direction) + " distortion " + std::to_string(k.distortion) +
                     " scale " + std::to_string(k.scale) + " softness " + std::to_string(k.softness) + " speed " +
                     std::to_string(k.speed) + " progress " + std::to_string(k.progress) + " time " +
                     std::to_string(time));
        set(k);
        const Bytes px = drawPicture();

        PixelCheck pixels;
        size_t refracted = 0;
        for (int y = 0; y < kPH; ++y) {
            for (int x = 0; x < kPW; ++x) {
                const float pu = u(x), pv = v(y);
                // The shader's noise and distances carry float rounding,
                // which a hard front turns into a step: every value within
                // +-2e-5 of the bent coordinate is accepted.
                RgbaRange expected;
                for (float shift : {-2e-5f, 0.0f, 2e-5f}) {
                    const LiquidPixel e = evaluate(k, time, pu, pv, aspect, shift);
                    const Rgba a = sampleLinear(bytesA, kPW, kPH, pu + e.dx, pv + e.dy);
                    const Rgba b = sampleLinear(bytesB, kPW, kPH, pu - e.dx, pv - e.dy);
                    const Rgba m = mixRgba(a, b, e.cover);
                    expected.add(m);
                    if (shift == 0.0f) {
                        const Rgba still = mixRgba(sampleLinear(bytesA, kPW, kPH, pu, pv),
                                                   sampleLinear(bytesB, kPW, kPH, pu, pv), e.cover);
                        bool moved = false;
                        for (int ch = 0; ch < 4; ++ch) moved |= std::fabs(m[ch] - still[ch]) > 3.0f;
                        refracted += moved;
                    }
                }
                // llvmpipe: filtering between texels in 8-bit fixed point is
                // off by up to 1 LSB, float-to-unorm rounding adds half of one.
                pixels.check(x, y, pixel(px, x, y), expected, 2.0f);
            }
        }
        EXPECT_EQ(pixels.bad, 0u) << pixels.first;
        // Refraction moves pixels by more than the tolerance, or the case
        // would not test it.
        if (k.distortion > 0.0f) {
            EXPECT_GT(refracted, 5u) << "the refraction is too weak to be seen in this case";
        } else {
            EXPECT_EQ(refracted, 0u);
        }
    }
}

// Flat inputs: the picture is the coverage alone. A little after the start,
// with the default wobble, B covers what lies near the side the direction
// names and A whatever lies beyond half the way.
TEST_F(LiquidWipe, EveryDirectionStartsOnTheSideItNames) {
    const std::array<std::uint8_t, 4> kA = {200, 40, 20, 255}, kB = {10, 90, 150, 200};
    setInputs(flatPicture(kPW, kPH, kA), flatPicture(kPW, kPH, kB));

    const float aspect = float(kPW) / kPH;
    const float reach = std::hypot(aspect, 1.0f) * 0.5f;  // centre to corner, in output heights
    auto fromCentre = [=](float pu, float pv) { return std::hypot((pu - 0.5f) * aspect, pv - 0.5f) / reach; };
    const struct {
        int direction;
        const char* name;
        std::function<float(float, float)> fromStart;  // 0 where B should appear first, y up
    } directions[] = {
        {0, "Left to Right", [](float pu, float) { return pu; }},
        {1, "Right to Left", [](float pu, float) { return 1.0f - pu; }},
        {2, "Bottom to Top", [](float, float pv) { return pv; }},
        {3, "Top to Bottom", [](float, float pv) { return 1.0f - pv; }},
        {4, "From Center", fromCentre},
        {5, "To Center", [=](float pu, float pv) { return 1.0f - fromCentre(pu, pv); }},
    };
    for (const auto& d : directions) {
        SCOPED_TRACE(d.name);
        // Margin 0.125 and a front at 0.2975 +- 0.05: B is certain below
        // 0.1225 from the start and A beyond 0.4725.
        set({d.direction, 0.5f, 3.0f, 0.05f, 0.3f, 0.35f});
        advanceTime(3);
        const Bytes px = drawPicture();
        size_t nearB = 0, farA = 0, wrong = 0;
        for (int y = 0; y < kPH; ++y) {
            for (int x = 0; x < kPW; ++x) {
                const float s = d.fromStart(u(x), v(y));
                if (s < 0.1f) {
                    ++nearB;
                    wrong += std::memcmp(pixel(px, x, y), kB.data(), 4) != 0;
                } else if (s > 0.5f) {
                    ++farA;
                    wrong += std::memcmp(pixel(px, x, y), kA.data(), 4) != 0;
                }
            }
        }
        EXPECT_GT(nearB, 20u);
        EXPECT_GT(farA, 20u);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(LiquidWipe, WithoutDistortionTheFrontIsStraightAndStill) {
    const std::array<std::uint8_t, 4> kA = {200, 40, 20, 255}, kB = {10, 90, 150, 200};
    setInputs(flatPicture(kPW, kPH, kA), flatPicture(kPW, kPH, kB));
    set({0, 0.0f, 3.0f, 0.05f, 2.0f, 0.5f});
    const Bytes early = drawPicture();
    advanceTime(24);
    const Bytes late = drawPicture();
    EXPECT_TRUE(kvtest::samePixels(late, early, kPW)) << "the front moved at a fixed progress";

    for (int y = 1; y < kPH; ++y) {
        EXPECT_EQ(std::memcmp(pixel(late, 0, y), pixel(late, 0, 0), size_t(kPW) * 4), 0) << "row " << y;
    }
    // The front stands at 0.5 with 0.05 of feather either side.
    for (int x = 0; x < kPW; ++x) {
        if (u(x) < 0.45f) {
            EXPECT_EQ(std::memcmp(pixel(late, x, 0), kB.data(), 4), 0) << "column " << x;
        } else if (u(x) > 0.55f) {
            EXPECT_EQ(std::memcmp(pixel(late, x, 0), kA.data(), 4), 0) << "column " << x;
        }
    }
}

TEST_F(LiquidWipe, TheWavyFrontFlowsUnlessSpeedIsZero) {
    const std::array<std::uint8_t, 4> kA = {200, 40, 20, 255}, kB = {10, 90, 150, 200};
    setInputs(flatPicture(kPW, kPH, kA), flatPicture(kPW, kPH, kB));
    for (float speed : {0.0f, 1.0f}) {
        SCOPED_TRACE("speed " + std::to_string(speed));
        set({0, 1.0f, 3.0f, 0.0f, speed, 0.5f});
        const Bytes before = drawPicture();
        advanceTime(16);
        const Bytes after = drawPicture();
        if (speed == 0.0f) {
            EXPECT_TRUE(kvtest::samePixels(after, before, kPW));
        } else {
            EXPECT_FALSE(kvtest::samePixels(after, before, kPW));
        }

        // A hard front bent by up to 0.25 of the width: where each row
        // turns from B to A differs by several pixels between rows.
        int leftmost = kPW, rightmost = -1;
        for (int y = 0; y < kPH; ++y) {
            int x = 0;
            while (x < kPW && std::memcmp(pixel(after, x, y), kB.data(), 4) == 0) ++x;
            leftmost = std::min(leftmost, x);
            rightmost = std::max(rightmost, x);
        }
        EXPECT_GE(rightmost - leftmost, 4);
    }
}

}  // namespace
