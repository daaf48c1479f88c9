// The shape wipe against its cell and shape formulas, the side each
// direction starts on, and which way the shapes turn. "Rotation" wrapping
// under modulation is a row of tests/kinds/cyclic_angles_test.cpp.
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

class ShapeWipe : public MixerReplayEnv {
protected:
    void SetUp() override {
        MixerEnv::SetUp();
        openAt("KelvaroFX_ShapeWipe", kOutW, kOutH);
        setInputs(flatPicture(kOutW, kOutH, kA), flatPicture(kOutW, kOutH, kB));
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

    // Every pixel against the model: A and B sampled at the pixel itself,
    // mixed by B's cover.
    void expectMatchesTheModel(const Wipe& w, const Bytes& px) const {
        PixelCheck pixels;
        for (int y = 0; y < outH; ++y) {
            for (int x = 0; x < outW; ++x) {
                const Cover c = expectedCover(w, x, y, outW, outH);
                const Rgba a = sampleLinear(bytesA, outW, outH, u(x), v(y));
                const Rgba b = sampleLinear(bytesB, outW, outH, u(x), v(y));
                RgbaRange range;
                range.add(mixRgba(a, b, float(c.lo)));
                range.add(mixRgba(a, b, float(c.hi)));
                // llvmpipe: 1 LSB from float-to-unorm rounding.
                pixels.check(x, y, pixel(px, x, y), range, 1.0f);
            }
        }
        EXPECT_EQ(pixels.bad, 0u) << pixels.first;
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
        expectMatchesTheModel(w, drawWipe(w));
    }
}

// Mid-transition over unlike pictures, on an output whose last column of
// cells is cut off: each input is sampled at the pixel itself, and the cut
// column's centre, beyond the right edge, is held at 1 for its place in the
// reveal. Density 2 on 100 x 48: cells of 24 pixels, the fifth column 4
// pixels wide with its centre at 108 pixels; density 3: 16 pixels, the
// seventh column 4 wide, its centre at 104.
TEST_F(ShapeWipe, MixesUnlikePicturesUpToACutOffColumn) {
    constexpr int kCutW = 100;
    openAt("KelvaroFX_ShapeWipe", kCutW, kOutH);
    setInputs(smoothPicture(kCutW, kOutH, 0), smoothPicture(kCutW, kOutH, 1));
    const Wipe cases[] = {
        {0, 2, 1, 0, 0.02f, 0, 1, 0.8f},   // circles, left to right: the cut column last, mid-growth
        {1, 3, 2, 30, 0.1f, 1, 1, 0.3f},   // squares turned, right to left: the cut column first
        {4, 2, 1, 15, 0.05f, 4, 1, 0.5f},  // hexagons from the centre
    };
    for (const Wipe& w : cases) {
        SCOPED_TRACE(describe(w));
        expectMatchesTheModel(w, drawWipe(w));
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
    openAt("KelvaroFX_ShapeWipe", kSide, kSide);
    setInputs(flatPicture(kSide, kSide, kA), flatPicture(kSide, kSide, kB));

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

}  // namespace
