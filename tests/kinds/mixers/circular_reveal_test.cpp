// The circular reveal against its coverage formula, in both directions.
#include "MixerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using kvhost::Framebuffer;
using kvhost::Texture;
using kvtest::Bytes;
using kvtest::toBytes;
using namespace kvtest::mixers;

// What the circle covers (B for "Open", A for "Close") at a distance from
// the centre, evaluated on the processor as the plug-in defines it.
struct Circle {
    double reach, soft, radius;

    Circle(double cx, double cy, double softness, double progress, double aspect) {
        reach = 0.0;
        for (double kx : {0.0, 1.0}) {
            for (double ky : {0.0, 1.0}) reach = std::max(reach, std::hypot((kx - cx) * aspect, ky - cy));
        }
        soft = std::max(softness, 1e-4);
        radius = -soft + (reach + 2.0 * soft) * progress;
    }

    double coverage(double dist) const {
        const double t = std::clamp((dist - (radius - soft)) / (2.0 * soft), 0.0, 1.0);
        return 1.0 - t * t * (3.0 - 2.0 * t);
    }
};

class CircularReveal : public MixerInstanceEnv {
protected:
    static constexpr int kWideW = 96, kWideH = 48;  // aspect 2: a circle must stay round in pixels
    // Flat premultiplied inputs, so the expected pixel is a pure function of
    // the coverage.
    static constexpr std::uint8_t kA[4] = {200, 40, 20, 255};
    static constexpr std::uint8_t kB[4] = {10, 90, 150, 200};

    void SetUp() override {
        MixerEnv::SetUp();
        Bytes a(kWideW * kWideH * 4), b(kWideW * kWideH * 4);
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] = kA[i % 4];
            b[i] = kB[i % 4];
        }
        flatA = kvtest::paddedInput(a, kWideW, kWideH, 128, 64, kSentinel);
        flatB = kvtest::paddedInput(b, kWideW, kWideH, 0, 0, kSentinel);
        ASSERT_TRUE(flatA.valid() && flatB.valid());
        wide = kvtest::makeFramebuffer(kWideW, kWideH);
        ASSERT_TRUE(wide.valid());
        open(kvtest::loadPlugin("KelvaroFX_CircularReveal"), kWideW, kWideH);
    }

    Bytes drawWide() {
        kvtest::poison(wide, kPoison);
        const FFGLTextureStruct a = flatA.record(), b = flatB.record();
        EXPECT_EQ(inst->process({&a, &b}, wide.fbo()), FF_SUCCESS);
        return toBytes(wide.readRGBA());
    }

    // The pixel at (x, y) as bytes.
    static const std::uint8_t* at(const Bytes& px, int x, int y) { return &px[(size_t(y) * kWideW + x) * 4]; }

    Texture flatA, flatB;
    Framebuffer wide;
};

TEST_F(CircularReveal, MatchesTheCoverageFormulaInBothDirections) {
    const struct {
        int direction;
        float progress, cx, cy, softness;
    } cases[] = {
        {0, 0.5f, 0.5f, 0.5f, 0.05f}, {1, 0.5f, 0.5f, 0.5f, 0.05f},  // default centre and feather
        {0, 0.3f, 0.0f, 0.0f, 0.0f},  {1, 0.3f, 0.0f, 0.0f, 0.0f},   // corner centre, hard edge
        {0, 0.6f, 1.0f, 0.3f, 0.5f},  {1, 0.6f, 1.0f, 0.3f, 0.5f},   // one output height of feather
        {0, 0.8f, 0.2f, 0.9f, 0.2f},  {1, 0.15f, 0.7f, 0.1f, 0.1f},
    };
    const double aspect = double(kWideW) / kWideH;
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.direction ? "Close" : "Open") + " progress " + std::to_string(k.progress) +
                     " centre " + std::to_string(k.cx) + "," + std::to_string(k.cy) + " softness " +
                     std::to_string(k.softness));
        inst->setParam("Direction", float(k.direction));
        inst->setParam("Center X", k.cx);
        inst->setParam("Center Y", k.cy);
        inst->setParam("Softness", k.softness);
        inst->setParam(0u, k.progress);
        const Bytes px = drawWide();

        const Circle circle(k.cx, k.cy, k.softness, k.direction == 0 ? k.progress : 1.0 - k.progress, aspect);
        size_t bad = 0;
        std::string first;
        for (int y = 0; y < kWideH; ++y) {
            for (int x = 0; x < kWideW; ++x) {
                const double dist = std::hypot(((x + 0.5) / kWideW - k.cx) * aspect, (y + 0.5) / kWideH - k.cy);
                // Shader distances carry float rounding, which a hard edge
                // turns into a visible step: the expected value is the range
                // over +-2e-5 output heights around the exact distance.
                const double covNear = circle.coverage(dist - 2e-5), covFar = circle.coverage(dist + 2e-5);
                for (int ch = 0; ch < 4; ++ch) {
                    // Open: mix(A, B, coverage); Close: mix(B, A, coverage).
                    const double from = k.direction == 0 ? kA[ch] : kB[ch];
                    const double to = k.direction == 0 ? kB[ch] : kA[ch];
                    const double e1 = from + (to - from) * covNear, e2 = from + (to - from) * covFar;
                    const double v = at(px, x, y)[ch];
                    // llvmpipe: 1 LSB from float-to-unorm rounding.
                    if (v < std::min(e1, e2) - 1.0 || v > std::max(e1, e2) + 1.0) {
                        if (bad++ == 0) {
                            first = "(" + std::to_string(x) + "," + std::to_string(y) + ") channel " +
                                    std::to_string(ch) + ": " + std::to_string(int(v)) + " expected " +
                                    std::to_string(e1) + ".." + std::to_string(e2);
                        }
                    }
                }
            }
        }
        EXPECT_EQ(bad, 0u) << first;
    }
}

TEST_F(CircularReveal, OpenGrowsBFromTheCentreAndCloseShrinksAIntoIt) {
    inst->setParam(0u, 0.5f);
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction ? "Close" : "Open");
        inst->setParam("Direction", float(direction));
        const Bytes px = drawWide();
        const std::uint8_t* inside = direction == 0 ? kB : kA;
        const std::uint8_t* outside = direction == 0 ? kA : kB;
        const int centre[][2] = {{kWideW / 2 - 1, kWideH / 2 - 1}, {kWideW / 2, kWideH / 2}};
        const int corners[][2] = {{0, 0}, {kWideW - 1, 0}, {0, kWideH - 1}, {kWideW - 1, kWideH - 1}};
        for (const auto& p : centre) EXPECT_EQ(std::memcmp(at(px, p[0], p[1]), inside, 4), 0);
        for (const auto& p : corners) EXPECT_EQ(std::memcmp(at(px, p[0], p[1]), outside, 4), 0);
        // The corners lie sqrt(1 + 0.25) = sqrt(5)/2 output heights from the
        // centre at aspect 2; half-way the edge stands at half of that,
        // about 26.8 pixels, with 2.4 pixels of feather on either side.
        const int edgeOffset = int(std::sqrt(5.0) / 4.0 * kWideH);
        EXPECT_EQ(std::memcmp(at(px, kWideW / 2 + edgeOffset - 4, kWideH / 2), inside, 4), 0);
        EXPECT_EQ(std::memcmp(at(px, kWideW / 2 + edgeOffset + 4, kWideH / 2), outside, 4), 0);
    }
}

}  // namespace
