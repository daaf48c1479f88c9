// The RGB wipe against its three fronts and offsets evaluated on the
// processor, and the order of its channels in every direction.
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
using namespace kvtest::mixers;

struct Wipe {
    int direction = 0;
    float intensity = 0.5f, softness = 0.08f, progress = 0.5f;
};

class RGBWipe : public MixerReplayEnv {
protected:
    static constexpr int kPW = 96, kPH = 54;  // 16:9

    void SetUp() override {
        MixerEnv::SetUp();
        openAt("KelvaroFX_RGBWipe", kPW, kPH);
    }

    void set(const Wipe& k) {
        inst->setParam("Direction", float(k.direction));
        inst->setParam("Intensity", k.intensity);
        inst->setParam("Softness", k.softness);
        inst->setParam(0u, k.progress);
    }

    // Each channel from its own mix, the alpha the largest of the three;
    // shift moves the position along the wipe, for float rounding on a hard
    // front.
    Rgba expected(const Wipe& k, float pu, float pv, float shift) const {
        const float i = std::clamp(k.intensity, 0.0f, 1.0f);
        const float lag = i * 0.2f;
        const float coord = revealOrder(pu, pv, k.direction, aspect()) + shift;
        const auto [wx, wy] = wipeVector(k.direction);
        const float along = i * 0.02f * bell(k.progress);
        Rgba out{0.0f, 0.0f, 0.0f, 0.0f};
        for (int ch = 0; ch < 3; ++ch) {
            const float channelProgress = std::clamp(k.progress * (1.0f + 2.0f * lag) - lag * ch, 0.0f, 1.0f);
            const float cover = sweep(coord, channelProgress, k.softness, 0.0f);
            const float su = pu + wx * along * (1.0f - ch), sv = pv + wy * along * (1.0f - ch);
            const Rgba m =
                mixRgba(sampleLinear(bytesA, kPW, kPH, su, sv), sampleLinear(bytesB, kPW, kPH, su, sv), cover);
            out[ch] = m[ch];
            out[3] = std::max(out[3], m[3]);
        }
        return out;
    }
};

TEST_F(RGBWipe, MatchesItsThreeFrontsAndOffsets) {
    setInputs(smoothPicture(kPW, kPH, 0), smoothPicture(kPW, kPH, 1));
    const Wipe cases[] = {
        {0, 0.5f, 0.08f, 0.5f},  // the defaults, half-way
        {1, 1.0f, 0.08f, 0.3f},  // the widest lag and offsets
        {2, 1.0f, 0.0f, 0.6f},   // hard fronts
        {3, 0.7f, 0.5f, 0.75f},  // the widest fronts
        {0, 0.0f, 0.05f, 0.4f},  // no lag, no offset: one plain front
        {3, 1.0f, 0.02f, 0.9f},
    };
    for (const Wipe& k : cases) {
        SCOPED_TRACE("direction " + std::to_string(k.direction) + " intensity " + std::to_string(k.intensity) +
                     " softness " + std::to_string(k.softness) + " progress " + std::to_string(k.progress));
        set(k);
        const Bytes px = drawPicture();
        PixelCheck pixels;
        for (int y = 0; y < kPH; ++y) {
            for (int x = 0; x < kPW; ++x) {
                RgbaRange range;
                for (float shift : {-2e-6f, 0.0f, 2e-6f}) range.add(expected(k, u(x), v(y), shift));
                // llvmpipe: filtering between texels in 8-bit fixed point is
                // off by up to 1 LSB, float-to-unorm rounding adds half of one.
                pixels.check(x, y, pixel(px, x, y), range, 2.0f);
            }
        }
        EXPECT_EQ(pixels.bad, 0u) << pixels.first;
    }
}

// Half-way at full Intensity the fronts stand at 0.268 (blue), 0.5 (green)
// and 0.732 (red) of the way, each 0.08 wide either side: from the named
// start, B whole, then B's red and green, then B's red alone, then A. Flat
// inputs, so the offsets do not show. Over a transparent A the pixel is as
// opaque as its most opaque channel's mix.
TEST_F(RGBWipe, RedLeadsGreenFollowsBlueTrailsInEveryDirection) {
    using Colour = std::array<std::uint8_t, 4>;
    const Colour white = {255, 255, 255, 255}, yellow = {255, 255, 0, 255}, red = {255, 0, 0, 255};
    const struct {
        const char* what;
        Colour a, beyond;
    } pairs[] = {{"black to white", {0, 0, 0, 255}, {0, 0, 0, 255}},
                 {"transparent to white", {0, 0, 0, 0}, {0, 0, 0, 0}}};
    const struct {
        int direction;
        const char* name;
        std::function<float(float, float)> fromStart;  // y up
    } directions[] = {
        {0, "Left to Right", [](float pu, float) { return pu; }},
        {1, "Right to Left", [](float pu, float) { return 1.0f - pu; }},
        {2, "Bottom to Top", [](float, float pv) { return pv; }},
        {3, "Top to Bottom", [](float, float pv) { return 1.0f - pv; }},
    };
    const struct {
        float from, to;
        int colour;  // 0 white, 1 yellow, 2 red, 3 what lies beyond the red front
    } bands[] = {{0.0f, 0.185f, 0}, {0.35f, 0.418f, 1}, {0.582f, 0.65f, 2}, {0.815f, 1.0f, 3}};

    for (const auto& pair : pairs) {
        setInputs(flatPicture(kPW, kPH, pair.a), flatPicture(kPW, kPH, white));
        for (const auto& d : directions) {
            SCOPED_TRACE(std::string(pair.what) + ", " + d.name);
            set({d.direction, 1.0f, 0.08f, 0.5f});
            const Bytes px = drawPicture();
            size_t seen[4] = {}, wrong = 0;
            for (int y = 0; y < kPH; ++y) {
                for (int x = 0; x < kPW; ++x) {
                    const float s = d.fromStart(u(x), v(y));
                    for (const auto& band : bands) {
                        if (s <= band.from || s >= band.to) continue;
                        const Colour& want = band.colour == 0   ? white
                                             : band.colour == 1 ? yellow
                                             : band.colour == 2 ? red
                                                                : pair.beyond;
                        ++seen[band.colour];
                        wrong += std::memcmp(pixel(px, x, y), want.data(), 4) != 0;
                    }
                }
            }
            for (size_t n : seen) EXPECT_GT(n, 0u);
            EXPECT_EQ(wrong, 0u);
        }
    }
}

}  // namespace
