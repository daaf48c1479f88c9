// The glitch reveal against its block, band and flicker formulas; the side
// each direction starts on; the plain block wipe at zero intensity; the
// slides and the red/blue split measured on a ramp; the pattern's clock.
#include "MixerTestSupport.h"
#include "ReplayMaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kvtest::Bytes;
using kvtest::samePixels;
using namespace kvtest::mixers;

constexpr std::array<std::uint8_t, 4> kA = {200, 40, 20, 255};
constexpr std::array<std::uint8_t, 4> kB = {10, 90, 150, 200};

struct Glitch {
    int direction;
    float blockSize, intensity;
    int seed;
    float progress;
};

std::string describe(const Glitch& g) {
    return "direction " + std::to_string(g.direction) + " block size " + std::to_string(g.blockSize) +
           " intensity " + std::to_string(g.intensity) + " seed " + std::to_string(g.seed) + " progress " +
           std::to_string(g.progress);
}

// Whether the pixel shows B (1) or A (0) with "Speed" 0, so the pattern's
// step is 0, evaluated on the processor as the plug-in defines it; -1 where
// one of its decisions lies within float rounding of its edge.
int expectedShowsB(const Glitch& g, int x, int y, int width, int height) {
    constexpr double kEdge = 1e-4;
    const auto nearEdge = [&](double value, double edge) { return std::abs(value - edge) < kEdge; };
    const auto nearWhole = [&](double value) { return nearEdge(value, std::round(value)); };

    const float p = g.progress;
    const float glitch = g.intensity * (4.0f * p * (1.0f - p));
    const float tick = 0.0f;
    const float block = std::max(g.blockSize * float(height), 2.0f);

    const double bandPos = (y + 0.5) / (block * 0.5);
    if (nearWhole(bandPos)) return -1;
    const kvtest::V3 bandRnd = kvtest::kvRandom3({float(std::floor(bandPos)), tick, float(g.seed) + 17.0f});
    const double shift = (bandRnd.x - 0.5) * (bandRnd.y < 0.5f ? 0.0 : 1.0) * glitch * 0.2;
    const double u = (x + 0.5) / width + shift, v = (y + 0.5) / height;

    const double cellX = u * width / block, cellY = v * height / block;
    if (nearWhole(cellX) || nearWhole(cellY)) return -1;
    const double cx = std::floor(cellX), cy = std::floor(cellY);
    const double cu = std::clamp((cx + 0.5) * block / width, 0.0, 1.0);
    const double cv = std::clamp((cy + 0.5) * block / height, 0.0, 1.0);
    const double random = kvtest::kvRandom3({float(cx), float(cy), float(g.seed)}).x;
    const double order = revealOrder(cu, cv, g.direction, double(width) / height) * 0.65 + random * 0.35;
    const double threshold = 0.02 + 0.96 * order;
    if (nearEdge(p, threshold)) return -1;
    bool showB = p > threshold;

    const kvtest::V3 cellRnd = kvtest::kvRandom3({float(cx), float(cy), tick + 101.0f + float(g.seed) * 13.0f});
    if (nearEdge(std::abs(p - threshold), 0.12) || nearEdge(cellRnd.x, glitch * 0.6)) return -1;
    if (std::abs(p - threshold) < 0.12 && cellRnd.x < glitch * 0.6) showB = !showB;
    return showB ? 1 : 0;
}

class GlitchReveal : public MixerPictureEnv {
protected:
    void SetUp() override {
        MixerEnv::SetUp();
        openSized("KelvaroFX_GlitchReveal", kOutW, kOutH);
        setPictures(flatPicture(kOutW, kOutH, kA), kOutW, kOutH, flatPicture(kOutW, kOutH, kB), kOutW, kOutH);
    }

    void set(const Glitch& g, float rgbSplit = 0.5f, float speed = 0.0f) {
        inst->setParam("Direction", float(g.direction));
        inst->setParam("Block Size", g.blockSize);
        inst->setParam("Intensity", g.intensity);
        inst->setParam("Seed", float(g.seed));
        inst->setParam("RGB Split", rgbSplit);
        inst->setParam("Speed", speed);
        inst->setParam(0u, g.progress);
    }

    bool showsB(const Bytes& px, int x, int y) const { return std::memcmp(pixel(px, x, y), kB.data(), 4) == 0; }
    bool showsA(const Bytes& px, int x, int y) const { return std::memcmp(pixel(px, x, y), kA.data(), 4) == 0; }

    // Block edges and band edges never pass through a pixel centre at the
    // block sizes used here (8, 6, 10, 12 and the 2-pixel minimum).
    static constexpr int kOutW = 160, kOutH = 100;
};

TEST_F(GlitchReveal, MatchesTheBlockBandAndFlickerFormulas) {
    const Glitch cases[] = {
        {0, 0.08f, 0.0f, 1, 0.3f},   // a plain block wipe
        {3, 0.08f, 0.0f, 5, 0.6f},
        {4, 0.06f, 1.0f, 1, 0.5f},   // everything at its height
        {5, 0.1f, 0.7f, 42, 0.4f},
        {1, 0.08f, 1.0f, 999, 0.25f},
        {2, 0.01f, 0.5f, 3, 0.7f},   // blocks of 2 pixels, not 1
        {0, 0.12f, 1.0f, 1, 0.1f},   // early: B at the left edge and where it flickers
        {3, 0.06f, 1.0f, 7, 0.97f},
    };
    for (const Glitch& g : cases) {
        SCOPED_TRACE(describe(g));
        set(g);
        const Bytes px = drawPictures();
        size_t bad = 0, unsure = 0, b = 0;
        std::string first;
        for (int y = 0; y < kOutH; ++y) {
            for (int x = 0; x < kOutW; ++x) {
                const int expected = expectedShowsB(g, x, y, kOutW, kOutH);
                if (expected < 0) {
                    ++unsure;
                    continue;
                }
                b += expected;
                // Flat inputs: the split samples of one input are all alike.
                if (!(expected ? showsB(px, x, y) : showsA(px, x, y))) {
                    if (bad++ == 0) {
                        first = "(" + std::to_string(x) + "," + std::to_string(y) + ") should show " +
                                (expected ? "B" : "A");
                    }
                }
            }
        }
        EXPECT_EQ(bad, 0u) << first;
        EXPECT_LT(unsure, size_t(kOutW * kOutH / 100)) << "too few pixels decided to be a test";
        EXPECT_GT(b, 0u);
        EXPECT_LT(b, size_t(kOutW * kOutH));
    }
}

// At zero intensity, early in the transition, the pixels nearest the start
// the direction names are mostly B and the farthest ones all A (y up: "Top
// to Bottom" starts at the top).
TEST_F(GlitchReveal, EachDirectionStartsOnTheSideItNames) {
    const char* const names[] = {"Left to Right", "Right to Left", "Bottom to Top",
                                 "Top to Bottom", "From Center",   "To Center"};
    for (int direction = 0; direction < 6; ++direction) {
        SCOPED_TRACE(names[direction]);
        set({direction, 0.08f, 0.0f, 1, 0.35f});
        const Bytes px = drawPictures();
        size_t firstB = 0, first = 0, lastB = 0, last = 0;
        for (int y = 0; y < kOutH; ++y) {
            for (int x = 0; x < kOutW; ++x) {
                const double o =
                    revealOrder((x + 0.5) / kOutW, (y + 0.5) / kOutH, direction, double(kOutW) / kOutH);
                if (o < 0.15) {
                    ++first;
                    firstB += showsB(px, x, y);
                } else if (o > 0.85) {
                    ++last;
                    lastB += showsB(px, x, y);
                }
            }
        }
        ASSERT_GT(first, 0u);
        ASSERT_GT(last, 0u);
        // A block's threshold is 0.02 + 0.96 x (0.65 order + 0.35 random):
        // below 0.35 for most blocks at the start, above it for all at the end.
        EXPECT_GT(double(firstB) / first, 0.3);
        EXPECT_EQ(lastB, 0u);
    }
}

// Intensity 0 leaves a hard-edged block wipe: every pixel is exactly A or B
// at its own coordinate, a pixel once B stays B as the progress grows, and
// the time changes nothing.
class GlitchRevealStill : public MixerInstanceEnv {
protected:
    void SetUp() override {
        MixerEnv::SetUp();
        open(kvtest::loadPlugin("KelvaroFX_GlitchReveal"), kW, kH);
    }
};

TEST_F(GlitchRevealStill, ZeroIntensityIsABlockWipeThatOnlyGrows) {
    inst->setParam("Intensity", 0.0f);
    inst->setParam("Speed", 30.0f);
    inst->setParam("RGB Split", 1.0f);
    inst->setParam("Block Size", 0.1f);
    for (int direction : {0, 3, 4}) {
        SCOPED_TRACE("direction " + std::to_string(direction));
        inst->setParam("Direction", float(direction));
        // Where the two pictures agree a pixel may be taken for either.
        std::vector<bool> wasB(size_t(kW) * kH, false);
        size_t differing = 0;
        for (size_t i = 0; i < wasB.size(); ++i) differing += std::memcmp(&pixelsA[i * 4], &pixelsB[i * 4], 4) != 0;
        double time = 0.0;
        for (int step = 1; step < 100; ++step) {
            const float p = step / 100.0f;
            SCOPED_TRACE("progress " + std::to_string(p));
            inst->setParam(0u, p);
            Bytes still;
            for (int frame = 0; frame < 3; ++frame) {
                inst->setTime(time += 0.07);
                const Bytes px = draw(*inst);
                if (frame == 0) {
                    still = px;
                } else {
                    ASSERT_TRUE(samePixels(px, still, kW)) << "the picture moved with the time";
                }
            }
            size_t b = 0;
            for (size_t i = 0; i < wasB.size(); ++i) {
                const bool isA = std::memcmp(&still[i * 4], &pixelsA[i * 4], 4) == 0;
                const bool isB = std::memcmp(&still[i * 4], &pixelsB[i * 4], 4) == 0;
                ASSERT_TRUE(isA || isB) << "pixel " << i % kW << "," << i / kW << " is neither A nor B";
                ASSERT_FALSE(wasB[i] && !isB) << "pixel " << i % kW << "," << i / kW << " went back to A";
                if (isB && !isA) {
                    wasB[i] = true;
                    ++b;
                }
            }
            // Thresholds stay within 0.02..0.98.
            if (step <= 2) {
                EXPECT_EQ(b, 0u);
            }
            if (step >= 98) {
                EXPECT_EQ(b, differing);
            }
        }
    }
}

// A and B the same horizontal ramp (value 2x at column x, in all three
// colour channels): green then tells how far a pixel's row slid, red and
// blue how far they were split from green, whichever input shows.
TEST_F(GlitchReveal, BandsSlideSidewaysAndRedAndBlueSplitApart) {
    constexpr int kRW = 128, kRH = 64;
    Bytes ramp(size_t(kRW) * kRH * 4);
    for (int y = 0; y < kRH; ++y) {
        for (int x = 0; x < kRW; ++x) {
            std::uint8_t* p = &ramp[(size_t(y) * kRW + x) * 4];
            p[0] = p[1] = p[2] = std::uint8_t(2 * x);
            p[3] = 255;
        }
    }
    openSized("KelvaroFX_GlitchReveal", kRW, kRH);
    setPictures(ramp, kRW, kRH, ramp, kRW, kRH);

    const struct {
        float intensity, rgbSplit, progress;
    } cases[] = {{1, 1, 0.5f}, {1, 0, 0.5f}, {0.5f, 1, 0.25f}, {0, 1, 0.5f}};
    for (const auto& k : cases) {
        SCOPED_TRACE("intensity " + std::to_string(k.intensity) + " split " + std::to_string(k.rgbSplit) +
                     " progress " + std::to_string(k.progress));
        // Blocks of 8 pixels, bands of 4.
        set({0, 0.125f, k.intensity, 1, k.progress}, k.rgbSplit);
        const Bytes px = drawPictures();
        const double glitch = k.intensity * 4.0 * k.progress * (1.0 - k.progress);
        const double split = k.rgbSplit * glitch * 0.03 * kRW;  // pixels
        const double maxShift = 0.1 * glitch * kRW;

        // Columns whose samples stay inside the picture whatever the slide.
        std::vector<double> rowShift(kRH);
        for (int y = 0; y < kRH; ++y) {
            double lo = 1e9, hi = -1e9;
            for (int x = 32; x < 96; ++x) {
                const std::uint8_t* p = pixel(px, x, y);
                const double shift = p[1] / 2.0 - x;
                lo = std::min(lo, shift);
                hi = std::max(hi, shift);
                // llvmpipe: 1 LSB from filtering and rounding, on both ends.
                EXPECT_NEAR(p[0] - p[1], 2.0 * split, 2.0) << "red at (" << x << "," << y << ")";
                EXPECT_NEAR(p[2] - p[1], -2.0 * split, 2.0) << "blue at (" << x << "," << y << ")";
            }
            EXPECT_LE(hi - lo, 1.0) << "row " << y << " does not slide as one";  // 2 LSB of the ramp
            rowShift[y] = (lo + hi) / 2.0;
            EXPECT_LE(std::abs(rowShift[y]), maxShift + 0.5) << "row " << y;
        }
        int still = 0, slid = 0, halvesApart = 0;
        for (int band = 0; band < kRH / 4; ++band) {
            for (int y = band * 4 + 1; y < band * 4 + 4; ++y) {
                EXPECT_NEAR(rowShift[y], rowShift[band * 4], 0.5) << "band " << band << " row " << y;
            }
            const double s = rowShift[band * 4];
            still += std::abs(s) <= 0.5;
            slid += std::abs(s) > 1.0;
            if (band % 2 == 1) halvesApart += std::abs(s - rowShift[band * 4 - 4]) > 1.0;
        }
        if (glitch == 0.0) {
            EXPECT_EQ(slid, 0);
        } else {
            // About half the bands slide; bands are half a block high.
            EXPECT_GT(still, 2);
            EXPECT_GT(slid, 2);
            EXPECT_GT(halvesApart, 0);
        }
    }
}

// The pattern takes a new step "Speed" times per second of instance time,
// and stands still at "Speed" 0.
TEST_F(GlitchRevealStill, PatternStepsSpeedTimesPerSecond) {
    inst->setParam("Intensity", 1.0f);
    inst->setParam(0u, 0.5f);
    auto frameAt = [&](double t) {
        // The instance time is the sum of the host's steps, each at most 0.1 s.
        inst->setTime(1000.0 + t);
        return draw(*inst);
    };

    inst->setParam("Speed", 10.0f);
    frameAt(0.0);
    const Bytes f02 = frameAt(0.02), f07 = frameAt(0.07), f13 = frameAt(0.13), f22 = frameAt(0.22);
    EXPECT_TRUE(samePixels(f07, f02, kW)) << "one step: 0.02 s and 0.07 s";
    EXPECT_FALSE(samePixels(f13, f07, kW)) << "a new step at 0.1 s";
    EXPECT_FALSE(samePixels(f22, f13, kW)) << "a new step at 0.2 s";

    inst->setParam("Speed", 0.0f);
    const Bytes s0 = frameAt(0.3), s1 = frameAt(0.4), s2 = frameAt(0.9);
    EXPECT_TRUE(samePixels(s1, s0, kW));
    EXPECT_TRUE(samePixels(s2, s0, kW));
}

}  // namespace
