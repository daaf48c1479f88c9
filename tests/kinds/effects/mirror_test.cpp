// The mirror's pictures: folds that copy pixels exactly, folds between pixel
// centres against the formulas, and symmetry about the axis.
#include "EffectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using kvtest::Bytes;
using kvtest::samePixels;
using namespace kvtest::effects;

// The mirror's formulas on the processor.
namespace mirror {

float foldOntoSide(float x, float axis, float keepSide, float offset) {
    return axis + keepSide * (std::fabs(x - axis) + offset);
}

Bytes expected(const Bytes& px, int mode, float cx, float cy, float offset, float blend) {
    Bytes out(px.size());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float u = (x + 0.5f) / kWidth, v = (y + 0.5f) / kHeight;
            float mu = u, mv = v;
            if (mode == 0) mu = foldOntoSide(u, cx, -1.0f, offset);
            if (mode == 1) mu = foldOntoSide(u, cx, 1.0f, offset);
            if (mode == 2) mv = foldOntoSide(v, cy, 1.0f, offset);
            if (mode == 3) mv = foldOntoSide(v, cy, -1.0f, offset);
            if (mode == 4) {
                mu = foldOntoSide(u, cx, -1.0f, offset);
                mv = foldOntoSide(v, cy, 1.0f, offset);
            }
            const auto mirrored = sampleInput(px, mirrorRepeat(mu), mirrorRepeat(mv));
            const auto plain = sampleInput(px, u, v);
            for (int ch = 0; ch < 4; ++ch) {
                const float c = plain[ch] * (1.0f - blend) + mirrored[ch] * blend;
                out[(static_cast<size_t>(y) * kWidth + x) * 4 + ch] = static_cast<uint8_t>(std::lround(c * 255.0f));
            }
        }
    }
    return out;
}

}  // namespace mirror

class MirrorEffect : public EffectPictureTest {
protected:
    MirrorEffect() : EffectPictureTest("KelvaroFX_Mirror", rampPicture()) {}

    // The input's pixel (sx(x), sy(y)) at every output pixel (x, y).
    Bytes remapped(const std::function<int(int)>& sx, const std::function<int(int)>& sy) const {
        Bytes out(picture.size());
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                std::memcpy(&out[(static_cast<size_t>(y) * kWidth + x) * 4],
                            &picture[(static_cast<size_t>(sy(y)) * kWidth + sx(x)) * 4], 4);
            }
        }
        return out;
    }
};

Settings mirrorSettings(int mode, float cx, float cy, float offset, float blend = 1.0f) {
    return {{"Mode", float(mode)}, {"Center X", cx}, {"Center Y", cy}, {"Offset", offset}, {"Blend", blend}};
}

// Folds whose samples land on pixel centres: each output pixel is one input
// pixel, exactly. Rows count from the bottom, so "top" means high y.
TEST_F(MirrorEffect, FoldsAboutTheCentreCopyPixelsExactly) {
    const int W = kWidth, H = kHeight;
    auto same = [](int i) { return i; };
    auto keepLeft = [W](int x) { return x < W / 2 ? x : W - 1 - x; };
    auto keepRight = [W](int x) { return x >= W / 2 ? x : W - 1 - x; };
    auto keepTop = [H](int y) { return y >= H / 2 ? y : H - 1 - y; };
    auto keepBottom = [H](int y) { return y < H / 2 ? y : H - 1 - y; };
    // Offset 0.5 carries the left half past the border: it folds back as the
    // left half reversed instead of repeating the edge column.
    auto foldedPastBorder = [W](int x) { return x < W / 2 ? W / 2 - 1 - x : x - W / 2; };
    struct Case {
        const char* what;
        Settings settings;
        std::function<int(int)> sx, sy;
    };
    const Case cases[] = {
        {"defaults: left to right", {}, keepLeft, same},
        {"left to right", mirrorSettings(0, 0.5f, 0.5f, 0.0f), keepLeft, same},
        {"right to left", mirrorSettings(1, 0.5f, 0.5f, 0.0f), keepRight, same},
        {"top to bottom", mirrorSettings(2, 0.5f, 0.5f, 0.0f), same, keepTop},
        {"bottom to top", mirrorSettings(3, 0.5f, 0.5f, 0.0f), same, keepBottom},
        {"four-way keeps the top-left", mirrorSettings(4, 0.5f, 0.5f, 0.0f), keepLeft, keepTop},
        {"offset folds past the border", mirrorSettings(0, 0.5f, 0.5f, 0.5f), foldedPastBorder, same},
        {"axis at the left edge", mirrorSettings(0, 0.0f, 0.5f, 0.0f), same, same},
        {"axis at the right edge", mirrorSettings(1, 1.0f, 0.5f, 0.0f), same, same},
        {"axis at the bottom edge", mirrorSettings(2, 0.5f, 0.0f, 0.0f), same, same},
        {"axis at the top edge", mirrorSettings(3, 0.5f, 1.0f, 0.0f), same, same},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes expected = remapped(c.sx, c.sy);
        const Bytes frame = render(c.settings);
        EXPECT_TRUE(samePixels(frame, expected, kWidth));
    }
}

// Axes and offsets between pixel centres, checked against the formulas.
TEST_F(MirrorEffect, OffCentreFoldsFollowTheFormulas) {
    struct Case {
        const char* what;
        int mode;
        float cx, cy, offset, blend;
    };
    const Case cases[] = {
        {"left to right, axis left of centre", 0, 0.3f, 0.5f, 0.1f, 1.0f},
        {"right to left, negative offset", 1, 0.62f, 0.5f, -0.2f, 1.0f},
        {"top to bottom, axis high", 2, 0.5f, 0.8f, 0.05f, 1.0f},
        {"bottom to top, offset folds past the top", 3, 0.5f, 0.7f, 0.45f, 1.0f},
        {"four-way off centre", 4, 0.7f, 0.25f, 0.2f, 1.0f},
        {"four-way, negative offset past both borders", 4, 0.15f, 0.9f, -0.5f, 1.0f},
        {"half blend", 3, 0.4f, 0.55f, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes expected = mirror::expected(picture, c.mode, c.cx, c.cy, c.offset, c.blend);
        const Bytes frame = render(mirrorSettings(c.mode, c.cx, c.cy, c.offset, c.blend));
        // llvmpipe: 1 LSB from its 8-bit filter weights and float-to-unorm
        // rounding; a sample one pixel off is 2 to 5 LSB away on this ramp.
        EXPECT_TRUE(samePixels(frame, expected, kWidth, 1));
    }
}

// Whatever the axis and offset, the picture is symmetric about the axis.
TEST_F(MirrorEffect, OutputIsSymmetricAboutTheAxis) {
    // Axis on a pixel boundary (column 16, row 36) so that the mirror pixel
    // of every pixel is another whole pixel.
    const float cx = 16.0f / kWidth, cy = 36.0f / kHeight;
    for (int mode = 0; mode <= 4; ++mode) {
        for (float offset : {0.0f, 0.17f, -0.31f}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", offset " + std::to_string(offset));
            const Bytes f = render(mirrorSettings(mode, cx, cy, offset));
            ASSERT_EQ(f.size(), picture.size());
            const bool horizontal = mode == 0 || mode == 1 || mode == 4;
            const bool vertical = mode == 2 || mode == 3 || mode == 4;
            int worst = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const int mx = horizontal ? 2 * 16 - 1 - x : x;
                    const int my = vertical ? 2 * 36 - 1 - y : y;
                    if (mx < 0 || mx >= kWidth || my < 0 || my >= kHeight) continue;
                    for (int ch = 0; ch < 4; ++ch) {
                        const size_t a = (static_cast<size_t>(y) * kWidth + x) * 4 + ch;
                        const size_t b = (static_cast<size_t>(my) * kWidth + mx) * 4 + ch;
                        worst = std::max(worst, std::abs(int(f[a]) - int(f[b])));
                    }
                }
            }
            // llvmpipe: the two sides sample at coordinates equal up to float
            // rounding, which may tip an 8-bit filter weight by one step.
            EXPECT_LE(worst, 1);
        }
    }
}

}  // namespace
