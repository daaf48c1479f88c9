// Descriptor factories, layout validation and adoption.
#include "framework/Params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace kelvaro;

namespace {

// Checks how descriptors come into being and how a list of them is accepted or refused. Factories
// fill the fields of a descriptor, validateLayout walks the list and stops at the first fault, and
// adopt moves a sound list into a layout whose values start at the defaults. Faults have a strict
// order: the lowest faulty index wins, and within one descriptor the rule with the lowest number
// wins. The tables pin the exact message for each fault, so changing a wording or the order of the
// checks shows up here. Errors travel through an optional string that is written on failure only.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Descriptors are move-only, so lists are built by moving each one in.
template <typename... D>
std::vector<ParamDesc> listOf(D&&... descs) {
    // The fold over the comma operator below runs from left to right, so arguments keep their
    // order. Positions matter, because each id is compared with its place in the list.
    std::vector<ParamDesc> list;
    (list.push_back(std::forward<D>(descs)), ...);
    return list;
}

// Edits one descriptor after its factory has run, to reach field combinations the factory does not
// offer, such as a smoothed Integer. The descriptor comes in by value and moves out again, since
// it cannot be copied.
template <typename F>
ParamDesc with(ParamDesc d, F change) {
    change(d);
    return d;
}

// A descriptor that passes every rule as long as its id equals its position and its name is set
// and unique. A row built on it therefore fails only for the fault that was put in.
ParamDesc plain(uint32_t id, std::string name) {
    return FloatParam(id, std::move(name), 0.5f, 0.0f, 1.0f, 0.0f);
}

// Three texts, so a sound option range over them is 0..2 and index 3 is the first one outside.
std::vector<std::string> abc() { return {"A", "B", "C"}; }

// A faulty list and the complete message expected for it. The list is built on demand, because a
// table of constants cannot hand out move-only descriptors.
struct FaultCase {
    const char* label;
    std::function<std::vector<ParamDesc>()> make;
    const char* message;
};

// Rows follow the order of the rules, and several break more than one to fix which is reported. A
// message names the position in the list, not the id: four descriptors with ids 0, 1, 2, 4 give
// "parameter 3" with "id 4". The finite check comes before the range checks because comparisons
// with NaN are false and could let it slip through. Options have a range rule of their own, so
// 0..1 over three texts is reported as an option fault.
const FaultCase kFaults[] = {
    // rule 1
    {"id off by one", [] { return listOf(plain(0, "A"), plain(1, "B"), plain(2, "C"), plain(4, "Speed")); },
     "parameter 3 ('Speed'): id 4 must equal its position 3"},
    {"id checked before the empty name", [] { return listOf(plain(7, "")); },
     "parameter 0 (''): id 7 must equal its position 0"},
    // rule 2
    {"empty name", [] { return listOf(plain(0, "")); }, "parameter 0 (''): name is empty"},
    // rule 3
    {"duplicate reported at the later one", [] { return listOf(plain(0, "Blend"), plain(1, "Speed"), plain(2, "Blend")); },
     "parameter 2 ('Blend'): duplicate name"},
    {"plug-in name clashes with a framework name",
     [] { return listOf(plain(0, "FFT"), plain(1, "Modulation"), BufferParam(2, "FFT", 512)); },
     "parameter 2 ('FFT'): duplicate name"},
    {"duplicate before non-finite", [] { return listOf(plain(0, "A"), FloatParam(1, "A", kNaN, 0, 1, 0)); },
     "parameter 1 ('A'): duplicate name"},
    // rule 4
    {"NaN default even where later rules fail too", [] { return listOf(FloatParam(0, "A", kNaN, 1, 0, -1)); },
     "parameter 0 ('A'): non-finite default or range"},
    {"infinite max", [] { return listOf(FloatParam(0, "A", 0, 0, kInf, 0)); },
     "parameter 0 ('A'): non-finite default or range"},
    {"NaN min on an XPos", [] { return listOf(ParamDesc(0, "X", ParamKind::XPos, 0, kNaN, 1)); },
     "parameter 0 ('X'): non-finite default or range"},
    // rule 5
    {"XPos range 0..2", [] { return listOf(ParamDesc(0, "X", ParamKind::XPos, 0.5f, 0, 2)); },
     "parameter 0 ('X'): this kind always uses the range 0..1"},
    {"Boolean range -1..1", [] { return listOf(ParamDesc(0, "On", ParamKind::Boolean, 0, -1, 1)); },
     "parameter 0 ('On'): this kind always uses the range 0..1"},
    {"Buffer range before its missing size", [] { return listOf(ParamDesc(0, "B", ParamKind::Buffer, 0, 0, 2)); },
     "parameter 0 ('B'): this kind always uses the range 0..1"},
    {"Alpha range 0..0.5", [] { return listOf(ParamDesc(0, "A", ParamKind::Alpha, 0, 0, 0.5f)); },
     "parameter 0 ('A'): this kind always uses the range 0..1"},
    // rule 6a..6c
    {"option without options", [] { return listOf(OptionParam(0, "Mode", {}, 0)); },
     "parameter 0 ('Mode'): option parameter without options"},
    {"option 0..1 over three texts is 6b, not 5",
     [] { return listOf(with(OptionParam(0, "Mode", abc(), 0), [](ParamDesc& d) { d.max = 1; })); },
     "parameter 0 ('Mode'): option range must be 0..(options - 1)"},
    {"option range starting at 1",
     [] { return listOf(with(OptionParam(0, "Mode", abc(), 1), [](ParamDesc& d) { d.min = 1; })); },
     "parameter 0 ('Mode'): option range must be 0..(options - 1)"},
    {"options on a Float",
     [] { return listOf(with(plain(0, "A"), [](ParamDesc& d) { d.options = {"x"}; })); },
     "parameter 0 ('A'): options given for a non-option parameter"},
    // rule 7
    {"Float min equals max", [] { return listOf(FloatParam(0, "A", 1, 1, 1, 0)); },
     "parameter 0 ('A'): min must be less than max"},
    {"Integer min above max", [] { return listOf(IntParam(0, "N", 5, 6, 5)); },
     "parameter 0 ('N'): min must be less than max"},
    // rule 8
    {"Float default above range", [] { return listOf(FloatParam(0, "A", 1.5f, 0, 1, 0)); },
     "parameter 0 ('A'): default outside range"},
    {"option default index past the end", [] { return listOf(OptionParam(0, "Mode", abc(), 3)); },
     "parameter 0 ('Mode'): default outside range"},
    {"option default index negative", [] { return listOf(OptionParam(0, "Mode", abc(), -1)); },
     "parameter 0 ('Mode'): default outside range"},
    // rule 9
    {"Integer default 2.5", [] { return listOf(ParamDesc(0, "N", ParamKind::Integer, 2.5f, 0, 10)); },
     "parameter 0 ('N'): default must be a whole number"},
    {"Option default 0.5",
     [] { return listOf(with(OptionParam(0, "Mode", abc(), 0), [](ParamDesc& d) { d.defaultValue = 0.5f; })); },
     "parameter 0 ('Mode'): default must be a whole number"},
    // rule 10
    {"smoothed Integer", [] { return listOf(with(IntParam(0, "N", 1, 0, 9), [](ParamDesc& d) { d.smoothing = 0.1f; })); },
     "parameter 0 ('N'): smoothing is only valid (and >= 0) for continuous parameters"},
    {"negative smoothing on a Float", [] { return listOf(FloatParam(0, "A", 0, 0, 1, -0.1f)); },
     "parameter 0 ('A'): smoothing is only valid (and >= 0) for continuous parameters"},
    {"NaN smoothing", [] { return listOf(FloatParam(0, "A", 0, 0, 1, kNaN)); },
     "parameter 0 ('A'): smoothing is only valid (and >= 0) for continuous parameters"},
    {"smoothed Boolean", [] { return listOf(with(BoolParam(0, "On", true), [](ParamDesc& d) { d.smoothing = 0.1f; })); },
     "parameter 0 ('On'): smoothing is only valid (and >= 0) for continuous parameters"},
    {"smoothed Option",
     [] { return listOf(with(OptionParam(0, "Mode", abc(), 0), [](ParamDesc& d) { d.smoothing = 0.1f; })); },
     "parameter 0 ('Mode'): smoothing is only valid (and >= 0) for continuous parameters"},
    // rule 11
    {"cyclic Integer", [] { return listOf(makeCyclic(IntParam(0, "N", 0, 0, 360))); },
     "parameter 0 ('N'): only Float parameters can be cyclic"},
    {"cyclic XPos", [] { return listOf(makeCyclic(XPosParam(0, "X", 0.5f, 0))); },
     "parameter 0 ('X'): only Float parameters can be cyclic"},
    // rule 12
    {"buffer without elements", [] { return listOf(BufferParam(0, "FFT", 0)); },
     "parameter 0 ('FFT'): buffer parameters need a size, other kinds must not have one"},
    {"Float with a buffer size", [] { return listOf(with(plain(0, "A"), [](ParamDesc& d) { d.bufferSize = 4; })); },
     "parameter 0 ('A'): buffer parameters need a size, other kinds must not have one"},
    // rule 13
    {"buffer with a default",
     [] { return listOf(with(BufferParam(0, "FFT", 512), [](ParamDesc& d) { d.defaultValue = 0.5f; })); },
     "parameter 0 ('FFT'): buffer parameters have no default value"},
    // a kind outside the enumeration would otherwise register no record
    {"unknown kind", [] { return listOf(ParamDesc(0, "K", static_cast<ParamKind>(12), 0, 0, 1)); },
     "parameter 0 ('K'): unknown parameter kind"},
    {"negative kind", [] { return listOf(ParamDesc(0, "K", static_cast<ParamKind>(-1), 0, 0, 1)); },
     "parameter 0 ('K'): unknown parameter kind"},
    // first fault of one descriptor, in rule order
    {"rules 7, 8, 10, 11 and 12 broken: 7 reported",
     [] {
         // Range 2..1 breaks rule 7, the default 9 lies outside it for rule 8, and the three edits
         // break rules 10, 11 and 12. Rule 9 holds, since 9 is a whole number.
         return listOf(with(ParamDesc(0, "Z", ParamKind::Integer, 9, 2, 1), [](ParamDesc& d) {
             d.smoothing = 1;
             d.cyclic = true;
             d.bufferSize = 3;
         }));
     },
     "parameter 0 ('Z'): min must be less than max"},
    {"rules 8 and 9 broken: 8 reported", [] { return listOf(ParamDesc(0, "N", ParamKind::Integer, 20.5f, 0, 10)); },
     "parameter 0 ('N'): default outside range"},
    // lowest faulty index wins
    {"late rule at index 0 beats early rule at index 1",
     [] { return listOf(with(BufferParam(0, "FFT", 8), [](ParamDesc& d) { d.defaultValue = 1; }), plain(5, "")); },
     "parameter 0 ('FFT'): buffer parameters have no default value"},
    {"fault after many good ones",
     [] {
         // Index 5 has the default 2 on a range of 0..1, and index 6 repeats its name. Reporting
         // index 5 means all rules run on one descriptor before the next is looked at; a separate
         // pass over the names first would report the duplicate.
         return listOf(plain(0, "A"), IntParam(1, "B", 3, 1, 8), BoolParam(2, "C", true),
                       OptionParam(3, "D", abc(), 2), XPosParam(4, "E", 0.5f, 0.1f), FloatParam(5, "F", 2, 0, 1, 0),
                       plain(6, "F"));
     },
     "parameter 5 ('F'): default outside range"},
};

// Goes through the fault table and asks for the full text, not just for a refusal.
TEST(ValidateLayout, FirstFaultGivesItsExactMessage) {
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.label);
        const std::vector<ParamDesc> descs = c.make();
        // A filled string shows that the message replaces the old content instead of being
        // appended to it.
        std::string error = "untouched";
        EXPECT_FALSE(validateLayout(descs, &error));
        EXPECT_EQ(error, c.message);
        // The error pointer is optional. The same list is used again, which works because
        // validation only reads it.
        EXPECT_FALSE(validateLayout(descs, nullptr));  // no string to write to
    }
}

// A list that must be accepted. There is no message field, since success writes none.
struct PassCase {
    const char* label;
    std::function<std::vector<ParamDesc>()> make;
};

// These rows mark the limits of the rules. A single option has the range 0..0, so the rule that
// min must be below max cannot apply to options. Name comparison is case sensitive, which keeps
// "Blend" and "blend" apart. The colour factory may be given Float, and an empty list is valid.
const PassCase kPasses[] = {
    {"empty list", [] { return std::vector<ParamDesc>(); }},
    {"option defaulting to its last text", [] { return listOf(OptionParam(0, "Mode", abc(), 2)); }},
    {"single option text, range 0..0", [] { return listOf(OptionParam(0, "Mode", {"Only"}, 0)); }},
    {"names differing only in case", [] { return listOf(plain(0, "Blend"), plain(1, "blend")); }},
    {"colour factory given Float", [] { return listOf(ColorParam(0, "Tint", ParamKind::Float, 0.3f)); }},
    {"smoothed continuous kinds",
     [] {
         // Positions and colours may be smoothed just like Float. The colour factory has no
         // smoothing argument, so that field is set afterwards.
         return listOf(FloatParam(0, "A", 1, 0.25f, 4, 0.1f), XPosParam(1, "X", 0.5f, 0.05f),
                       YPosParam(2, "Y", 0.5f, 0.05f), with(ColorParam(3, "R", ParamKind::Red, 1),
                                                            [](ParamDesc& d) { d.smoothing = 0.2f; }),
                       with(ParamDesc(4, "Al", ParamKind::Alpha, 1, 0, 1), [](ParamDesc& d) { d.smoothing = 1; }));
     }},
    {"cyclic angle", [] { return listOf(makeCyclic(FloatParam(0, "Angle", 0, 0, 360, 0.1f))); }},
    {"one of every kind",
     [] {
         // The ids run from 0 to 11 in step with the positions, so a new entry belongs at the end
         // or the ones behind it must be renumbered.
         return listOf(plain(0, "F"), IntParam(1, "I", -3, -10, 10), BoolParam(2, "B", false),
                       ParamDesc(3, "E", ParamKind::Event, 0, 0, 1), OptionParam(4, "O", abc(), 1),
                       XPosParam(5, "X", 0, 0), YPosParam(6, "Y", 1, 0), ColorParam(7, "R", ParamKind::Red, 1),
                       ColorParam(8, "G", ParamKind::Green, 0), ColorParam(9, "Bl", ParamKind::Blue, 0.5f),
                       ColorParam(10, "Al", ParamKind::Alpha, 1), BufferParam(11, "FFT", 512));
     }},
};

// Success leaves the string alone instead of clearing it. A caller who reuses a string must
// therefore go by the return value and not by whether the text is empty.
TEST(ValidateLayout, SoundListsPassAndLeaveTheErrorAlone) {
    for (const PassCase& c : kPasses) {
        SCOPED_TRACE(c.label);
        const std::vector<ParamDesc> descs = c.make();
        std::string error = "untouched";
        EXPECT_TRUE(validateLayout(descs, &error));
        EXPECT_EQ(error, "untouched");
    }
}

TEST(SetError, WritesUnlessAimedAtItself) {
    std::string error;
    // The result is false in each call here, so a failing function can report and leave in one
    // statement: return setError(error, message).
    EXPECT_FALSE(setError(&error, "boom"));
    EXPECT_EQ(error, "boom");
    // Without a string the message is dropped, but the caller still gets its false.
    EXPECT_FALSE(setError(nullptr, "boom"));
    std::string self = "same";
    // Message and destination are the same string. Clearing the destination before reading the
    // message would lose the text, so it has to come out intact.
    EXPECT_FALSE(setError(&self, self));
    EXPECT_EQ(self, "same");
}

// Looks at the fields directly, without validation, because a factory does not check its
// arguments; the fault table above uses the factories to build broken descriptors too.
TEST(Factories, FillTheFieldsOfTheirKind) {
    // After id and name the arguments are default, min, max and smoothing. All four values differ,
    // so two swapped ones would be noticed.
    const ParamDesc f = FloatParam(3, "Speed", 1, 0.25f, 4, 0.1f);
    EXPECT_EQ(f.id, 3u);
    EXPECT_EQ(f.name, "Speed");
    EXPECT_EQ(f.kind, ParamKind::Float);
    EXPECT_EQ(f.defaultValue, 1.0f);
    EXPECT_EQ(f.min, 0.25f);
    EXPECT_EQ(f.max, 4.0f);
    EXPECT_EQ(f.smoothing, 0.1f);
    // Fields the factory has no argument for must stay neutral. A leftover buffer size or option
    // text would make the validator refuse a Float.
    EXPECT_FALSE(f.cyclic);
    EXPECT_EQ(f.bufferSize, 0u);
    EXPECT_TRUE(f.options.empty());
    EXPECT_TRUE(f.group.empty());

    const ParamDesc i = IntParam(0, "Count", 24, 1, 256);
    EXPECT_EQ(i.kind, ParamKind::Integer);
    // Whole-number parameters keep default and limits as floats, like the other kinds, so the
    // store can hold one plain list of floats.
    EXPECT_EQ(i.defaultValue, 24.0f);
    EXPECT_EQ(i.min, 1.0f);
    EXPECT_EQ(i.max, 256.0f);

    EXPECT_EQ(BoolParam(0, "On", true).defaultValue, 1.0f);
    EXPECT_EQ(BoolParam(0, "On", false).defaultValue, 0.0f);
    EXPECT_EQ(BoolParam(0, "On", false).max, 1.0f);

    const ParamDesc o = OptionParam(0, "Mode", abc(), 2);
    EXPECT_EQ(o.kind, ParamKind::Option);
    EXPECT_EQ(o.defaultValue, 2.0f);
    EXPECT_EQ(o.min, 0.0f);
    // The upper limit is derived from the texts: three of them give 3 - 1 = 2, the index of the
    // last one.
    EXPECT_EQ(o.max, 2.0f);
    EXPECT_EQ(o.options, abc());
    // With no texts, subtracting one would give -1, or a huge number in unsigned arithmetic. The
    // factory stops at 0 and leaves it to the validator to refuse the empty list.
    EXPECT_EQ(OptionParam(0, "Mode", {}, 0).max, 0.0f);

    const ParamDesc c = ColorParam(0, "G", ParamKind::Green, 0.7f);
    EXPECT_EQ(c.kind, ParamKind::Green);
    EXPECT_EQ(c.defaultValue, 0.7f);

    // The two positions get different defaults and smoothing times, so a factory that mixed them
    // up would fail.
    const ParamDesc x = XPosParam(0, "X", 0.25f, 0.05f);
    const ParamDesc y = YPosParam(0, "Y", 0.75f, 0.03f);
    EXPECT_EQ(x.kind, ParamKind::XPos);
    EXPECT_EQ(x.smoothing, 0.05f);
    EXPECT_EQ(y.kind, ParamKind::YPos);
    EXPECT_EQ(y.defaultValue, 0.75f);
    EXPECT_EQ(y.smoothing, 0.03f);

    const ParamDesc b = BufferParam(0, "FFT", 512);
    EXPECT_EQ(b.kind, ParamKind::Buffer);
    EXPECT_EQ(b.bufferSize, 512u);
    // A buffer has no host value, and the validator refuses any default other than 0, so the
    // factory has to leave it at 0.
    EXPECT_EQ(b.defaultValue, 0.0f);

    // makeCyclic and withGroup take a descriptor by move and give it back changed, so they can be
    // wrapped around a factory call.
    EXPECT_TRUE(makeCyclic(plain(0, "A")).cyclic);
    EXPECT_EQ(withGroup(plain(0, "A"), "Audio").group, "Audio");
    std::vector<ParamDesc> list;
    // Does in one call what withGroup and a push_back would do: sets the group and appends to the
    // list.
    addParamToGroup(list, plain(0, "A"), "Modulation");
    // Fatal, because the next lines read the first element.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "A");
    EXPECT_EQ(list[0].group, "Modulation");
}

TEST(IsContinuousKind, ModulationMovesOnlyContinuousKinds) {
    // Eight of these codes count as continuous and six do not. The table uses raw numbers, so
    // moving a continuous kind to the place of another one in the enumeration breaks it. 12 and -1
    // name no kind and must answer false, so a stray number is never modulated.
    const std::pair<int32_t, bool> cases[] = {
        {0, true},  {1, true},  {2, false}, {3, false},  {4, false}, {5, true},   {6, true},
        {7, true},  {8, true},  {9, true},  {10, true},  {11, false}, {12, false}, {-1, false},
    };
    for (const auto& [kind, continuous] : cases) {
        // The cast makes values outside the enumeration possible, which is how the last two codes
        // get in.
        EXPECT_EQ(isContinuousKind(static_cast<ParamKind>(kind)), continuous) << "kind " << kind;
    }
}

TEST(Adopt, TakesASoundListAndStartsFromTheDefaults) {
    ParamLayout layout;
    // A is smoothed on purpose: it shows below that even such a parameter starts at its default.
    std::vector<ParamDesc> descs = listOf(FloatParam(0, "A", 2, 0.25f, 4, 0.1f), OptionParam(1, "Mode", abc(), 2),
                                          BufferParam(2, "FFT", 512));
    std::string error = "untouched";
    // The list is handed over for good; from here on only the layout's own copy in descs is used.
    ASSERT_TRUE(layout.adopt(std::move(descs), &error));
    EXPECT_EQ(error, "untouched");
    ASSERT_EQ(layout.size(), 3u);
    EXPECT_EQ(layout.descs[1].name, "Mode");
    // The defaults in list order: 2 for A, option index 2 for Mode and 0 for the buffer. The
    // buffer has its own entry, so one index fits descs and values alike.
    EXPECT_EQ(layout.targets, (std::vector<float>{2, 2, 0}));
    // Current values begin on their targets, so nothing glides up from 0 during the first frames.
    EXPECT_EQ(layout.currentValues, layout.targets);
}

// An empty list is a success, and a size of 0 alone does not tell it from a refused one. Only the
// return value does.
TEST(Adopt, EmptyListGivesAnEmptyLayout) {
    ParamLayout layout;
    EXPECT_TRUE(layout.adopt(std::vector<ParamDesc>(), nullptr));
    EXPECT_EQ(layout.size(), 0u);
    EXPECT_TRUE(layout.targets.empty());
}

// A refused list does not leave the old parameters in place. Callers who want to keep a working
// layout must validate the new list before they call adopt.
TEST(Adopt, FaultyListEmptiesTheLayoutWhateverItHeld) {
    ParamLayout layout;
    // Fills the layout first, so that the empty state at the end is the work of the failed call
    // and not just how it started.
    ASSERT_TRUE(layout.adopt(listOf(plain(0, "A"), plain(1, "B")), nullptr));
    ASSERT_EQ(layout.size(), 2u);

    // Only the second entry is at fault, id 2 at position 1. The sound first entry must not be
    // kept either, since a list is taken whole or not at all.
    std::vector<ParamDesc> bad = listOf(plain(0, "A"), plain(2, "B"));
    std::string error;
    EXPECT_FALSE(layout.adopt(std::move(bad), &error));
    EXPECT_EQ(error, "parameter 1 ('B'): id 2 must equal its position 1");
    EXPECT_EQ(layout.size(), 0u);
    // Descriptors, targets and current values are emptied together. If one of them kept its old
    // length, an index could be valid in one list and out of range in another.
    EXPECT_TRUE(layout.targets.empty());
    EXPECT_TRUE(layout.currentValues.empty());
    EXPECT_TRUE(bad.empty());  // consumed, not left to the caller
    // Index 0 was valid before the failed call. Code holding an index across adopt has to expect a
    // null pointer from now on.
    EXPECT_EQ(layout.get(0), nullptr);
}

}  // namespace
