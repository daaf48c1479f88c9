// The parameter store: host values, smoothing, display texts, rounding,
// modulation offsets and their application.
#include "framework/Params.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace kelvaro;

namespace {

// Builds small parameter layouts from descriptor factories, feeds them values and compares what
// comes back with exact numbers and texts. A host value enters through setTarget and lands in
// targets; an unsmoothed parameter takes it as its current value at once, while a smoothed one
// waits for smooth or snapCurrentToTargets. Display texts are made from the target, so they run
// ahead of a value that is still moving. Modulation is a separate path: computeOffsets turns
// sources and slots into one offset per parameter, and applyModulation adds an offset to a value
// using the descriptor alone. The tables hold a factory function per row, so each row starts from
// a fresh descriptor.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Wraps one descriptor in an adopted layout, so its id must be 0 to match its position. A rejected
// descriptor is reported with the validator's message, but the layout is still returned and the
// caller goes on with an empty one.
ParamLayout layoutOf(ParamDesc desc) {
    std::vector<ParamDesc> list;
    // A braced list would have to copy the descriptor, which is move-only, so it is pushed in by
    // move.
    list.push_back(std::move(desc));
    ParamLayout layout;
    std::string error;
    // EXPECT and not ASSERT, because the fatal form returns without a value and does not compile
    // in a function that returns a layout.
    EXPECT_TRUE(layout.adopt(std::move(list), &error)) << error;
    return layout;
}

// Three texts give an option range of 0..2, which is what the Option rows in the tables count on.
std::vector<std::string> abc() { return {"A", "B", "C"}; }

// One value sent by the host and the value the store must hold afterwards. make is a function
// because a move-only descriptor cannot be copied out of a const table.
struct TargetCase {
    const char* label;
    std::function<ParamDesc()> make;
    float input;
    float expected;
};

// Finite input is rounded for whole-number kinds and kept within the range: -3.7 on 1..256 ends at
// 1, and 7 on three options ends at index 2. Non-finite input is caught before any clamping, which
// is why +inf on 0.25..4 gives the default 1 and not 4. Boolean and Event switch at 0.5 inclusive,
// and a Buffer stays at 0.
const TargetCase kTargets[] = {
    {"Integer rounds half up", [] { return IntParam(0, "N", 1, 1, 256); }, 24.5f, 25},
    {"Integer below min", [] { return IntParam(0, "N", 1, 1, 256); }, -3.7f, 1},
    {"Integer above max", [] { return IntParam(0, "N", 1, 1, 256); }, 1000, 256},
    {"Integer huge value", [] { return IntParam(0, "N", 1, 1, 256); }, 1e30f, 256},
    {"Integer rounds -2.5 away from zero", [] { return IntParam(0, "N", 0, -10, 10); }, -2.5f, -3},
    {"Integer 2.4999 rounds down", [] { return IntParam(0, "N", 0, -10, 10); }, 2.4999f, 2},
    {"Option 1.49", [] { return OptionParam(0, "Mode", abc(), 0); }, 1.49f, 1},
    {"Option 0.5 rounds up", [] { return OptionParam(0, "Mode", abc(), 0); }, 0.5f, 1},
    {"Option past the end", [] { return OptionParam(0, "Mode", abc(), 0); }, 7, 2},
    {"Option negative", [] { return OptionParam(0, "Mode", abc(), 2); }, -1, 0},
    {"Boolean 0.5 inclusive", [] { return BoolParam(0, "On", false); }, 0.5f, 1},
    {"Boolean 0.4999", [] { return BoolParam(0, "On", true); }, 0.4999f, 0},
    {"Boolean 7", [] { return BoolParam(0, "On", false); }, 7, 1},
    {"Event 0.5", [] { return ParamDesc(0, "Go", ParamKind::Event, 0, 0, 1); }, 0.5f, 1},
    {"Event -3", [] { return ParamDesc(0, "Go", ParamKind::Event, 1, 0, 1); }, -3, 0},
    {"Buffer ignores the value", [] { return BufferParam(0, "FFT", 512); }, 0.8f, 0},
    {"Float inside", [] { return FloatParam(0, "A", 1, 0.25f, 4, 0); }, 2.2f, 2.2f},
    {"Float above", [] { return FloatParam(0, "A", 1, 0.25f, 4, 0); }, 5, 4},
    {"Float below", [] { return FloatParam(0, "A", 1, 0.25f, 4, 0); }, 0, 0.25f},
    {"XPos above", [] { return XPosParam(0, "X", 0.5f, 0); }, 1.5f, 1},
    {"Blue below", [] { return ColorParam(0, "B", ParamKind::Blue, 0.5f); }, -0.5f, 0},
    {"Float NaN gives the default", [] { return FloatParam(0, "A", 1, 0.25f, 4, 0); }, kNaN, 1},
    {"Float +inf gives the default, not max", [] { return FloatParam(0, "A", 1, 0.25f, 4, 0); }, kInf, 1},
    {"Integer -inf gives the default, not min", [] { return IntParam(0, "N", 24, 1, 256); }, -kInf, 24},
    {"Option NaN gives the default", [] { return OptionParam(0, "Mode", abc(), 2); }, kNaN, 2},
    {"Boolean inf gives the default", [] { return BoolParam(0, "On", false); }, kInf, 0},
    {"Alpha NaN gives the default", [] { return ColorParam(0, "Al", ParamKind::Alpha, 0.75f); }, kNaN, 0.75f},
};

TEST(SetTarget, ConvertsByKind) {
    for (const TargetCase& c : kTargets) {
        SCOPED_TRACE(c.label);
        ParamLayout layout = layoutOf(c.make());
        // A refused index ends the whole test here, since the comparisons below would then only
        // look at defaults.
        ASSERT_TRUE(layout.setTarget(0, c.input));
        // Exact comparison is intended: results are whole numbers, range limits, defaults or the
        // untouched input, so no tolerance is needed.
        EXPECT_EQ(layout.targets[0], c.expected);
        EXPECT_EQ(layout.current(0), c.expected);  // none of these is smoothed
    }
}

// A layout of size 1 has index 0 only, so 1 is the first index out of range. An empty layout has
// no valid index at all.
TEST(SetTarget, IndexOutsideTheListChangesNothing) {
    ParamLayout layout = layoutOf(FloatParam(0, "A", 0.5f, 0, 1, 0));
    EXPECT_FALSE(layout.setTarget(1, 0.9f));
    // The largest 32-bit index becomes 0 when one is added to it, so a bounds check written as
    // index + 1 <= size would let it through.
    EXPECT_FALSE(layout.setTarget(0xFFFFFFFFu, 0.9f));
    EXPECT_EQ(layout.targets[0], 0.5f);
    EXPECT_EQ(layout.currentValues[0], 0.5f);
    ParamLayout empty;
    EXPECT_FALSE(empty.setTarget(0, 1));
}

TEST(SetTarget, SmoothedParameterKeepsItsCurrentValue) {
    // The last argument is the smoothing time. Being above 0, it makes setTarget move only the
    // target and leave the current value at the default 0.
    ParamLayout layout = layoutOf(FloatParam(0, "A", 0, 0, 1, 0.05f));
    ASSERT_TRUE(layout.setTarget(0, 1));
    EXPECT_EQ(layout.targets[0], 1.0f);
    EXPECT_EQ(layout.current(0), 0.0f);
    // Snapping skips the approach entirely: no frame has run, yet the current value equals the
    // target afterwards.
    layout.snapCurrentToTargets();
    EXPECT_EQ(layout.current(0), 1.0f);
}

// Each frame removes a fixed share of the remaining distance, so that distance after n frames of
// 0.01 with smoothing 0.05 is exp(-0.2 n). It would never reach zero by itself; the landing comes
// from a snap once less than 1e-5 of the range is left.
TEST(Smooth, ApproachesTheTargetAndLandsOnIt) {
    ParamLayout layout = layoutOf(FloatParam(0, "A", 0, 0, 1, 0.05f));
    ASSERT_TRUE(layout.setTarget(0, 1));
    layout.smooth(0.01f);
    // 1 - exp(-0.2); the tolerance allows for expf's last-bit differences.
    EXPECT_NEAR(layout.current(0), 0.18127f, 1e-5f);
    // Frame 1 has already run above. After frame 57 the distance left is exp(-11.4), about
    // 1.12e-5, still over the threshold of 1e-5.
    for (int frame = 2; frame <= 57; ++frame) {
        layout.smooth(0.01f);
        ASSERT_LT(layout.current(0), 1.0f) << "landed early at frame " << frame;
    }
    // Frame 58 leaves exp(-11.6), about 9.2e-6, which is under the threshold. Landing here and not
    // one frame later shows that the distance is measured after the step.
    layout.smooth(0.01f);
    EXPECT_EQ(layout.current(0), 1.0f) << "frame 58";
    // A parameter that has landed must stay exactly on its target when more frames follow.
    layout.smooth(0.01f);
    EXPECT_EQ(layout.current(0), 1.0f);
}

TEST(Smooth, SnapThresholdScalesWithTheRange) {
    // 1e-5 of a 0..1000 range is 0.01: a value 0.009 away lands at once.
    ParamLayout wide = layoutOf(FloatParam(0, "A", 500, 0, 1000, 1));
    wide.setTarget(0, 500.009f);
    // This frame covers about 0.1% of the distance, or 9e-6. Floats near 500 are about 3e-5 apart,
    // so adding that step would round back to 500 and without the snap the value would never move.
    wide.smooth(0.001f);
    EXPECT_EQ(wide.current(0), 500.009f);
    // The same step on a 0..1 range is far above its threshold of 1e-5.
    ParamLayout narrow = layoutOf(FloatParam(0, "A", 0.5f, 0, 1, 1));
    narrow.setTarget(0, 0.509f);
    // The distance of 0.009 is 900 times the threshold here, so only the small step is taken and
    // the value stays below the target.
    narrow.smooth(0.001f);
    EXPECT_LT(narrow.current(0), 0.509f);
}

TEST(Smooth, IgnoresFramesWithoutTime) {
    ParamLayout layout = layoutOf(FloatParam(0, "A", 0, 0, 1, 0.05f));
    layout.setTarget(0, 1);
    // A negative time would push the value away from its target, and NaN fails every ordered
    // comparison, so a guard of the form dt <= 0 would let it pass. All four frames must leave the
    // value at 0, also one after the other on the same layout.
    for (float dt : {0.0f, -0.01f, kNaN, -kInf}) {
        layout.smooth(dt);
        EXPECT_EQ(layout.current(0), 0.0f) << "dt " << dt;
    }
}

// Two parameters share one layout so that a single smooth call has to tell them apart by their
// smoothing time.
TEST(Smooth, LeavesUnsmoothedParametersAlone) {
    std::vector<ParamDesc> list;
    list.push_back(FloatParam(0, "Smooth", 0, 0, 1, 0.05f));
    list.push_back(FloatParam(1, "Jump", 0, 0, 1, 0));
    ParamLayout layout;
    ASSERT_TRUE(layout.adopt(std::move(list), nullptr));
    layout.setTarget(0, 1);
    layout.setTarget(1, 1);
    EXPECT_EQ(layout.current(1), 1.0f);  // at once, without a frame
    layout.currentValues[1] = 0.25f;     // a stray value shows whether smooth touches it
    layout.smooth(0.01f);
    EXPECT_EQ(layout.current(1), 0.25f);
    EXPECT_GT(layout.current(0), 0.0f);
}

// Reads out of range answer with a neutral value: 0, a null pointer or an empty text. Callers get
// no error, so they must check the index themselves when 0 is also a valid reading.
TEST(Reads, IndexOutsideTheStore) {
    ParamLayout layout = layoutOf(FloatParam(0, "A", 0.7f, 0, 1, 0));
    EXPECT_EQ(layout.current(1), 0.0f);
    EXPECT_EQ(layout.currentInt(1), 0);
    EXPECT_EQ(layout.get(1), nullptr);
    EXPECT_EQ(layout.displayText(1), "");
    // Fatal on purpose: the next line dereferences this pointer.
    ASSERT_NE(layout.get(0), nullptr);
    EXPECT_EQ(layout.get(0)->name, "A");
    // The integer read rounds: 0.7 becomes 1, where a plain cast would give 0.
    EXPECT_EQ(layout.currentInt(0), 1);
}

TEST(RoundHalfAway, RoundsHalvesAwayAndSaturates) {
    // Halves move away from zero on both sides. Beyond the int32_t range the result sticks to the
    // nearest limit, because converting such a float directly is undefined behaviour; -2^31 itself
    // still fits. Non-finite input gives 0, so even +inf does not become the maximum.
    const std::pair<float, int32_t> cases[] = {
        {2.5f, 3},
        {-2.5f, -3},
        {0.5f, 1},
        {-0.5f, -1},
        {0.49999997f, 0},  // floor(x + 0.5) would give 1
        {1.4999999f, 1},
        {-7.0f, -7},
        {2147483520.0f, 2147483520},  // largest float below 2^31
        {2147483648.0f, std::numeric_limits<int32_t>::max()},
        {1e30f, std::numeric_limits<int32_t>::max()},
        {-2147483648.0f, std::numeric_limits<int32_t>::min()},
        {-1e30f, std::numeric_limits<int32_t>::min()},
        {kNaN, 0},
        {kInf, 0},
        {-kInf, 0},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(roundHalfAway(value), expected) << "value " << value;
}

// One target and the text shown for it. The target passes through setTarget, so it is converted by
// kind before it is formatted.
struct DisplayCase {
    const char* label;
    std::function<ParamDesc()> make;
    float target;
    const char* text;
};

// The width of the range picks the precision: from 10 upwards one decimal, below that two. So
// 0..10 shows 5 as "5.0", while 0.01..10 has width 9.99 and shows "5.00". Texts are cut to 15
// characters, numbers included: 3e38 has 39 digits before the point, and only the first 15
// survive.
const DisplayCase kDisplays[] = {
    {"Float 0..1", [] { return FloatParam(0, "A", 0, 0, 1, 0); }, 0.5f, "0.50"},
    {"Float 0..360", [] { return FloatParam(0, "A", 0, 0, 360, 0); }, 90, "90.0"},
    {"Float 0.01..10 has a range just under 10", [] { return FloatParam(0, "A", 1, 0.01f, 10, 0); }, 5, "5.00"},
    {"Float 0..10", [] { return FloatParam(0, "A", 0, 0, 10, 0); }, 5, "5.0"},
    {"Float negative", [] { return FloatParam(0, "A", 0, -1, 1, 0); }, -0.25f, "-0.25"},
    {"Float rounds to two places", [] { return FloatParam(0, "A", 0, 0, 1, 0); }, 0.666f, "0.67"},
    {"huge Float cut to 15", [] { return FloatParam(0, "A", 0, -3.4e38f, 3.4e38f, 0); }, 3e38f, "300000000549775"},
    {"XPos", [] { return XPosParam(0, "X", 0, 0); }, 0.25f, "0.25"},
    {"Integer", [] { return IntParam(0, "N", 1, 1, 256); }, 24, "24"},
    {"Integer negative", [] { return IntParam(0, "N", 0, -100, 100); }, -42, "-42"},
    {"Boolean on", [] { return BoolParam(0, "On", false); }, 1, "On"},
    {"Boolean off", [] { return BoolParam(0, "On", false); }, 0, "Off"},
    {"Event idle", [] { return ParamDesc(0, "Go", ParamKind::Event, 0, 0, 1); }, 0, "-"},
    {"Event triggered", [] { return ParamDesc(0, "Go", ParamKind::Event, 0, 0, 1); }, 1, "Triggered"},
    {"Option", [] { return OptionParam(0, "Mode", abc(), 0); }, 1, "B"},
    {"Option text cut to 15",
     [] { return OptionParam(0, "Mode", {"Exactly fifteen", "Much longer than fifteen"}, 0); }, 1,
     "Much longer tha"},
    {"Option of exactly 15 kept",
     [] { return OptionParam(0, "Mode", {"Exactly fifteen", "Much longer than fifteen"}, 0); }, 0,
     "Exactly fifteen"},
    {"Buffer", [] { return BufferParam(0, "FFT", 512); }, 0, ""},
};

TEST(DisplayText, ShowsTheTargetByKind) {
    for (const DisplayCase& c : kDisplays) {
        SCOPED_TRACE(c.label);
        ParamLayout layout = layoutOf(c.make());
        ASSERT_TRUE(layout.setTarget(0, c.target));
        EXPECT_EQ(layout.displayText(0), c.text);
    }
}

TEST(DisplayText, ComesFromTheTargetNotTheSmoothedValue) {
    // With smoothing 0.5 and no frame run, target and current value differ, which shows which of
    // the two the text is made from.
    ParamLayout layout = layoutOf(FloatParam(0, "A", 0, 0, 1, 0.5f));
    layout.setTarget(0, 0.75f);
    EXPECT_EQ(layout.current(0), 0.0f);
    EXPECT_EQ(layout.displayText(0), "0.75");
}

TEST(DisplayText, OptionIndexOutsideTheTextsIsEmpty) {
    ParamLayout layout = layoutOf(OptionParam(0, "Mode", abc(), 0));
    // setTarget cannot produce these; the store is public, so they are forced.
    for (float t : {-1.0f, -0.6f, 3.0f, 2.5f}) {
        // The index is rounded first and checked afterwards: -0.6 becomes -1 and 2.5 becomes 3,
        // both outside 0..2. Checking the raw value would wrongly accept 2.5 under a limit of 3.
        layout.targets[0] = t;
        EXPECT_EQ(layout.displayText(0), "") << "target " << t;
    }
    layout.targets[0] = -0.4f;  // rounds to 0
    EXPECT_EQ(layout.displayText(0), "A");
}

TEST(DisplayText, MatchesPrintfInTheCLocale) {
    // 0.125 and 0.375 are exact in binary and therefore true ties at two places. Others sit just
    // beside one: 99.95f is stored as about 99.949997 and prints as "99.9" with one decimal. At
    // one decimal -0.015 prints as "-0.0", so the sign must be kept as well.
    const float values[] = {0.125f, 0.375f, 0.005f, 1.0f / 3.0f, 2.675f, -0.015f, 123.45f, 99.95f, 0.0f};
    for (float v : values) {
        for (float range : {1.0f, 100.0f}) {
            ParamLayout layout = layoutOf(FloatParam(0, "A", 0, -range, range, 0));
            layout.setTarget(0, v);
            char expected[64];
            // The expected text is built from the stored target, so clamping is already in it:
            // 2.675 on -1..1 is compared as 1. The variable range is half the real width, but 2
            // and 200 fall on the same sides of 10 as 1 and 100 do.
            std::snprintf(expected, sizeof expected, range >= 10 ? "%.1f" : "%.2f", static_cast<double>(layout.targets[0]));
            EXPECT_EQ(layout.displayText(0), std::string(expected).substr(0, 15)) << "value " << v;
        }
    }
}

TEST(DisplayText, UsesAPointWhateverTheLocale) {
    const char* chosen = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"}) {
        // setlocale returns null and changes nothing when a locale is not installed, so the first
        // success is the one in force. Several spellings are tried because names differ between
        // systems.
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
    ParamLayout layout = layoutOf(FloatParam(0, "A", 0, 0, 1, 0));
    layout.setTarget(0, 0.5f);
    const std::string text = layout.displayText(0);
    // The locale belongs to the whole process. It is put back before the check, so a failure
    // cannot leave a decimal comma behind for later tests, such as the one comparing with
    // snprintf.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(text, "0.50") << "under " << chosen;
}

// A value, the offset added to it and the result, all in the parameter's own units rather than as
// a share of its range.
struct ModCase {
    const char* label;
    std::function<ParamDesc()> make;
    float value;
    float offset;
    float expected;
};

// A full circle with the wrap switched on; unit below is the plain counterpart that clamps.
ParamDesc angle() { return makeCyclic(FloatParam(0, "Angle", 0, 0, 360, 0)); }
ParamDesc unit() { return FloatParam(0, "A", 0, 0, 1, 0); }

// A cyclic value wraps by whole range widths: 90 + 765 = 855, less two turns of 360 gives 135, and
// 170 + 20 on -180..180 gives -170. A full turn from 0 lands on 0 and not on 360. Offset 0 returns
// the value as it is, even 1.5 on a range of 0..1. An infinite offset clamps on a plain parameter,
// but wrapping has no answer for it, so a cyclic value stays put.
const ModCase kMods[] = {
    {"cyclic wraps past max", angle, 350, 20, 10},
    {"cyclic wraps below min", angle, 10, -20, 350},
    {"cyclic full turn", angle, 0, 360, 0},
    {"cyclic several turns", angle, 90, 765, 135},
    {"cyclic offset 0 leaves max alone", angle, 360, 0, 360},
    {"cyclic around a negative min", [] { return makeCyclic(FloatParam(0, "Angle", 0, -180, 180, 0)); }, 170, 20,
     -170},
    {"clamps at max", unit, 0.9f, 0.3f, 1},
    {"clamps at min", unit, 0.1f, -0.3f, 0},
    {"adds inside the range", unit, 0.5f, 0.25f, 0.75f},
    {"offset 0 does not clamp", unit, 1.5f, 0, 1.5f},
    {"Integer is moved, not rounded", [] { return IntParam(0, "N", 3, 0, 10); }, 3, 2.4f, 5.4f},
    {"XPos clamps", [] { return XPosParam(0, "X", 0.5f, 0); }, 0.5f, 2, 1},
    {"Option unchanged", [] { return OptionParam(0, "Mode", abc(), 0); }, 1, 1, 1},
    {"Boolean unchanged", [] { return BoolParam(0, "On", false); }, 0, 1, 0},
    {"Event unchanged", [] { return ParamDesc(0, "Go", ParamKind::Event, 0, 0, 1); }, 0, 1, 0},
    {"Buffer unchanged", [] { return BufferParam(0, "FFT", 512); }, 0, 1, 0},
    {"infinite offset clamps", unit, 0.5f, kInf, 1},
    // a broken offset must not reach a uniform as NaN
    {"NaN offset leaves the value", unit, 0.5f, kNaN, 0.5f},
    {"NaN offset on a cyclic value", angle, 90, kNaN, 90},
    {"infinite offset on a cyclic value", angle, 90, kInf, 90},
};

TEST(ApplyModulation, WrapsCyclicAndClampsTheRest) {
    for (const ModCase& c : kMods) {
        SCOPED_TRACE(c.label);
        const ParamDesc d = c.make();
        // Sums such as 0.5 + 2.4 may differ in the last bits, so a few units in the last place are
        // allowed. NaN equals nothing and always fails here.
        EXPECT_FLOAT_EQ(d.applyModulation(c.value, c.offset), c.expected);
    }
}

// Layout for the offset tests: two continuous targets of different range,
// a cyclic one, an integer and two that modulation must not touch.
class ComputeOffsets : public ::testing::Test {
protected:
    // Runs before each test of the fixture. The order fixes the columns of the expected vectors
    // below, so a new parameter must go at the end and lengthen them all. Count spans 1..257 to
    // give a width of exactly 256.
    void SetUp() override {
        std::vector<ParamDesc> list;
        list.push_back(FloatParam(0, "Amount", 0, 0, 10, 0));
        list.push_back(OptionParam(1, "Mode", abc(), 0));
        list.push_back(makeCyclic(FloatParam(2, "Angle", 0, 0, 360, 0)));
        list.push_back(IntParam(3, "Count", 1, 1, 257));
        list.push_back(BoolParam(4, "On", false));
        list.push_back(ColorParam(5, "Red", ParamKind::Red, 0));
        ASSERT_TRUE(layout.adopt(std::move(list), nullptr));
    }

    // Runs the given slots against the shared layout and all eight sources, and returns the
    // offsets that come out.
    std::vector<float> run(float master, std::vector<ModulationSlot> slots) {
        // computeOffsets has to resize the vector to one entry per parameter and overwrite what
        // was there; a leftover 99 would show up in the comparison.
        std::vector<float> offsets(2, 99.0f);  // wrong size and stale values on purpose
        layout.computeOffsets(master, slots.data(), slots.size(), sources, 8, offsets);
        return offsets;
    }

    ParamLayout layout;
    // Off (a stray value there must still count for nothing), then seven
    // sources; index 4 is broken.
    const float sources[8] = {0.9f, 1.0f, 0.5f, 0.25f, kNaN, 1.0f, 0.0f, 0.75f};
};

TEST_F(ComputeOffsets, ScalesByRangeDepthMasterAndValue) {
    struct Case {
        const char* label;
        float master;
        std::vector<ModulationSlot> slots;
        std::vector<float> expected;
    };
    // Slots are written as source, target, depth. Each usable one adds depth x master x source
    // value x range width: 0.8 x 0.5 x 0.5 x 360 = 72 for Angle, and 0.25 x 256 = 64 for Count.
    // Slots on the same target add up, 5 + 2.5 = 7.5. A slot with a bad source, target, value or
    // depth contributes nothing, and the ones after it still count.
    const std::vector<Case> cases = {
        {"master 0 zeroes everything", 0, {{1, 0, 1}}, {0, 0, 0, 0, 0, 0}},
        {"NaN master", kNaN, {{1, 0, 1}}, {0, 0, 0, 0, 0, 0}},
        {"negative master", -1, {{1, 0, 1}}, {0, 0, 0, 0, 0, 0}},
        {"full depth shifts by the whole range", 1, {{1, 0, 1}}, {10, 0, 0, 0, 0, 0}},
        {"negative depth lowers", 1, {{1, 0, -1}}, {-10, 0, 0, 0, 0, 0}},
        {"half master halves", 0.5f, {{1, 0, -1}}, {-5, 0, 0, 0, 0, 0}},
        {"depth x master x value x range", 0.5f, {{2, 2, 0.8f}}, {0, 0, 72, 0, 0, 0}},
        {"Integer target", 1, {{3, 3, 1}}, {0, 0, 0, 64, 0, 0}},
        {"colour target", 1, {{7, 5, 1}}, {0, 0, 0, 0, 0, 0.75f}},
        {"two slots on one target add", 1, {{1, 0, 0.5f}, {2, 0, 0.5f}}, {7.5f, 0, 0, 0, 0, 0}},
        {"two slots on two targets", 1, {{1, 0, 0.1f}, {5, 2, -0.5f}}, {1, 0, -180, 0, 0, 0}},
        {"source Off", 1, {{0, 0, 1}}, {0, 0, 0, 0, 0, 0}},
        {"source past the list", 1, {{8, 0, 1}}, {0, 0, 0, 0, 0, 0}},
        {"negative source", 1, {{-1, 0, 1}}, {0, 0, 0, 0, 0, 0}},
        {"Option target", 1, {{1, 1, 1}}, {0, 0, 0, 0, 0, 0}},
        {"Boolean target", 1, {{1, 4, 1}}, {0, 0, 0, 0, 0, 0}},
        {"target outside the layout", 1, {{1, 6, 1}, {1, 0xFFFFFFFFu, 1}}, {0, 0, 0, 0, 0, 0}},
        {"NaN source value", 1, {{4, 0, 1}}, {0, 0, 0, 0, 0, 0}},
        {"NaN depth", 1, {{1, 0, kNaN}}, {0, 0, 0, 0, 0, 0}},
        {"infinite depth", 1, {{1, 0, kInf}}, {0, 0, 0, 0, 0, 0}},
        {"skipped slot does not stop the next", 1, {{0, 0, 1}, {1, 1, 1}, {2, 0, 1}}, {5, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<float> offsets = run(c.master, c.slots);
        // The sizes must agree before the loop, which indexes both vectors with the same counter.
        ASSERT_EQ(offsets.size(), c.expected.size());
        for (size_t i = 0; i < offsets.size(); ++i) EXPECT_FLOAT_EQ(offsets[i], c.expected[i]) << "offset " << i;
    }
}

// A null pointer has to win over a count above zero, or memory behind it would be read. The output
// is still resized to six zeros, so a caller can index it without asking whether modulation ran.
TEST_F(ComputeOffsets, MissingSequencesGiveZeros) {
    // A valid slot that would give Amount an offset of 10 if the sources were present, so the
    // zeros below come from the absent sources alone.
    const ModulationSlot slot{1, 0, 1};
    std::vector<float> offsets(1, 5.0f);
    layout.computeOffsets(1, nullptr, 2, sources, 8, offsets);
    EXPECT_EQ(offsets, std::vector<float>(6, 0.0f));
    // Brings back a wrong size and a stale value, so each call has to do the resizing and clearing
    // itself.
    offsets.assign(1, 5.0f);
    layout.computeOffsets(1, &slot, 1, nullptr, 8, offsets);
    EXPECT_EQ(offsets, std::vector<float>(6, 0.0f));
    offsets.assign(1, 5.0f);
    layout.computeOffsets(1, &slot, 1, sources, 0, offsets);  // no sources at all
    EXPECT_EQ(offsets, std::vector<float>(6, 0.0f));
}

}  // namespace
