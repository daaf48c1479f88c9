// The digital displacement's pictures: blocks and shifts against the hashed
// formulas, moves only along the chosen axis and within bounds, one shift
// per block, and the pattern's pace, freeze and hold.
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
using kvtest::compare;
using kvtest::samePixels;
using namespace kvtest::effects;

struct Displacement {
    float intensity = 0.4f;
    float blockSize = 0.4f;
    float frequency = 0.4f;
    float speed = 1.0f;
    int direction = 0;  // 0 horizontal, 1 vertical, 2 both
    int seed = 0;
    bool freeze = false;
    float blend = 1.0f;

    Settings settings() const {
        return {{"Intensity", intensity}, {"Block Size", blockSize},   {"Frequency", frequency},
                {"Speed", speed},         {"Direction", float(direction)}, {"Seed", float(seed)},
                {"Freeze", freeze ? 1.0f : 0.0f}, {"Blend", blend}};
    }
};

Displacement with(void (*change)(Displacement&)) {
    Displacement d;
    change(d);
    return d;
}

// The displacement's formulas on the processor.
namespace displacement {

constexpr float kAspect = float(kWidth) / float(kHeight);

// The pattern counter after the settled frames of EffectPictureTest::render:
// a first frame of no time, then frames clamped to 0.1 s.
float settledStep(const Displacement& d) {
    double step = 0.0;
    for (int k = 1; k < kSettleFrames && !d.freeze; ++k) {
        step += double(d.speed * 6.0f) * double(std::min(float(kSettleStep), 0.1f));
    }
    return std::floor(float(std::fmod(step, 1000000.0)));
}

struct Shift {
    float x, y;
    bool nearBlockEdge;  // the GPU may put the pixel in the neighbouring block
};

Shift shiftAt(const Displacement& d, float step, float u, float v) {
    const bool vertical = d.direction == 1;
    const float sx = vertical ? v : u, sy = vertical ? u : v;
    const float aspect = vertical ? 1.0f / kAspect : kAspect;
    const float slab = kvtest::mixf(0.01f, 0.25f, d.blockSize * d.blockSize);
    const float seed = float(d.seed) * 31.0f;
    const float qy = sy / slab;
    const float row = std::floor(qy);
    const float widthMul = 1.0f + std::floor(kvtest::kvRandom3({row, step, seed + 3.0f}).x * 4.0f);
    const float qx = sx / (slab * widthMul / aspect);
    auto nearEdge = [](float q) { return std::fabs(q - std::round(q)) < 1e-3f; };
    const kvtest::V3 r = kvtest::kvRandom3({std::floor(qx), row, step * 13.0f + seed});
    const float moving = r.x >= 1.0f - d.frequency ? 1.0f : 0.0f;
    float ox = (r.y - 0.5f) * 0.4f * d.intensity * moving;
    float oy = (r.z - 0.5f) * 0.4f * d.intensity * moving;
    oy = d.direction == 2 ? oy * 0.35f : 0.0f;
    if (vertical) std::swap(ox, oy);
    return {ox, oy, nearEdge(qy) || nearEdge(qx)};
}

}  // namespace displacement

class DigitalDisplacement : public EffectPictureTest {
protected:
    DigitalDisplacement() : EffectPictureTest("KelvaroFX_DigitalDisplacement", detailPicture()) {}
};

TEST_F(DigitalDisplacement, MatchesTheHashedBlocks) {
    struct Case {
        const char* what;
        Displacement d;
    };
    const Case cases[] = {
        {"defaults", {}},
        {"every block, full distance", with([](Displacement& d) { d.frequency = 1.0f, d.intensity = 1.0f; })},
        {"vertical", with([](Displacement& d) { d.direction = 1, d.frequency = 0.8f, d.intensity = 0.7f; })},
        {"both, large slabs", with([](Displacement& d) { d.direction = 2, d.blockSize = 1.0f, d.frequency = 1.0f; })},
        {"thinnest slabs", with([](Displacement& d) { d.blockSize = 0.0f, d.frequency = 0.7f; })},
        {"another seed, held", with([](Displacement& d) { d.seed = 999, d.freeze = true, d.frequency = 0.9f; })},
        {"fastest", with([](Displacement& d) { d.speed = 4.0f, d.seed = 17, d.direction = 1; })},
        {"half blend", with([](Displacement& d) { d.frequency = 1.0f, d.blend = 0.5f; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes frame = render(c.d.settings());
        ASSERT_EQ(frame.size(), picture.size());
        const float step = displacement::settledStep(c.d);
        int checked = 0, wrong = 0, moved = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const float u = (x + 0.5f) / kWidth, v = (y + 0.5f) / kHeight;
                const auto s = displacement::shiftAt(c.d, step, u, v);
                if (s.nearBlockEdge) continue;
                ++checked;
                moved += s.x != 0.0f || s.y != 0.0f;
                const auto shifted = sampleInput(picture, mirrorRepeat(u + s.x), mirrorRepeat(v + s.y));
                const auto plain = sampleInput(picture, u, v);
                for (int ch = 0; ch < 4; ++ch) {
                    const float want = kvtest::mixf(plain[ch], shifted[ch], c.d.blend) * 255.0f;
                    // llvmpipe: 1 LSB from its 8-bit filter weights and
                    // float-to-unorm rounding
                    wrong += std::abs(int(pixelAt(frame, x, y)[ch]) - int(std::lround(want))) > 1;
                }
            }
        }
        EXPECT_GT(checked, kWidth * kHeight * 9 / 10) << "too many pixels on block edges";
        EXPECT_GT(moved, 0);
        EXPECT_EQ(wrong, 0) << "channel values off, of " << checked << " pixels";
    }
}

// On the ramp red counts columns and green rows, so each output pixel
// names the position it was sampled from.
class DigitalDisplacementOnRamp : public EffectPictureTest {
protected:
    DigitalDisplacementOnRamp() : EffectPictureTest("KelvaroFX_DigitalDisplacement", rampPicture()) {}

    // Source column and row of an output pixel, in pixels.
    static float sourceColumn(const uint8_t* p) { return (float(p[0]) - 2.0f) / 4.0f; }
    static float sourceRow(const uint8_t* p) { return (float(p[1]) - 2.0f) / 5.0f; }
};

// A shift along its slab only ("Both" adds 0.35 of it across), at most 0.2
// x "Intensity" of the picture; folding back at the borders never adds.
TEST_F(DigitalDisplacementOnRamp, MovesOnlyAlongTheDirectionAndWithinBounds) {
    struct Case {
        const char* what;
        Displacement d;
        float alongX, alongY;  // largest shift in pixels
    };
    const float W = kWidth, H = kHeight;
    const Case cases[] = {
        {"horizontal", with([](Displacement& d) { d.intensity = 1.0f, d.frequency = 1.0f; }), 0.2f * W, 0.0f},
        {"vertical", with([](Displacement& d) { d.intensity = 1.0f, d.frequency = 1.0f, d.direction = 1; }), 0.0f,
         0.2f * H},
        {"both", with([](Displacement& d) { d.intensity = 1.0f, d.frequency = 1.0f, d.direction = 2; }), 0.2f * W,
         0.35f * 0.2f * H},
        {"half intensity", with([](Displacement& d) { d.intensity = 0.5f, d.frequency = 1.0f, d.seed = 3; }),
         0.1f * W, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes frame = render(c.d.settings());
        ASSERT_EQ(frame.size(), picture.size());
        float widestX = 0.0f, widestY = 0.0f;
        int beyond = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = pixelAt(frame, x, y);
                const float dx = std::fabs(sourceColumn(p) - x), dy = std::fabs(sourceRow(p) - y);
                widestX = std::max(widestX, dx);
                widestY = std::max(widestY, dy);
                // a quarter pixel: red and green round to a quarter and a fifth of a pixel
                beyond += dx > c.alongX + 0.25f || dy > c.alongY + 0.25f;
            }
        }
        EXPECT_EQ(beyond, 0) << "pixels shifted too far or across the direction";
        // Every block moves by its own random share of the bound: the
        // widest of them comes near it.
        if (c.alongX > 0.0f) {
            EXPECT_GT(widestX, 0.5f * c.alongX);
        }
        if (c.alongY > 0.0f) {
            EXPECT_GT(widestY, 0.5f * c.alongY);
        }
    }
}

// A block spans its whole slab, so every line of a slab shifts alike: with
// slabs a quarter of the picture thick, the rows (columns) of one slab are
// one row (column) of source positions, and other slabs differ.
TEST_F(DigitalDisplacementOnRamp, EveryLineOfASlabShiftsAlike) {
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction == 0 ? "horizontal" : "vertical");
        Displacement d;
        d.intensity = 1.0f, d.frequency = 1.0f, d.blockSize = 1.0f, d.direction = direction;
        const Bytes frame = render(d.settings());
        ASSERT_EQ(frame.size(), picture.size());
        const bool rows = direction == 0;
        const int lines = rows ? kHeight : kWidth, length = rows ? kWidth : kHeight;
        const int slab = lines / 4;
        const int ch = rows ? 0 : 1;  // the channel that names the position along the line
        auto at = [&](int line, int i) { return rows ? pixelAt(frame, i, line)[ch] : pixelAt(frame, line, i)[ch]; };
        int unlike = 0, slabsThatDiffer = 0;
        for (int line = 0; line < lines; ++line) {
            const int first = line - line % slab;
            for (int i = 0; i < length; ++i) unlike += at(line, i) != at(first, i);
        }
        for (int s = 1; s < 4; ++s) {
            bool differs = false;
            for (int i = 0; i < length; ++i) differs = differs || at(s * slab, i) != at(0, i);
            slabsThatDiffer += differs;
        }
        EXPECT_EQ(unlike, 0) << "lines of one slab shifted differently";
        EXPECT_GT(slabsThatDiffer, 0) << "every slab shifted alike";
    }
}

// The pattern changes whenever the counter, 6 x "Speed" per second, passes
// a whole number, and only then.
TEST_F(DigitalDisplacement, PatternAdvancesSixTimesASecondPerSpeed) {
    const FFGLTextureStruct record = input.record();
    for (float speed : {1.0f, 4.0f, 0.5f}) {
        SCOPED_TRACE("Speed " + std::to_string(speed));
        kvhost::Framebuffer out = makeFramebuffer();
        auto inst = instantiate(*lib);
        ASSERT_TRUE(inst);
        apply(*inst, {{"Speed", speed}});
        constexpr int kFrames = 40;
        const auto frames = runFrames(*inst, {&record}, out, 0.0, kAnimStep, kFrames);
        ASSERT_EQ(frames.size(), size_t(kFrames));
        double step = 0.0;
        int changes = 0;
        for (int k = 1; k < kFrames; ++k) {
            const double before = std::floor(step);
            step += double(speed * 6.0f) * double(float(kAnimStep));
            const bool newPattern = std::floor(step) != before;
            changes += newPattern;
            EXPECT_EQ(!samePixels(frames[k], frames[k - 1], kWidth), newPattern) << "frame " << k;
        }
        EXPECT_GT(changes, 0);
        kvtest::expectCleanState(*inst);
    }
}

// "Freeze" and "Speed" 0 hold the pattern of the current step; turning
// "Freeze" off resumes from the held step.
TEST_F(DigitalDisplacement, FreezeAndSpeedZeroHoldThePatternAndFreezeResumes) {
    const FFGLTextureStruct record = input.record();
    constexpr int kFrames = 24, kThaw = 10;
    auto run = [&](const Settings& settings, int thawAt) {
        kvhost::Framebuffer out = makeFramebuffer();
        auto inst = instantiate(*lib);
        if (!inst) return std::vector<Bytes>{};
        apply(*inst, settings);
        std::vector<Bytes> frames;
        for (int k = 0; k < kFrames; ++k) {
            if (k == thawAt) {
                EXPECT_EQ(inst->setParam("Freeze", 0.0f), FF_SUCCESS);
            }
            frames.push_back(runFrames(*inst, {&record}, out, kAnimStep * k, kAnimStep, 1).at(0));
        }
        kvtest::expectCleanState(*inst);
        return frames;
    };
    const auto running = run({{"Speed", 1.0f}}, -1);
    const auto still = run({{"Speed", 0.0f}}, -1);
    const auto frozen = run({{"Speed", 1.0f}, {"Freeze", 1.0f}}, kThaw);
    ASSERT_EQ(running.size(), size_t(kFrames));
    ASSERT_EQ(still.size(), size_t(kFrames));
    ASSERT_EQ(frozen.size(), size_t(kFrames));
    EXPECT_FALSE(samePixels(running.back(), running.front(), kWidth)) << "the pattern never changed";
    for (int k = 0; k < kFrames; ++k) {
        EXPECT_TRUE(samePixels(still[k], running[0], kWidth)) << "speed 0, frame " << k;
    }
    for (int k = 0; k < kThaw; ++k) {
        EXPECT_TRUE(samePixels(frozen[k], running[0], kWidth)) << "frozen, frame " << k;
    }
    // Thawed at frame kThaw, the counter takes its first step from 0 then.
    for (int k = kThaw; k < kFrames; ++k) {
        EXPECT_TRUE(samePixels(frozen[k], running[k - kThaw + 1], kWidth)) << "thawed, frame " << k;
    }
}

}  // namespace
