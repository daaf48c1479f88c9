// The zoom through: a plain cross-fade without zoom and twist; the scale and
// turn of each picture at the stated examples; every pixel against the
// zoom, twist, mirror and blur formulas, read off pictures that encode
// their own coordinates. "Twist" stopping at a full turn under modulation is
// a row of tests/kinds/cyclic_angles_test.cpp.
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
using kvtest::samePixels;
using namespace kvtest::mixers;

// --- zero zoom and twist ---

class ZoomThroughFade : public MixerInstanceEnv {
protected:
    void SetUp() override {
        MixerEnv::SetUp();
        open(kvtest::loadPlugin("KelvaroFX_ZoomThrough"), kW, kH);
    }
};

// Neither picture moves, so no blur either, wherever the focal point is:
// mix(A, B, smoothstep(0.5 - w, 0.5 + w, progress)), w half the
// "Crossfade".
TEST_F(ZoomThroughFade, ZeroZoomAndTwistIsAPlainCrossfade) {
    const struct {
        int mode;
        float crossfade, blur, focalX, focalY;
    } cases[] = {
        {0, 0.4f, 0.5f, 0.5f, 0.5f}, {1, 1.0f, 1.0f, 0.1f, 0.9f}, {0, 0.05f, 1.0f, 0.0f, 0.0f},
        {1, 0.2f, 0.0f, 1.0f, 0.3f},
    };
    inst->setParam("Zoom", 0.0f);
    inst->setParam("Twist", 0.0f);
    for (const auto& k : cases) {
        inst->setParam("Mode", float(k.mode));
        inst->setParam("Crossfade", k.crossfade);
        inst->setParam("Motion Blur", k.blur);
        inst->setParam("Focal X", k.focalX);
        inst->setParam("Focal Y", k.focalY);
        for (float p : {0.1f, 0.3f, 0.45f, 0.49f, 0.5f, 0.52f, 0.6f, 0.7f, 0.9f}) {
            SCOPED_TRACE("mode " + std::to_string(k.mode) + " crossfade " + std::to_string(k.crossfade) +
                         " focal " + std::to_string(k.focalX) + "," + std::to_string(k.focalY) + " progress " +
                         std::to_string(p));
            inst->setParam(0u, p);
            const float w = k.crossfade * 0.5f;
            const float fade = kvtest::smoothstep(0.5f - w, 0.5f + w, p);
            Bytes expected(pixelsA.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                expected[i] = std::uint8_t(std::lround(kvtest::mixf(pixelsA[i], pixelsB[i], fade)));
            }
            // llvmpipe: 1 LSB from float-to-unorm rounding.
            EXPECT_TRUE(samePixels(draw(*inst), expected, kW, 1));
        }
    }
}

// --- pictures that show which of their points a pixel samples ---

// 256 x 256, red the column and green the row of the texel, so linear
// filtering returns the sampled coordinate itself; blue tells the inputs
// apart.
Bytes coordinatePicture(std::uint8_t blue) {
    Bytes px(256 * 256 * 4);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            std::uint8_t* p = &px[(size_t(y) * 256 + x) * 4];
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            p[2] = blue;
            p[3] = 255;
        }
    }
    return px;
}

class ZoomThrough : public MixerPictureEnv {
protected:
    void SetUp() override {
        MixerEnv::SetUp();
        openSized("KelvaroFX_ZoomThrough", kOutW, kOutH);
        setPictures(coordinatePicture(0), 256, 256, coordinatePicture(255), 256, 256);
    }

    struct Zoom {
        int mode;
        float zoom, twist, focalX, focalY, blur, progress;
    };

    void set(const Zoom& z) {
        inst->setParam("Mode", float(z.mode));
        inst->setParam("Zoom", z.zoom);
        inst->setParam("Twist", z.twist);
        inst->setParam("Focal X", z.focalX);
        inst->setParam("Focal Y", z.focalY);
        inst->setParam("Motion Blur", z.blur);
        // Only A below 0.475 and only B above 0.525.
        inst->setParam("Crossfade", 0.05f);
        inst->setParam(0u, z.progress);
    }

    static constexpr int kOutW = 160, kOutH = 90;
};

// Offsets in output pixels from the focal point, on a square output where
// an output pixel spans two texels: the pixel at offset (dx, dy) shows the
// picture's point at (sx, sy).
TEST_F(ZoomThrough, ScalesAndTurnsAsStated) {
    constexpr int kSide = 128;
    openSized("KelvaroFX_ZoomThrough", kSide, kSide);
    setPictures(coordinatePicture(0), 256, 256, coordinatePicture(255), 256, 256);

    const struct {
        const char* what;
        Zoom z;
        double dx, dy, sx, sy;
    } cases[] = {
        // a quarter turn clockwise: what lay above the focal point shows to its right
        {"Twist 360 at a quarter: A turned 90 clockwise", {0, 0, 360, 0.5f, 0.5f, 0, 0.25f}, 20.5, 0.5, -0.5, 20.5},
        {"Zoom In 8 at a quarter: A magnified 1.732", {0, 8, 0, 0.5f, 0.5f, 0, 0.25f}, 40.5, -10.5, 23.383, -6.062},
        {"the same about another focal point", {0, 8, 0, 0.25f, 0.75f, 0, 0.25f}, 20.5, -30.5, 11.836, -17.609},
        {"Zoom Out 8 at a quarter: A at 1 / 1.732", {1, 8, 0, 0.5f, 0.5f, 0, 0.25f}, 20.5, 10.5, 35.507, 18.187},
        {"Zoom In 8 at three quarters: B at 0.577", {0, 8, 0, 0.5f, 0.5f, 0, 0.75f}, 10.5, 0.5, 18.187, 0.866},
        // B arrives turned counter-clockwise and turns back clockwise
        {"Twist 90 at three quarters: B 22.5 counter-clockwise", {0, 0, 90, 0.5f, 0.5f, 0, 0.75f}, 20.5, 0.5,
         19.131, -7.383},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        set(k.z);
        const Bytes px = drawPictures();
        const double fx = k.z.focalX * kSide, fy = k.z.focalY * kSide;
        const std::uint8_t* p = pixel(px, int(fx + k.dx - 0.5), int(fy + k.dy - 0.5));
        // Texel coordinates of the sampled point: two per output pixel.
        // llvmpipe: 1 LSB from rounding, and half a pixel is 1 LSB.
        EXPECT_NEAR(p[0], 2.0 * (fx + k.sx) - 0.5, 1.5);
        EXPECT_NEAR(p[1], 2.0 * (fy + k.sy) - 0.5, 1.5);
        EXPECT_EQ(p[2], k.z.progress < 0.5f ? 0 : 255) << "the wrong input";
    }
}

// The point of a picture that a pixel shows, as texel coordinates 0..255,
// averaged over the blur's taps; evaluated on the processor as the plug-in
// defines it.
std::array<double, 2> expectedTexel(int mode, float zoom, float twist, float focalX, float focalY, float blur,
                                    float p, bool inputB, double u, double v, double aspect) {
    const double range = std::log(1.0 + std::max(zoom, 0.0f));
    const double heading = mode == 0 ? 1.0 : -1.0;
    const double turn = twist * 3.14159265358979 / 180.0;
    const double logScale = inputB ? -heading * range * (1.0 - p) : heading * range * p;
    const double angle = inputB ? -turn * (1.0 - p) : turn * p;
    const double blurSpan = heading * std::clamp(blur, 0.0f, 1.0f) * range * 0.3 * 4.0 * p * (1.0 - p);
    const int taps = std::abs(blurSpan) < 1e-6 ? 1 : 8;
    const auto mirror = [](double c) { return 1.0 - std::abs(c - 2.0 * std::floor(c / 2.0) - 1.0); };
    const auto texel = [](double c) { return std::clamp(c, 0.5 / 256, 1.0 - 0.5 / 256) * 256.0 - 0.5; };
    std::array<double, 2> sum = {0.0, 0.0};
    for (int i = 0; i < taps; ++i) {
        const double s = std::exp(logScale - (taps == 1 ? 0.0 : blurSpan * i / 7.0));
        const double ox = (u - focalX) * aspect, oy = v - focalY;
        // Counter-clockwise on the sampled point: the picture turns clockwise.
        const double qx = (std::cos(angle) * ox - std::sin(angle) * oy) / s;
        const double qy = (std::sin(angle) * ox + std::cos(angle) * oy) / s;
        sum[0] += texel(mirror(focalX + qx / aspect));
        sum[1] += texel(mirror(focalY + qy));
    }
    return {sum[0] / taps, sum[1] / taps};
}

TEST_F(ZoomThrough, MatchesTheZoomTwistMirrorAndBlurFormulas) {
    const Zoom cases[] = {
        {0, 8, 0, 0.5f, 0.5f, 0, 0.25f},      // A magnified
        {0, 8, 0, 0.5f, 0.5f, 0, 0.75f},      // B small, amid its mirrored copies
        {1, 3, 90, 0.3f, 0.7f, 0, 0.2f},      // A shrinking and turning
        {0, 2, -360, 0, 0, 0, 0.4f},          // about the bottom-left corner
        {1, 8, 45, 1, 0.2f, 0, 0.9f},         // B large, nearly home
        {0, 3, 90, 0.5f, 0.5f, 1, 0.3f},      // blurred, trailing behind a growing A
        {1, 3, 90, 0.6f, 0.4f, 1, 0.7f},      // blurred, trailing behind a shrinking B
        {1, 8, -200, 0.2f, 0.8f, 0.5f, 0.45f},
    };
    const double aspect = double(kOutW) / kOutH;
    for (const Zoom& z : cases) {
        SCOPED_TRACE("mode " + std::to_string(z.mode) + " zoom " + std::to_string(z.zoom) + " twist " +
                     std::to_string(z.twist) + " focal " + std::to_string(z.focalX) + "," +
                     std::to_string(z.focalY) + " blur " + std::to_string(z.blur) + " progress " +
                     std::to_string(z.progress));
        set(z);
        const Bytes px = drawPictures();
        const bool showsB = z.progress > 0.5f;
        size_t bad = 0;
        std::string first;
        for (int y = 0; y < kOutH; ++y) {
            for (int x = 0; x < kOutW; ++x) {
                const auto e = expectedTexel(z.mode, z.zoom, z.twist, z.focalX, z.focalY, z.blur, z.progress, showsB,
                                             (x + 0.5) / kOutW, (y + 0.5) / kOutH, aspect);
                const std::uint8_t* p = pixel(px, x, y);
                // llvmpipe: 1 LSB from float-to-unorm rounding, and a little
                // more from filtering weights of limited precision.
                const bool ok = std::abs(p[0] - e[0]) <= 1.5 && std::abs(p[1] - e[1]) <= 1.5 &&
                                p[2] == (showsB ? 255 : 0);
                if (!ok && bad++ == 0) {
                    first = "(" + std::to_string(x) + "," + std::to_string(y) + "): " + std::to_string(p[0]) + "," +
                            std::to_string(p[1]) + "," + std::to_string(p[2]) + " expected " + std::to_string(e[0]) +
                            "," + std::to_string(e[1]);
                }
            }
        }
        EXPECT_EQ(bad, 0u) << first;
    }
}

}  // namespace
