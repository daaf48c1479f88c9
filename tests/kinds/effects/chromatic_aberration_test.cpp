// The chromatic aberration's pictures: the tap sum against the formulas,
// a clear core that stays exact, and fringes in the spectrum's order.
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
using kvtest::samePixels;
using kvtest::smoothstep;
using namespace kvtest::effects;

struct Aberration {
    float intensity = 0.4f;
    int mode = 0;  // 0 radial, 1 directional
    float shiftX = 1.0f, shiftY = 0.0f;
    float radius = 0.2f;
    float cx = 0.5f, cy = 0.5f;
    float blend = 1.0f;

    Settings settings() const {
        return {{"Intensity", intensity}, {"Mode", float(mode)}, {"Shift X", shiftX}, {"Shift Y", shiftY},
                {"Radius", radius},       {"Center X", cx},      {"Center Y", cy},    {"Blend", blend}};
    }
};

// The defaults changed by one lambda; strong() from "Intensity" 1.
Aberration with(void (*change)(Aberration&)) {
    Aberration a;
    change(a);
    return a;
}

Aberration strong(void (*change)(Aberration&)) {
    Aberration a;
    a.intensity = 1.0f;
    change(a);
    return a;
}

// The aberration's formulas on the processor.
namespace chroma {

constexpr float kAspect = float(kWidth) / float(kHeight);

std::array<float, 3> spectralWeight(float t) {
    return {std::clamp(1.5f * t - 0.25f, 0.0f, 1.0f), 1.0f - std::fabs(2.0f * t - 1.0f),
            std::clamp(1.25f - 1.5f * t, 0.0f, 1.0f)};
}

std::array<float, 2> separation(const Aberration& a, float u, float v) {
    if (a.mode == 1) return {a.shiftX * a.intensity * 0.03f, a.shiftY * a.intensity * 0.03f};
    const float px = (u - a.cx) * kAspect, py = v - a.cy;
    const float r = std::hypot(px, py);
    const float lens = smoothstep(a.radius, a.radius + 0.6f, r);
    const float dx = r > 1e-5f ? px / r : 0.0f, dy = r > 1e-5f ? py / r : 0.0f;
    const float k = lens * r * a.intensity * 0.08f;
    return {dx / kAspect * k, dy * k};
}

Bytes expected(const Bytes& px, const Aberration& a) {
    return pictureOf([&](float u, float v) {
        const auto offset = separation(a, u, v);
        std::array<float, 3> colour{}, alpha{}, weight{};
        for (int i = 0; i < 9; ++i) {
            const float t = float(i) / 8.0f;
            const auto tap = sampleInput(px, mirrorRepeat(u + offset[0] * (t - 0.5f)),
                                         mirrorRepeat(v + offset[1] * (t - 0.5f)));
            const auto w = spectralWeight(t);
            for (int ch = 0; ch < 3; ++ch) {
                colour[ch] += tap[ch] * w[ch];
                alpha[ch] += tap[3] * w[ch];
                weight[ch] += w[ch];
            }
        }
        const auto plain = sampleInput(px, u, v);
        std::array<float, 4> out{};
        for (int ch = 0; ch < 3; ++ch) out[ch] = kvtest::mixf(plain[ch], colour[ch] / weight[ch], a.blend);
        const float aberratedAlpha = std::max({alpha[0] / weight[0], alpha[1] / weight[1], alpha[2] / weight[2]});
        out[3] = kvtest::mixf(plain[3], aberratedAlpha, a.blend);
        return out;
    });
}

}  // namespace chroma

// An opaque white rectangle (columns 8 to 55, rows 6 to 41) on a
// transparent background: four edges where the picture brightens inwards.
Bytes rectanglePicture() {
    Bytes px(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    for (int y = 6; y < 42; ++y) {
        std::fill_n(&px[(static_cast<size_t>(y) * kWidth + 8) * 4], 48 * 4, uint8_t(255));
    }
    return px;
}

class ChromaticAberration : public EffectPictureTest {
protected:
    ChromaticAberration() : EffectPictureTest("KelvaroFX_ChromaticAberration", detailPicture()) {}
};

TEST_F(ChromaticAberration, MatchesTheTapSum) {
    struct Case {
        const char* what;
        Aberration a;
    };
    const Case cases[] = {
        {"defaults", {}},
        {"radial, no core, full strength", strong([](Aberration& a) { a.radius = 0.0f; })},
        {"radial off centre", strong([](Aberration& a) { a.cx = 0.2f, a.cy = 0.75f, a.radius = 0.1f; })},
        {"directional across", strong([](Aberration& a) { a.mode = 1; })},
        {"directional reversed, folds past the left edge", strong([](Aberration& a) { a.mode = 1, a.shiftX = -1.0f; })},
        {"directional, slanted",
         with([](Aberration& a) { a.mode = 1, a.intensity = 0.8f, a.shiftX = 0.3f, a.shiftY = -0.9f; })},
        {"half blend", strong([](Aberration& a) { a.radius = 0.05f, a.blend = 0.5f; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes frame = render(c.a.settings());
        // llvmpipe: 1 LSB from its 8-bit filter weights and float-to-unorm
        // rounding; a tap half a pixel off moves a channel by 2 LSB or more.
        EXPECT_TRUE(samePixels(frame, chroma::expected(picture, c.a), kWidth, 1));
    }
}

// Where the separation is zero all nine taps fall on one point and their
// weighted means give that sample back exactly.
TEST_F(ChromaticAberration, ZeroSeparationLeavesPixelsExact) {
    struct Case {
        const char* what;
        Aberration a;
    };
    const Case cases[] = {
        {"radial core", strong([](Aberration& a) { a.radius = 0.35f; })},
        {"radial core off centre", strong([](Aberration& a) { a.radius = 0.3f, a.cx = 0.25f, a.cy = 0.6f; })},
        // the pixel on the centre has no direction and stays as it is
        {"no core, centre on a pixel",
         strong([](Aberration& a) { a.radius = 0.0f, a.cx = 20.5f / kWidth, a.cy = 30.5f / kHeight; })},
        {"radial, intensity 0", strong([](Aberration& a) { a.intensity = 0.0f, a.radius = 0.0f; })},
        {"directional, intensity 0", strong([](Aberration& a) { a.mode = 1, a.intensity = 0.0f, a.shiftY = 1.0f; })},
        {"directional, no shift", strong([](Aberration& a) { a.mode = 1, a.shiftX = 0.0f; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes frame = render(c.a.settings());
        ASSERT_EQ(frame.size(), picture.size());
        int clear = 0, wrong = 0, moved = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const float u = (x + 0.5f) / kWidth, v = (y + 0.5f) / kHeight;
                const auto offset = chroma::separation(c.a, u, v);
                const bool same = std::equal(pixelAt(frame, x, y), pixelAt(frame, x, y) + 4, pixelAt(picture, x, y));
                if (offset[0] == 0.0f && offset[1] == 0.0f) {
                    ++clear;
                    wrong += !same;
                } else {
                    moved += !same;
                }
            }
        }
        EXPECT_GT(clear, 0);
        EXPECT_EQ(wrong, 0) << "of " << clear << " pixels without separation";
        if (c.a.mode == 0 && c.a.intensity > 0.0f) {
            EXPECT_GT(moved, 0) << "nothing outside the core was aberrated";
        }
    }
}

class ChromaticFringes : public EffectPictureTest {
protected:
    ChromaticFringes() : EffectPictureTest("KelvaroFX_ChromaticAberration", rectanglePicture()) {}
};

// The red end of the separation samples ahead of the pixel and the blue end
// behind it, so where the picture brightens ahead the red rises first and
// the blue last; on white each channel is its own weighted alpha, and the
// largest of them is the output's alpha.
TEST_F(ChromaticFringes, FollowTheSpectrumAlongTheSeparation) {
    // Around each edge of the rectangle, and the way the picture brightens.
    struct Zone {
        const char* name;
        int x0, x1, y0, y1;  // inclusive
        int bx, by;
    };
    const Zone zones[] = {
        {"left edge", 4, 11, 12, 35, +1, 0},
        {"right edge", 52, 59, 12, 35, -1, 0},
        {"bottom edge", 16, 47, 2, 9, 0, +1},
        {"top edge", 16, 47, 38, 45, 0, -1},
    };
    struct Case {
        const char* what;
        Aberration a;
        // per zone: +1 red >= green >= blue, -1 the reverse, 0 no fringe
        int order[4];
    };
    const Case cases[] = {
        {"shift right", strong([](Aberration& a) { a.mode = 1; }), {+1, -1, 0, 0}},
        {"shift left", strong([](Aberration& a) { a.mode = 1, a.shiftX = -1.0f; }), {-1, +1, 0, 0}},
        {"shift up", strong([](Aberration& a) { a.mode = 1, a.shiftX = 0.0f, a.shiftY = 1.0f; }), {0, 0, +1, -1}},
        {"shift down", strong([](Aberration& a) { a.mode = 1, a.shiftX = 0.0f, a.shiftY = -1.0f; }), {0, 0, -1, +1}},
        // outwards from the centre: behind every edge of the rectangle
        {"radial", strong([](Aberration& a) { a.radius = 0.0f; }), {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes frame = render(c.a.settings());
        ASSERT_EQ(frame.size(), picture.size());
        for (int z = 0; z < 4; ++z) {
            const Zone& zone = zones[z];
            SCOPED_TRACE(zone.name);
            int disordered = 0, fringed = 0, changed = 0;
            for (int y = zone.y0; y <= zone.y1; ++y) {
                for (int x = zone.x0; x <= zone.x1; ++x) {
                    const uint8_t* p = pixelAt(frame, x, y);
                    const int r = p[0], g = p[1], b = p[2];
                    // llvmpipe: 1 LSB, each channel rounds on its own
                    if (c.order[z] > 0) disordered += r + 1 < g || g + 1 < b;
                    if (c.order[z] < 0) disordered += b + 1 < g || g + 1 < r;
                    fringed += std::abs(r - b) >= 16;
                    changed += !std::equal(p, p + 4, pixelAt(picture, x, y));
                }
            }
            EXPECT_EQ(disordered, 0) << "pixels whose channels are out of the spectrum's order";
            if (c.order[z] != 0) {
                EXPECT_GT(fringed, 0) << "no fringe";
            } else {
                EXPECT_EQ(changed, 0) << "a separation across the edge moved it";
            }
        }
        int alphaWrong = 0;
        for (size_t i = 0; i < frame.size(); i += 4) {
            // llvmpipe: 1 LSB, the alpha and the channel round separately
            alphaWrong += std::abs(int(frame[i + 3]) - int(std::max({frame[i], frame[i + 1], frame[i + 2]}))) > 1;
        }
        EXPECT_EQ(alphaWrong, 0) << "pixels whose alpha is not their largest weighted alpha";
    }
}

}  // namespace
