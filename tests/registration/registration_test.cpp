// What a host sees of a plug-in's parameters through plugMain: the records
// behind the information queries, and values and display texts round-tripped
// through set, get and display on an instance.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using kvhost::Instance;
using kvhost::Library;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

const std::string kHealthy = std::string(KV_TEST_PLUGIN_DIR) + "/kv_test_healthy.so";
const std::string kEdges = KV_REG_EDGES_LIB;

// The healthy test plug-in declares 13 parameters; the block follows them.
constexpr FFUInt32 kOwnCount = 13;
constexpr FFUInt32 kFft = kOwnCount + 14;

const FFGLViewportStruct kViewport = {0, 0, 16, 16};

class Registration : public kvtest::HostTest {
protected:
    void TearDown() override { EXPECT_TRUE(kvhost::logLines().empty()) << kvhost::logLines().front(); }
    static std::unique_ptr<Library> load(const std::string& path) { return kvtest::loadWithLog(path); }
};

// One parameter as the information queries must answer it. Types and usages
// are the numbers of the standard, written out so that a wrong constant in
// our own headers cannot hide behind itself.
struct Record {
    FFUInt32 index;
    const char* name;
    FFUInt32 type;
    float min, max, defaultValue;
    FFUInt32 elementCount;
    std::vector<std::string> options;  // element names; their values are 0, 1, 2...
};

FFUInt32 elementCountOf(Library& lib, FFUInt32 index, FFInstanceID instance) {
    return lib.call(FF_GET_NUM_PARAMETER_ELEMENTS, index, instance).UIntValue;
}

std::string elementNameOf(Library& lib, FFUInt32 index, FFUInt32 element, FFInstanceID instance) {
    GetParameterElementStruct query{index, element};
    const auto* text = static_cast<const char*>(lib.call(FF_GET_PARAMETER_ELEMENT_NAME, &query, instance).PointerValue);
    return text ? text : "<null>";
}

float elementValueOf(Library& lib, FFUInt32 index, FFUInt32 element, FFInstanceID instance) {
    GetParameterElementStruct query{index, element};
    return kvhost::bitsFloat(lib.call(FF_GET_PARAMETER_ELEMENT_VALUE, &query, instance).UIntValue);
}

// Checks every record through the global queries and the element queries
// both from the prototype and from an instance, which a host may ask either.
void expectRecords(Library& lib, const std::vector<Record>& records) {
    auto inst = Instance::create(lib, kViewport);
    ASSERT_NE(inst, nullptr);
    for (const Record& r : records) {
        SCOPED_TRACE(std::string("parameter ") + std::to_string(r.index) + " '" + r.name + "'");
        EXPECT_EQ(lib.paramName(r.index), r.name);
        EXPECT_EQ(lib.paramType(r.index), r.type);
        const RangeStruct range = lib.paramRange(r.index);
        EXPECT_EQ(range.min, r.min);
        EXPECT_EQ(range.max, r.max);
        EXPECT_EQ(lib.paramDefault(r.index), r.defaultValue);
        // A new instance starts at the default the host was shown.
        EXPECT_EQ(inst->getParam(r.index), r.defaultValue);
        EXPECT_EQ(lib.paramVisibility(r.index), 1u);
        for (FFInstanceID id : {FFInstanceID(nullptr), inst->id()}) {
            EXPECT_EQ(elementCountOf(lib, r.index, id), r.elementCount) << (id ? "instance" : "prototype");
            for (size_t e = 0; e < r.options.size(); ++e) {
                const auto element = static_cast<FFUInt32>(e);
                EXPECT_EQ(elementNameOf(lib, r.index, element, id), r.options[e]);
                EXPECT_EQ(elementValueOf(lib, r.index, element, id), static_cast<float>(e));
            }
        }
        // Only the buffer announces a use: the audio spectrum.
        EXPECT_EQ(lib.paramUsage(r.index), r.type == 12 ? 1u : 0u);
    }
}

TEST_F(Registration, EveryKindAsTheHostSeesIt) {
    auto lib = load(kHealthy);
    ASSERT_TRUE(lib);
    ASSERT_EQ(lib->paramCount(), kOwnCount + 15);
    // Own parameters first, in declaration order; then the one buffer.
    // Options and switches show 0..1 whatever their number of states.
    expectRecords(*lib, {
        {0,  "Level",         10,  0.0f,  1.0f,   1.0f,  1, {}},
        {1,  "Count",         13,  1.0f,  256.0f, 8.0f,  1, {}},
        {2,  "Enabled",       0,   0.0f,  1.0f,   1.0f,  0, {}},
        {3,  "Trigger",       1,   0.0f,  1.0f,   0.0f,  0, {}},
        {4,  "Mode",          11,  0.0f,  1.0f,   2.0f,  3, {"Alpha", "Beta", "Gamma"}},
        {5,  "Center X",      5,   0.0f,  1.0f,   0.5f,  1, {}},
        {6,  "Center Y",      6,   0.0f,  1.0f,   0.5f,  1, {}},
        {7,  "Red",           2,   0.0f,  1.0f,   1.0f,  1, {}},
        {8,  "Green",         3,   0.0f,  1.0f,   0.5f,  1, {}},
        {9,  "Blue",          4,   0.0f,  1.0f,   0.25f, 1, {}},
        {10, "Opacity Level", 203, 0.0f,  1.0f,   1.0f,  1, {}},
        {11, "Angle",         10,  0.0f,  360.0f, 0.0f,  1, {}},
        {12, "Scale",         10,  0.25f, 4.0f,   1.0f,  1, {}},
        {kFft, "FFT",         12,  0.0f,  1.0f,   0.0f,  512, {}},
    });
}

TEST_F(Registration, OnlyTheFrameworkParametersCarryGroups) {
    auto lib = load(kHealthy);
    ASSERT_TRUE(lib);
    const FFUInt32 count = lib->paramCount();
    ASSERT_EQ(count, kOwnCount + 15);
    for (FFUInt32 i = 0; i < count; ++i) {
        const char* expected = i < kOwnCount ? "" : i < kOwnCount + 10 ? "Modulation" : "Audio";
        EXPECT_EQ(lib->paramGroup(i), expected) << lib->paramName(i);
    }
}

// The SDK clamps a standard parameter's default into 0..1 unless the plug-in
// puts the real one back; integers and the modulation depths must not be
// touched either.
TEST_F(Registration, DefaultsOutsideZeroToOneReachTheHost) {
    auto lib = load(kEdges);
    ASSERT_TRUE(lib);
    ASSERT_EQ(lib->paramCount(), 6u + 15u);
    expectRecords(*lib, {
        {0,  "Zoom",         10, 0.25f,   4.0f,    2.5f,  1, {}},
        {1,  "Offset",       10, -1.0f,   1.0f,    -0.5f, 1, {}},
        {2,  "Distance",     10, 0.0f,    1e20f,   0.0f,  1, {}},
        {3,  "Span",         10, 0.0f,    10.0f,   0.0f,  1, {}},
        {4,  "Steps",        13, -1000.0f, 1000.0f, -5.0f, 1, {}},
        {5,  "Style",        11, 0.0f,    1.0f,    1.0f,  2, {"Plain", "A Very Long Option Name"}},
        {6 + 2, "Mod 1 Target", 11, 0.0f, 1.0f,    1.0f,  2, {"Zoom", "Offset"}},
        {6 + 3, "Mod 1 Depth",  10, -1.0f, 1.0f,   -0.5f, 1, {}},
        {6 + 6, "Mod 2 Depth",  10, -1.0f, 1.0f,   -1.0f, 1, {}},
    });
}

// Rows run in order on one instance, so each non-finite value follows a
// value other than the default it must fall back to.
struct RoundTrip {
    FFUInt32 index;
    float value;
    float expected;  // what get-parameter answers afterwards
    const char* text;
};

void expectRoundTrips(Library& lib, const std::vector<RoundTrip>& rows) {
    auto inst = Instance::create(lib, kViewport);
    ASSERT_NE(inst, nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
        const RoundTrip& r = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": '" + lib.paramName(r.index) + "' set to " +
                     std::to_string(r.value));
        EXPECT_EQ(inst->setParam(r.index, r.value), FF_SUCCESS);
        EXPECT_EQ(inst->getParam(r.index), r.expected);
        const char* text = inst->display(r.index);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, r.text);
    }
}

TEST_F(Registration, ValuesAndTextsOfEveryKind) {
    auto lib = load(kHealthy);
    ASSERT_TRUE(lib);
    expectRoundTrips(*lib, {
        // Float 0..1 (smoothed: the target answers at once)
        {0, 0.5f, 0.5f, "0.50"},
        {0, 0.123f, 0.123f, "0.12"},
        {0, 1.7f, 1.0f, "1.00"},
        {0, -0.2f, 0.0f, "0.00"},
        {0, kNaN, 1.0f, "1.00"},
        {0, 0.5f, 0.5f, "0.50"},
        {0, kInf, 1.0f, "1.00"},
        {0, 0.5f, 0.5f, "0.50"},
        {0, -kInf, 1.0f, "1.00"},
        // Integer 1..256: halves away from zero, then clamped
        {1, 24.5f, 25.0f, "25"},
        {1, 24.4f, 24.0f, "24"},
        {1, -3.7f, 1.0f, "1"},
        {1, 1000.0f, 256.0f, "256"},
        {1, kNaN, 8.0f, "8"},
        // Boolean: on from 0.5
        {2, 0.4999f, 0.0f, "Off"},
        {2, 0.5f, 1.0f, "On"},
        {2, 0.0f, 0.0f, "Off"},
        {2, kNaN, 1.0f, "On"},
        // Event: like a switch, and it stays as set
        {3, 0.5f, 1.0f, "Triggered"},
        {3, 0.2f, 0.0f, "-"},
        {3, 7.0f, 1.0f, "Triggered"},
        {3, kNaN, 0.0f, "-"},
        // Option with three texts: the index, rounded and clamped
        {4, 1.49f, 1.0f, "Beta"},
        {4, 0.4f, 0.0f, "Alpha"},
        {4, 0.5f, 1.0f, "Beta"},
        {4, 7.0f, 2.0f, "Gamma"},
        {4, -1.0f, 0.0f, "Alpha"},
        {4, kNaN, 2.0f, "Gamma"},
        // Positions and colours live in 0..1
        {5, 0.75f, 0.75f, "0.75"},
        {5, 2.0f, 1.0f, "1.00"},
        {5, -1.0f, 0.0f, "0.00"},
        {5, kNaN, 0.5f, "0.50"},
        {6, 0.3f, 0.3f, "0.30"},
        {7, 0.333f, 0.333f, "0.33"},
        {8, 1.5f, 1.0f, "1.00"},
        {9, -0.5f, 0.0f, "0.00"},
        {10, 0.666f, 0.666f, "0.67"},
        // Cyclic 0..360: a host value is clamped, not wrapped; one decimal from a range of 10
        {11, 90.0f, 90.0f, "90.0"},
        {11, 12.34f, 12.34f, "12.3"},
        {11, 400.0f, 360.0f, "360.0"},
        {11, -10.0f, 0.0f, "0.0"},
        // 0.25..4
        {12, 3.14159f, 3.14159f, "3.14"},
        {12, 0.1f, 0.25f, "0.25"},
        {12, 10.0f, 4.0f, "4.00"},
        {12, kNaN, 1.0f, "1.00"},
        // "LFO Rate" 0.01..10 spans 9.99: still two decimals
        {kOwnCount + 7, 5.0f, 5.0f, "5.00"},
        // The buffer keeps 0 and shows nothing
        {kFft, 0.8f, 0.0f, ""},
    });
}

TEST_F(Registration, TextsAreCutToFifteenCharacters) {
    auto lib = load(kEdges);
    ASSERT_TRUE(lib);
    expectRoundTrips(*lib, {
        // "100000002004087734272.0" in full
        {2, 1e20f, 1e20f, "100000002004087"},
        {5, 1.0f, 1.0f, "A Very Long Opt"},
        {5, 0.0f, 0.0f, "Plain"},
        // A range of exactly 10 already shows one decimal.
        {3, 5.0f, 5.0f, "5.0"},
        {3, 9.96f, 9.96f, "10.0"},
        // Negative integers round their halves away from zero too.
        {4, -2.5f, -3.0f, "-3"},
        {4, 2.5f, 3.0f, "3"},
        {4, -5000.0f, -1000.0f, "-1000"},
        {1, -2.0f, -1.0f, "-1.00"},
        {0, 3.0f, 3.0f, "3.00"},
        {0, kNaN, 2.5f, "2.50"},
    });
}

}  // namespace
