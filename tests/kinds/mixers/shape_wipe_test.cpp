// The shape wipe against its cell and shape formulas, the side each
// direction starts on, and which way the shapes turn.
#include "MixerTestSupport.h"
#include "ReplayMaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

using kvtest::Bytes;
using namespace kvtest::mixers;

constexpr std::array<std::uint8_t, 4> kA = {200, 40, 20, 255};
constexpr std::array<std::uint8_t, 4> kB = {10, 90, 150, 200};

struct Wipe {
    int shape = 0;
    float density = 8, spread = 1, rotation = 0, softness = 0.02f;
    int direction = 0, seed = 1;
    float progress = 0.5f;
};

std::string describe(const Wipe& w) {
    return "shape " + std::to_string(w.shape) + " density " + std::to_string(w.density) + " direction " +
           std::to_string(w.direction) + " spread " + std::to_string(w.spread) + " rotation " +
           std::to_string(w.rotation) + " softness " + std::to_string(w.softness) + " seed " +
           std::to_string(w.seed) + " progress " + std::to_string(w.progress);
}

// How much of B a pixel centre shows, evaluated on the processor as the
// plug-in defines it; lo..hi spans the float rounding of the shader, which
// a narrow edge turns into a visible step.
struct Cover {
    double lo, hi;
};

double gauge(double qx, double qy, int shape) {
    switch (shape) {
    case 1: return std::max(std::abs(qx), std::abs(qy));
    case 2: return std::abs(qx) + std::abs(qy);
    case 3: return std::max({-qy, 0.8660254 * qx + 0.5 * qy, -0.8660254 * qx + 0.5 * qy});
    case 4: return std::max(std::abs(qy), 0.8660254 * std::abs(qx) + 0.5 * std::abs(qy));
    default: return std::hypot(qx, qy);
    }
}

Cover expectedCover(const Wipe& w, int x, int y, int width, int height) {
    const double aspect = double(width) / height;
    const double u = (x + 0.5) / width, v = (y + 0.5) / height;
    const double density = std::max<double>(w.density, 1.0);
    const double gx = u * aspect * density, gy = v * density;
    const double cx = std::floor(gx), cy = std::floor(gy);
    const double fx = gx - cx - 0.5, fy = gy - cy - 0.5;
    // The point turned counter-clockwise, so the shapes turn clockwise.
    const double a = w.rotation * 3.14159265358979 / 180.0;
    const double qx = std::cos(a) * fx - std::sin(a) * fy, qy = std::sin(a) * fx + std::cos(a) * fy;
    const double cu = std::clamp((cx + 0.5) / density / aspect, 0.0, 1.0);
    const double cv = std::clamp((cy + 0.5) / density, 0.0, 1.0);
    const double order = w.direction == 6 ? kvtest::kvRandom3({float(cx), float(cy), float(w.seed)}).x
                                          : revealOrder(cu, cv, w.direction, aspect);
    const double spread = std::max<double>(w.spread, 0.0);
    const double soft = std::max(w.softness * 0.5, 1.5 * density / height);
    const double coverRadius = w.shape == 2 ? 1.0002 : 0.7072;
    const double g = gauge(qx, qy, w.shape);
    auto cover = [&](double local, double gg) {
        local = std::clamp(local, 0.0, 1.0);
        const double radius = -soft + (coverRadius + 2.0 * soft) * local;
        return 1.0 - kvtest::smoothstep(float(radius - soft), float(radius + soft), float(gg));
    };
    const double local = w.progress * (1.0 + spread) - spread * order;
    // Cover falls with the gauge and rises with the cell's own progress.
    const double e = 2e-5;
    return {cover(local - e, g + e), cover(local + e, g - e)};
}

class ShapeWipe : public MixerPictureEnv {
protected:
    void SetUp() override {
        MixerEnv::SetUp();
        openSized("KelvaroFX_ShapeWipe", kOutW, kOutH);
        setPictures(flatPicture(kOutW, kOutH, kA), kOutW, kOutH, flatPicture(kOutW, kOutH, kB), kOutW, kOutH);
    }

    Bytes drawWipe(const Wipe& w) {
        inst->setParam("Shape", float(w.shape));
        inst->setParam("Density", w.density);
        inst->setParam("Direction", float(w.direction));
        inst->setParam("Spread", w.spread);
        inst->setParam("Rotation", w.rotation);
        inst->setParam("Softness", w.softness);
        inst->setParam("Seed", float(w.seed));
        inst->setParam(0u, w.progress);
        return drawPictures();
    }

    // B's share of a pixel, from its blue channel.
    double shareOfB(const Bytes& px, int x, int y) const {
        return (pixel(px, x, y)[2] - double(kA[2])) / (double(kB[2]) - kA[2]);
    }

    // 2:1, and cell edges never pass through a pixel centre at the
    // densities used here.
    static constexpr int kOutW = 96, kOutH = 48;
};

TEST_F(ShapeWipe, MatchesTheCellAndShapeFormulas) {
    const Wipe cases[] = {
        {0, 4, 1, 0, 0.02f, 0, 1, 0.4f},    // circles, left to right
        {1, 5, 0.5f, 30, 0.1f, 3, 1, 0.5f}, // squares turned, top to bottom
        {2, 3, 2, 0, 0.3f, 4, 1, 0.6f},     // diamonds from the centre
        {2, 8, 1, 0, 0.02f, 0, 1, 0.9f},    // nearly full diamonds reach the corners
        {3, 4, 0, 90, 0, 2, 1, 0.45f},      // triangles, one stage for all, hard edge
        {4, 6, 1, 15, 0.05f, 5, 1, 0.55f},  // hexagons towards the centre
        {0, 8, 3, 0, 0.02f, 6, 7, 0.5f},    // seeded order, every cell its own quarter
        {3, 4, 1, 200, 0.2f, 6, 999, 0.3f},
        {1, 1, 1, 45, 0.5f, 1, 1, 0.7f},    // one cell across the height
    };
    for (const Wipe& w : cases) {
        SCOPED_TRACE(describe(w));
        const Bytes px = drawWipe(w);
        size_t bad = 0;
        std::string first;
        for (int y = 0; y < kOutH; ++y) {
            for (int x = 0; x < kOutW; ++x) {
                const Cover c = expectedCover(w, x, y, kOutW, kOutH);
                for (int ch = 0; ch < 4; ++ch) {
                    const double e1 = kA[ch] + (kB[ch] - kA[ch]) * c.lo, e2 = kA[ch] + (kB[ch] - kA[ch]) * c.hi;
                    const double value = pixel(px, x, y)[ch];
                    // llvmpipe: 1 LSB from float-to-unorm rounding.
                    if (value < std::min(e1, e2) - 1.0 || value > std::max(e1, e2) + 1.0) {
                        if (bad++ == 0) {
                            first = "(" + std::to_string(x) + "," + std::to_string(y) + ") channel " +
                                    std::to_string(ch) + ": " + std::to_string(int(value)) + " expected " +
                                    std::to_string(e1) + ".." + std::to_string(e2);
                        }
                    }
                }
            }
        }
        EXPECT_EQ(bad, 0u) << first;
    }
}

// Early in the transition the cells on the side the direction names hold B
// at their centres, the cells on the far side none at all (y up: "Top to
// Bottom" starts at the top row of cells).
TEST_F(ShapeWipe, EachDirectionStartsOnTheSideItNames) {
    // Density 4 on 96x48: cells of 12 pixels, 8 across and 4 up. A cell's
    // centre pixel is (12 i + 6, 12 j + 6).
    const struct {
        int direction;
        const char* name;
        int firstCell[2], lastCell[2];
    } cases[] = {
        {0, "Left to Right", {0, 1}, {7, 1}}, {1, "Right to Left", {7, 2}, {0, 2}},
        {2, "Bottom to Top", {3, 0}, {3, 3}}, {3, "Top to Bottom", {4, 3}, {4, 0}},
        {4, "From Center", {3, 2}, {0, 0}},   {5, "To Center", {7, 3}, {4, 1}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const Bytes px = drawWipe({0, 4, 1, 0, 0, k.direction, 1, 0.3f});
        EXPECT_GT(shareOfB(px, 12 * k.firstCell[0] + 6, 12 * k.firstCell[1] + 6), 0.99);
        for (int y = 12 * k.lastCell[1]; y < 12 * k.lastCell[1] + 12; ++y) {
            for (int x = 12 * k.lastCell[0]; x < 12 * k.lastCell[0] + 12; ++x) {
                ASSERT_EQ(shareOfB(px, x, y), 0.0) << "at (" << x << "," << y << ")";
            }
        }
    }
}

// One cell filling a square output, its triangle a fifth of the cell in
// inradius: the apex lies twice as far from the centre as the flat edge.
// Apex up at rotation 0; "Rotation" turns it clockwise (y up).
TEST_F(ShapeWipe, TrianglesPointUpAndTurnClockwise) {
    constexpr int kSide = 64;
    openSized("KelvaroFX_ShapeWipe", kSide, kSide);
    setPictures(flatPicture(kSide, kSide, kA), kSide, kSide, flatPicture(kSide, kSide, kB), kSide, kSide);

    // local = progress with Spread 0; the radius is mix(-soft, 0.7072 + soft,
    // local) with soft 1.5 pixels in cell units: 0.2 at 0.2963.
    const struct {
        float rotation;
        int apex[2];  // unit step from the centre towards the apex
    } cases[] = {{0, {0, 1}}, {90, {1, 0}}, {180, {0, -1}}, {270, {-1, 0}}};
    for (const auto& k : cases) {
        SCOPED_TRACE("rotation " + std::to_string(k.rotation));
        const Bytes px = drawWipe({3, 1, 0, k.rotation, 0, 0, 1, 0.2963f});
        // How far B reaches from the centre along a direction, in pixels.
        auto reach = [&](int dx, int dy) {
            int n = 0;
            while (n < kSide / 2 && shareOfB(px, kSide / 2 + dx * n, kSide / 2 + dy * n) > 0.5) ++n;
            return n;
        };
        const int towards = reach(k.apex[0], k.apex[1]), away = reach(-k.apex[0], -k.apex[1]);
        // 0.2 x 64 = 12.8 pixels to the edge, 25.6 to the apex. The centre
        // lies between pixels: a count may take one more, and half a pixel
        // off the axis the narrow apex ends a pixel early.
        EXPECT_NEAR(away, 13.5, 1);
        EXPECT_NEAR(towards, 25.6, 1.5);
        // Across the axis the triangle is narrower than it is long.
        EXPECT_LT(reach(k.apex[1], k.apex[0]) + reach(-k.apex[1], -k.apex[0]), towards + away);
    }
}

// "Rotation" is cyclic: a modulated angle wraps around 0..360 instead of
// stopping at 360. A square LFO starts at 1 and at its slowest stays there
// for 50 s, so slot 1 adds 0.25 x 360 = 90 degrees.
TEST_F(ShapeWipe, RotationWrapsAroundUnderModulation) {
    const Wipe w{3, 4, 0, 350, 0.05f, 0, 1, 0.4f};
    Wipe wrapped = w, stopped = w;
    wrapped.rotation = 80;
    stopped.rotation = 360;
    const Bytes expected = drawWipe(wrapped);
    ASSERT_FALSE(kvtest::samePixels(drawWipe(stopped), expected, kOutW)) << "the case cannot tell the two apart";

    inst->setParam("Mod 1 Source", 7.0f);  // LFO
    inst->setParam("Mod 1 Target", 0.0f);  // Rotation
    inst->setParam("Mod 1 Depth", 0.25f);
    inst->setParam("LFO Shape", 3.0f);  // Square
    inst->setParam("LFO Rate", 0.01f);
    inst->setParam("Modulation", 1.0f);
    EXPECT_TRUE(kvtest::samePixels(drawWipe(w), expected, kOutW));
}

}  // namespace
