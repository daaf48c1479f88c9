// The kaleidoscope's pictures: two rotational segments that keep the top and
// turn the bottom, folds against the formula, the mirrored mode's symmetry
// about the centre line, and the spin against the rotation it adds to.
#include "EffectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kvtest::Bytes;
using kvtest::samePixels;
using namespace kvtest::effects;

struct Fold {
    int segments = 6;
    float rotation = 0.0f;  // degrees
    float zoom = 1.0f;
    float cx = 0.5f, cy = 0.5f;
    int symmetry = 0;  // 0 mirrored, 1 rotational
    float blend = 1.0f;

    Settings settings() const {
        return {{"Segments", float(segments)}, {"Rotation", rotation}, {"Zoom", zoom}, {"Center X", cx},
                {"Center Y", cy}, {"Symmetry", float(symmetry)}, {"Blend", blend}};
    }
};

// The fold on the processor. *nearSeam tells where a rotational fold lies
// within rounding of a segment border, where either side may be sampled.
Bytes expected(const Bytes& px, const Fold& f, std::vector<bool>* nearSeam) {
    const float aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
    const float angle = f.rotation * 0.017453292f;
    const float segment = 6.28318530717959f / static_cast<float>(f.segments);
    Bytes out(px.size());
    nearSeam->assign(static_cast<size_t>(kWidth) * kHeight, false);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float u = (x + 0.5f) / kWidth, v = (y + 0.5f) / kHeight;
            const float dx = (u - f.cx) * aspect, dy = v - f.cy;
            const float radius = std::sqrt(dx * dx + dy * dy) / f.zoom;
            float a = glslMod(radius > 0.0f ? std::atan2(dy, dx) : 0.0f, segment);
            if (f.symmetry == 1) {
                (*nearSeam)[static_cast<size_t>(y) * kWidth + x] = std::min(a, segment - a) * radius < 1e-4f;
            } else {
                a = std::fabs(a - 0.5f * segment);
            }
            a += angle;
            const float sx = f.cx + std::cos(a) * radius / aspect, sy = f.cy + std::sin(a) * radius;
            const auto folded = sampleInput(px, mirrorRepeat(sx), mirrorRepeat(sy));
            const auto plain = sampleInput(px, u, v);
            for (int ch = 0; ch < 4; ++ch) {
                const float c = plain[ch] * (1.0f - f.blend) + folded[ch] * f.blend;
                out[(static_cast<size_t>(y) * kWidth + x) * 4 + ch] = static_cast<uint8_t>(std::lround(c * 255.0f));
            }
        }
    }
    return out;
}

class KaleidoscopeEffect : public EffectPictureTest {
protected:
    KaleidoscopeEffect() : EffectPictureTest("KelvaroFX_Kaleidoscope", rampPicture()) {}

    const uint8_t* at(const Bytes& f, int x, int y) const { return &f[(static_cast<size_t>(y) * kWidth + x) * 4]; }

    // The largest channel difference between pixel (x, y) of a and pixel
    // (bx, by) of b.
    static int delta(const uint8_t* a, const uint8_t* b) {
        int worst = 0;
        for (int ch = 0; ch < 4; ++ch) worst = std::max(worst, std::abs(int(a[ch]) - int(b[ch])));
        return worst;
    }
};

// Two rotational segments of 180 degrees: the half above the centre line is
// the source wedge itself, the half below shows it turned about the centre.
TEST_F(KaleidoscopeEffect, TwoRotationalSegmentsKeepTheTopAndTurnTheBottom) {
    Fold f;
    f.segments = 2;
    f.symmetry = 1;
    const Bytes out = render(f.settings());
    ASSERT_EQ(out.size(), picture.size());
    int worst = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Rows count from the bottom: the top half is y >= kHeight / 2.
            const bool top = y >= kHeight / 2;
            const int sx = top ? x : kWidth - 1 - x, sy = top ? y : kHeight - 1 - y;
            worst = std::max(worst, delta(at(out, x, y), at(picture, sx, sy)));
        }
    }
    // llvmpipe: the folded position equals the pixel centre up to float
    // rounding, which may tip an 8-bit filter weight by one step.
    EXPECT_LE(worst, 1);
}

// Segment counts, rotations, zooms both ways and off-centre folds against
// the formula.
TEST_F(KaleidoscopeEffect, MatchesTheFoldFormula) {
    struct Case {
        const char* what;
        Fold fold;
    };
    const Case cases[] = {
        {"defaults: six mirrored", {}},
        {"two mirrored: a 90-degree wedge four times", {2, 0.0f, 1.0f, 0.5f, 0.5f, 0, 1.0f}},
        {"three rotational, rotated", {3, 50.0f, 1.0f, 0.5f, 0.5f, 1, 1.0f}},
        {"24 mirrored: 7.5-degree wedges", {24, 12.0f, 1.0f, 0.5f, 0.5f, 0, 1.0f}},
        {"24 rotational", {24, 0.0f, 1.0f, 0.5f, 0.5f, 1, 1.0f}},
        {"zoom 4 magnifies", {5, 200.0f, 4.0f, 0.5f, 0.5f, 0, 1.0f}},
        {"zoom 0.25 folds back past the borders", {7, 300.0f, 0.25f, 0.5f, 0.5f, 0, 1.0f}},
        {"off-centre, rotational", {4, 33.0f, 0.6f, 0.2f, 0.75f, 1, 1.0f}},
        {"centre in a corner", {6, 0.0f, 1.0f, 1.0f, 0.0f, 0, 1.0f}},
        {"half blend", {8, 70.0f, 1.5f, 0.6f, 0.4f, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<bool> nearSeam;
        const Bytes want = expected(picture, c.fold, &nearSeam);
        const Bytes got = render(c.fold.settings());
        ASSERT_EQ(got.size(), want.size());
        int bad = 0, worst = 0;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            if (nearSeam[i]) continue;
            const int d = delta(&got[static_cast<size_t>(i) * 4], &want[static_cast<size_t>(i) * 4]);
            worst = std::max(worst, d);
            // llvmpipe: 1 LSB from its 8-bit filter weights and float-to-unorm
            // rounding; a sample one pixel off is 4 or 5 LSB away on this ramp.
            bad += d > 1;
        }
        EXPECT_EQ(bad, 0) << "worst difference " << worst;
    }
}

// The mirrored fold depends on the angle only through its distance from the
// nearest segment middle, and that is the same for the angle and its
// negative: the picture is symmetric about the centre's horizontal line for
// every segment count, rotation and zoom.
TEST_F(KaleidoscopeEffect, MirroredIsSymmetricTopToBottom) {
    constexpr int kAxisRow = 20;  // centre on the boundary below row 20
    for (int segments = 2; segments <= 24; ++segments) {
        SCOPED_TRACE("segments " + std::to_string(segments));
        const Fold f{segments, 37.0f, 0.7f, 0.4f, float(kAxisRow) / kHeight, 0, 1.0f};
        const Bytes out = render(f.settings());
        ASSERT_EQ(out.size(), picture.size());
        int worst = 0;
        for (int y = 0; y < kAxisRow; ++y) {
            for (int x = 0; x < kWidth; ++x) worst = std::max(worst, delta(at(out, x, y), at(out, x, 2 * kAxisRow - 1 - y)));
        }
        // llvmpipe: the two sides sample at positions equal up to float
        // rounding, which may tip an 8-bit filter weight by one step.
        EXPECT_LE(worst, 1);
    }
}

// "Spin" adds turns per second to "Rotation": a quarter turn a second for
// one second draws what "Rotation" 90 draws, the other way round what 270
// draws, and four seconds come back to the start. "Spin" 0 stands still.
TEST_F(KaleidoscopeEffect, SpinAddsTurnsToTheRotation) {
    struct Case {
        const char* what;
        float spin;
        int frames;      // of 1/32 s after the first
        float rotation;  // the still picture it must match
    };
    const Case cases[] = {
        {"a quarter turn", 0.25f, 32, 90.0f},
        {"a quarter turn back", -0.25f, 32, 270.0f},
        {"a full turn", 0.25f, 128, 0.0f},
        {"no spin", 0.0f, 48, 0.0f},
    };
    Fold base;
    base.segments = 3;
    base.symmetry = 1;  // a wedge that fills a third, so a turn shows plainly
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fold still = base;
        still.rotation = c.rotation;
        const Bytes want = render(still.settings());

        kvhost::Framebuffer out = makeFramebuffer();
        auto inst = instantiate(*lib);
        ASSERT_TRUE(inst);
        Settings settings = base.settings();
        settings.push_back({"Spin", c.spin});
        kvtest::effects::apply(*inst, settings);
        const FFGLTextureStruct record = input.record();
        // Steps exact in binary: the spin sums to exactly the quarter turns.
        const auto frames = runFrames(*inst, {&record}, out, 0.0, kAnimStep, c.frames + 1);
        // llvmpipe: the two angles agree to float rounding, which may tip an
        // 8-bit filter weight by one step.
        EXPECT_TRUE(samePixels(frames.back(), want, kWidth, 1));
        if (c.spin == 0.0f) {
            for (const Bytes& f : frames) EXPECT_TRUE(samePixels(f, frames.front(), kWidth));
        } else {
            EXPECT_FALSE(samePixels(frames[c.frames / 2], want, kWidth, 8)) << "no turn halfway";
        }
        kvtest::expectCleanState(*inst);
    }
}

}  // namespace
