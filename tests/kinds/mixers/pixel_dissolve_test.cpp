// The pixel dissolve against its cells, thresholds and pixelation evaluated
// on the processor, the side each order starts from, its random order, and
// the margins that keep the ends exact.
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
#include <vector>

namespace {

using kvtest::Bytes;
using kvtest::kvRandom;
using namespace kvtest::mixers;

struct Dissolve {
    int order = 0;  // 0 Random, then the reveal orders plus one
    float pixelSize = 0.03f, softness = 0.2f, pixelate = 0.5f;
    int seed = 1;
    float progress = 0.5f;
};

class PixelDissolve : public MixerReplayEnv {
protected:
    static constexpr int kPW = 96, kPH = 54;  // 16:9

    void SetUp() override {
        MixerEnv::SetUp();
        openAt("KelvaroFX_PixelDissolve", kPW, kPH);
    }

    void set(const Dissolve& k) {
        inst->setParam("Order", float(k.order));
        inst->setParam("Pixel Size", k.pixelSize);
        inst->setParam("Softness", k.softness);
        inst->setParam("Pixelate", k.pixelate);
        inst->setParam("Seed", float(k.seed));
        inst->setParam(0u, k.progress);
    }

    // What a pixel shows if it lies in cell (cx, cy); orderShift moves the
    // cell's place in the reveal, for the range float rounding allows.
    Rgba expected(const Dissolve& k, float cx, float cy, float pu, float pv, float orderShift) const {
        const float size = std::max(k.pixelSize, 1.0f / kPH);
        const float cu = std::clamp((cx + 0.5f) * size / aspect(), 0.0f, 1.0f);
        const float cv = std::clamp((cy + 0.5f) * size, 0.0f, 1.0f);
        const float rnd = kvRandom(cx, cy, float(k.seed));
        float order = k.order == 0 ? rnd : kvtest::mixf(revealOrder(cu, cv, k.order - 1, aspect()), rnd, 0.3f);
        order += orderShift;
        const float w = std::max(std::clamp(k.softness, 0.0f, 1.0f) * 0.25f, 1e-4f);
        const float threshold = (w + 0.01f) + (1.0f - 2.0f * w - 0.02f) * order;
        const float cover = kvtest::smoothstep(threshold - w, threshold + w, k.progress);
        const float t = std::clamp(k.pixelate, 0.0f, 1.0f) * bell(k.progress);
        const float su = kvtest::mixf(pu, cu, t), sv = kvtest::mixf(pv, cv, t);
        return mixRgba(sampleLinear(bytesA, kPW, kPH, su, sv), sampleLinear(bytesB, kPW, kPH, su, sv), cover);
    }
};

TEST_F(PixelDissolve, MatchesItsCellsThresholdsAndPixelation) {
    setInputs(smoothPicture(kPW, kPH, 0), smoothPicture(kPW, kPH, 1));
    const Dissolve cases[] = {
        {0, 0.03f, 0.2f, 0.5f, 1, 0.5f},  // the defaults, half-way
        {0, 0.1f, 0.0f, 1.0f, 7, 0.4f},   // random, hard flips, full blocks
        {1, 0.05f, 0.2f, 0.5f, 1, 0.35f},
        {2, 0.2f, 1.0f, 1.0f, 3, 0.6f},     // the largest cells, the longest fades
        {3, 0.002f, 0.0f, 0.5f, 999, 0.5f},  // cells of one pixel
        {4, 0.07f, 0.5f, 0.0f, 0, 0.45f},    // no pixelation
        {5, 0.04f, 0.3f, 0.8f, 42, 0.3f},
        {6, 0.15f, 0.1f, 1.0f, 2, 0.7f},
    };
    for (const Dissolve& k : cases) {
        SCOPED_TRACE("order " + std::to_string(k.order) + " pixel size " + std::to_string(k.pixelSize) +
                     " softness " + std::to_string(k.softness) + " pixelate " + std::to_string(k.pixelate) +
                     " seed " + std::to_string(k.seed) + " progress " + std::to_string(k.progress));
        set(k);
        const Bytes px = drawPicture();

        const float size = std::max(k.pixelSize, 1.0f / kPH);
        PixelCheck pixels;
        for (int y = 0; y < kPH; ++y) {
            for (int x = 0; x < kPW; ++x) {
                const float pu = u(x), pv = v(y);
                // A pixel centre within float rounding of a cell border may
                // land in either cell, and a hard flip may go either way.
                const float gx = pu * aspect() / size, gy = pv / size;
                RgbaRange range;
                for (float cx : {std::floor(gx - 1e-4f), std::floor(gx + 1e-4f)}) {
                    for (float cy : {std::floor(gy - 1e-4f), std::floor(gy + 1e-4f)}) {
                        for (float shift : {-1e-6f, 1e-6f}) range.add(expected(k, cx, cy, pu, pv, shift));
                    }
                }
                // llvmpipe: filtering between texels in 8-bit fixed point is
                // off by up to 1 LSB, float-to-unorm rounding adds half of one.
                pixels.check(x, y, pixel(px, x, y), range, 2.0f);
            }
        }
        EXPECT_EQ(pixels.bad, 0u) << pixels.first;
    }
}

// Flat inputs, cells of one pixel, hard flips and no pixelation: the picture
// is each pixel's own threshold. At progress 0.4 every cell within 0.1 of
// the named start has passed its threshold (at most 0.0101 + 0.9798 x 0.37)
// and every cell beyond 0.6 has not (at least 0.0101 + 0.9798 x 0.42).
TEST_F(PixelDissolve, EveryOrderStartsOnTheSideItNames) {
    const std::array<std::uint8_t, 4> kA = {200, 40, 20, 255}, kB = {10, 90, 150, 200};
    setInputs(flatPicture(kPW, kPH, kA), flatPicture(kPW, kPH, kB));

    const float reach = std::hypot(aspect(), 1.0f) * 0.5f;  // centre to corner, in output heights
    auto fromCentre = [this, reach](float pu, float pv) {
        return std::hypot((pu - 0.5f) * aspect(), pv - 0.5f) / reach;
    };
    const struct {
        int order;
        const char* name;
        std::function<float(float, float)> fromStart;  // 0 where B should appear first, y up
    } orders[] = {
        {1, "Left to Right", [](float pu, float) { return pu; }},
        {2, "Right to Left", [](float pu, float) { return 1.0f - pu; }},
        {3, "Bottom to Top", [](float, float pv) { return pv; }},
        {4, "Top to Bottom", [](float, float pv) { return 1.0f - pv; }},
        {5, "From Center", fromCentre},
        {6, "To Center", [=](float pu, float pv) { return 1.0f - fromCentre(pu, pv); }},
    };
    for (const auto& o : orders) {
        SCOPED_TRACE(o.name);
        set({o.order, 0.002f, 0.0f, 0.0f, 1, 0.4f});
        const Bytes px = drawPicture();
        size_t nearB = 0, farA = 0, wrong = 0;
        for (int y = 0; y < kPH; ++y) {
            for (int x = 0; x < kPW; ++x) {
                const float s = o.fromStart(u(x), v(y));
                if (s < 0.1f) {
                    ++nearB;
                    wrong += std::memcmp(pixel(px, x, y), kB.data(), 4) != 0;
                } else if (s > 0.6f) {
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

// "Random" (option 0) follows no direction: half-way about half the cells
// of every part of the picture have flipped, the same seed repeats the
// pattern and another reshuffles it.
TEST_F(PixelDissolve, RandomOrderIsEvenEverywhereAndFollowsTheSeed) {
    const std::array<std::uint8_t, 4> kA = {200, 40, 20, 255}, kB = {10, 90, 150, 200};
    setInputs(flatPicture(kPW, kPH, kA), flatPicture(kPW, kPH, kB));
    set({0, 0.002f, 0.0f, 0.0f, 1, 0.5f});
    const Bytes first = drawPicture();

    const float reach = std::hypot(aspect(), 1.0f) * 0.5f;
    struct Share {
        const char* part;
        size_t b = 0, all = 0;
    } shares[] = {{"left half"}, {"right half"}, {"bottom half"}, {"top half"}, {"centre"}, {"corners"}};
    for (int y = 0; y < kPH; ++y) {
        for (int x = 0; x < kPW; ++x) {
            // Blue tells the inputs apart (a cell may sit right on its flip).
            const bool isB = pixel(first, x, y)[2] > (kA[2] + kB[2]) / 2;
            const float d = std::hypot((u(x) - 0.5f) * aspect(), v(y) - 0.5f) / reach;
            const bool in[] = {u(x) < 0.5f, u(x) >= 0.5f, v(y) < 0.5f, v(y) >= 0.5f, d < 0.5f, d > 0.7f};
            for (size_t i = 0; i < std::size(shares); ++i) {
                shares[i].all += in[i];
                shares[i].b += in[i] && isB;
            }
        }
    }
    // Cells flip where their random value is below (0.5 - 0.0101) / 0.9798
    // = 0.5; over some hundreds of cells a share beyond 0.4..0.6 is many
    // standard deviations off.
    for (const Share& s : shares) {
        SCOPED_TRACE(s.part);
        ASSERT_GT(s.all, 200u);
        const double share = double(s.b) / double(s.all);
        EXPECT_GT(share, 0.4);
        EXPECT_LT(share, 0.6);
    }

    EXPECT_TRUE(kvtest::samePixels(drawPicture(), first, kPW)) << "the same seed must repeat the pattern";
    inst->setParam("Seed", 2.0f);
    const Bytes other = drawPicture();
    size_t changed = 0;
    for (size_t i = 0; i < other.size(); i += 4) changed += std::memcmp(&other[i], &first[i], 4) != 0;
    EXPECT_GT(changed, size_t(kPW * kPH) / 3) << "another seed must reshuffle the cells";
}

// Every cell's fade lies within progress 0.01..0.99: without pixelation the
// picture is still exactly A at 0.01 and already exactly B at 0.99.
TEST_F(PixelDissolve, FadesStayWithinTheOnePercentMargins) {
    setInputs(smoothPicture(kPW, kPH, 0), smoothPicture(kPW, kPH, 1));
    for (int order = 0; order <= 6; ++order) {
        for (float softness : {0.0f, 0.2f, 1.0f}) {
            SCOPED_TRACE("order " + std::to_string(order) + " softness " + std::to_string(softness));
            set({order, 0.002f, softness, 0.0f, 5, 0.01f});
            EXPECT_TRUE(kvtest::samePixels(drawPicture(), bytesA, kPW));
            inst->setParam(0u, 0.99f);
            EXPECT_TRUE(kvtest::samePixels(drawPicture(), bytesB, kPW));
        }
    }
}

}  // namespace
