// plugMain without a GL context: global queries, the prototype's life, the
// failure answers, and instantiation up to the point where GL is needed.
#include "TestPlugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Comparing all 64 bits means a failure answer with leftovers in its upper half does not match.
const uint64_t kFail = 0x00000000FFFFFFFFull;  // FF_FAIL with a clean upper half

// Widens without sign extension, so the expected upper half is zero even when bit 31 is set, as in
// the float bits of -0.25, 0xBE800000.
uint64_t u(uint32_t value)
{
    return value;
}

// The prototype and controls outlive a single test, so the fixture clears both on each side of
// every test. That is what lets the tests state exact counts of constructed and destroyed objects.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Deinitialise comes before the reset: deleting a leftover prototype increments destroyed,
        // and the reset then wipes that count.
        callUInt(FF_DEINITIALISE, 0);
        controls = TestControls{};
    }
    void TearDown() override
    {
        // Here the reset comes first, so no failure switch is still set when the layer is shut
        // down.
        controls = TestControls{};
        callUInt(FF_DEINITIALISE, 0);
    }
};

// The record is checked as raw bytes because a host reads it by offset: 4 + 4 + 4 + 16 + 4 makes
// 32, with no padding and no terminators after the id or name.
TEST_F(Dispatch, InfoRecordIsExactAndCreatesNoObject)
{
    FFMixed result = callUInt(FF_GET_INFO, 0);
    ASSERT_NE(result.PointerValue, nullptr);
    unsigned char bytes[32];
    std::memcpy(bytes, result.PointerValue, sizeof bytes);

    const uint32_t major = 2, minor = 1, type = FF_SOURCE;
    EXPECT_EQ(std::memcmp(bytes + 0, &major, 4), 0);
    EXPECT_EQ(std::memcmp(bytes + 4, &minor, 4), 0);
    EXPECT_EQ(std::memcmp(bytes + 8, "KT01", 4), 0);
    // A 16-character name fills the field; the type follows at once.
    EXPECT_EQ(std::memcmp(bytes + 12, "KV Test Sixteen!", 16), 0);
    EXPECT_EQ(std::memcmp(bytes + 28, &type, 4), 0);
    // The information comes from the static registration record, so a host can scan plug-ins
    // without running their constructors.
    EXPECT_EQ(controls.constructed, 0);
}

TEST_F(Dispatch, ExtendedInfoRecord)
{
    FFMixed result = callUInt(FF_GET_EXTENDED_INFO, 0);
    ASSERT_NE(result.PointerValue, nullptr);
    const auto* ext = static_cast<const PluginExtendedInfoStruct*>(result.PointerValue);
    // These are the plug-in's own version numbers, 1 and 0 in the registration, as opposed to the
    // 2 and 1 in the basic record.
    EXPECT_EQ(ext->PluginMajorVersion, 1u);
    EXPECT_EQ(ext->PluginMinorVersion, 0u);
    EXPECT_STREQ(ext->Description, "A test plug-in");
    EXPECT_STREQ(ext->About, "Test about text");
    EXPECT_EQ(ext->FreeFrameExtendedDataSize, 0u);
    EXPECT_EQ(ext->FreeFrameExtendedDataBlock, nullptr);
    EXPECT_EQ(controls.constructed, 0);
}

TEST_F(Dispatch, RemovedAndUnknownCodesFail)
{
    // Each code is tried with two inputs, so the refusal depends on the code and not on a zero
    // argument. The last value has all 32 bits set and covers the top of the code range.
    for (FFUInt32 code : {1u, 3u, 11u, 12u, 14u, 24u, 25u, 30u, 49u, 52u, 255u, 0xFFFFFFFFu}) {
        EXPECT_EQ(bits64(callUInt(code, 0)), kFail) << "code " << code;
        EXPECT_EQ(bits64(callUInt(code, 5)), kFail) << "code " << code;
    }
}

// 32-bit queries answered from the prototype's records. Every call carries
// garbage in the input's upper half; every answer must have a clean one.
struct UIntQuery {
    FFUInt32 code;
    FFUInt32 input;
    uint64_t expected;
};

TEST_F(Dispatch, ParameterQueriesFromRecords)
{
    // Rows with kNumParams ask for the first index past the end. Most of those codes answer
    // FF_FAIL, but the separator count answers 0 there. Amount was declared with 1.5 and reports
    // 1.0, while Mode keeps 2.0 although its range is 0 to 1. Capabilities that are not known
    // answer 0, not a failure.
    const UIntQuery cases[] = {
        {FF_GET_NUM_PARAMETERS, 0, u(kNumParams)},
        // defaults as float bits: a standard default is clamped, others are not
        {FF_GET_PARAMETER_DEFAULT, kAmount, u(floatBits(1.0f))},
        {FF_GET_PARAMETER_DEFAULT, kCount, u(floatBits(4.0f))},
        {FF_GET_PARAMETER_DEFAULT, kEnabled, u(floatBits(1.0f))},
        {FF_GET_PARAMETER_DEFAULT, kTrigger, u(floatBits(0.0f))},
        {FF_GET_PARAMETER_DEFAULT, kMode, u(floatBits(2.0f))},
        {FF_GET_PARAMETER_DEFAULT, kFft, u(floatBits(0.0f))},
        {FF_GET_PARAMETER_DEFAULT, kSecret, u(floatBits(-0.25f))},
        {FF_GET_PARAMETER_DEFAULT, kNumParams, kFail},
        {FF_GET_PARAMETER_TYPE, kAmount, u(FF_TYPE_STANDARD)},
        {FF_GET_PARAMETER_TYPE, kCount, u(FF_TYPE_INTEGER)},
        {FF_GET_PARAMETER_TYPE, kEnabled, u(FF_TYPE_BOOLEAN)},
        {FF_GET_PARAMETER_TYPE, kTrigger, u(FF_TYPE_EVENT)},
        {FF_GET_PARAMETER_TYPE, kMode, u(FF_TYPE_OPTION)},
        {FF_GET_PARAMETER_TYPE, kFft, u(FF_TYPE_BUFFER)},
        {FF_GET_PARAMETER_TYPE, kSecret, u(FF_TYPE_XPOS)},
        {FF_GET_PARAMETER_TYPE, kNumParams, kFail},
        {FF_GET_NUM_PARAMETER_ELEMENTS, kAmount, 1},
        {FF_GET_NUM_PARAMETER_ELEMENTS, kCount, 1},
        {FF_GET_NUM_PARAMETER_ELEMENTS, kEnabled, 0},
        {FF_GET_NUM_PARAMETER_ELEMENTS, kTrigger, 0},
        {FF_GET_NUM_PARAMETER_ELEMENTS, kMode, 3},
        {FF_GET_NUM_PARAMETER_ELEMENTS, kFft, 4},
        {FF_GET_NUM_PARAMETER_ELEMENTS, kNumParams, kFail},
        {FF_GET_PARAMETER_USAGE, kAmount, u(FF_USAGE_STANDARD)},
        {FF_GET_PARAMETER_USAGE, kFft, u(FF_USAGE_FFT)},
        {FF_GET_PARAMETER_USAGE, kNumParams, kFail},
        {FF_GET_PARAMETER_VISIBILITY, kAmount, 1},
        {FF_GET_PARAMETER_VISIBILITY, kSecret, 0},
        {FF_GET_PARAMETER_VISIBILITY, kNumParams, kFail},
        {FF_GET_NUM_ELEMENT_SEPARATORS, kMode, 0},
        {FF_GET_NUM_ELEMENT_SEPARATORS, kNumParams, 0},
        {FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, kAmount, 0},
        {FF_GET_PLUGIN_CAPS, FF_CAP_SET_TIME, 1},
        {FF_GET_PLUGIN_CAPS, FF_CAP_MINIMUM_INPUT_FRAMES, 1},
        {FF_GET_PLUGIN_CAPS, FF_CAP_MAXIMUM_INPUT_FRAMES, 2},
        {FF_GET_PLUGIN_CAPS, FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, 0},
        {FF_GET_PLUGIN_CAPS, FF_CAP_PROCESSOPENGL, 0},
        {FF_GET_PLUGIN_CAPS, 0, 0},
        {FF_GET_PLUGIN_CAPS, 99, 0},
        {FF_INITIALISE_V2, 0, u(FF_SUCCESS)},
    };
    for (const UIntQuery& c : cases)
        EXPECT_EQ(bits64(callUInt(c.code, c.input)), c.expected) << "code " << c.code << " input " << c.input;
    // The first query creates the prototype and the rest reuse it, including the explicit
    // initialise in the last row.
    EXPECT_EQ(controls.constructed, 1) << "one prototype answers every query";
}

TEST_F(Dispatch, NamesAndElementsFromRecords)
{
    const char* names[] = {"Amount", "Count", "Enabled", "Trigger", "Mode", "FFT", "Secret"};
    for (FFUInt32 i = 0; i < kNumParams; ++i) {
        FFMixed result = callUInt(FF_GET_PARAMETER_NAME, i);
        ASSERT_NE(result.PointerValue, nullptr) << i;
        EXPECT_STREQ(static_cast<const char*>(result.PointerValue), names[i]);
    }
    // Past the end the answer is a null pointer, all 64 bits zero, and not FF_FAIL as for the
    // numeric queries.
    EXPECT_EQ(bits64(callUInt(FF_GET_PARAMETER_NAME, kNumParams)), 0u);

    struct ElementCase {
        FFUInt32 param, element;
        // Null differs from an empty string here: buffer elements exist but carry no name, so
        // element 3 of the four in kFft answers "" and 0.0.
        const char* name;  // null: no such element
        float value;
    };
    // The misses cover three different reasons: an element one past the end of kMode, a parameter
    // that has no named elements, and a parameter index that does not exist.
    const ElementCase cases[] = {
        {kMode, 0, "Off", 0.0f},   {kMode, 1, "Soft", 1.0f}, {kMode, 2, "Hard", 2.0f},
        {kFft, 3, "", 0.0f},       {kMode, 3, nullptr, 0},   {kAmount, 0, nullptr, 0},
        {kNumParams, 0, nullptr, 0},
    };
    for (const ElementCase& c : cases) {
        GetParameterElementStruct query{c.param, c.element};
        FFMixed name = callPtr(FF_GET_PARAMETER_ELEMENT_NAME, &query);
        FFMixed value = callPtr(FF_GET_PARAMETER_ELEMENT_VALUE, &query);
        // Name and value must agree on whether the element exists: either both answer, or the name
        // is null and the value is FF_FAIL.
        if (c.name) {
            ASSERT_NE(name.PointerValue, nullptr) << c.param << "/" << c.element;
            EXPECT_STREQ(static_cast<const char*>(name.PointerValue), c.name);
            EXPECT_EQ(bits64(value), u(floatBits(c.value)));
        } else {
            EXPECT_EQ(name.PointerValue, nullptr) << c.param << "/" << c.element;
            EXPECT_EQ(bits64(value), kFail) << c.param << "/" << c.element;
        }
    }
    // A null query record is refused in the form each code uses, just like a missing element.
    EXPECT_EQ(callPtr(FF_GET_PARAMETER_ELEMENT_NAME, nullptr).PointerValue, nullptr);
    EXPECT_EQ(bits64(callPtr(FF_GET_PARAMETER_ELEMENT_VALUE, nullptr)), kFail);
    GetParameterElementStruct extension{kAmount, 0};
    EXPECT_EQ(callPtr(FF_GET_FILE_PARAMETER_EXTENSION, &extension).PointerValue, nullptr);

    // No separators anywhere.
    GetParameterElementStruct separator{kMode, 0};
    // The parameter and element do exist, so this failure is about the absence of separators and
    // not about a bad index.
    EXPECT_EQ(bits64(callPtr(FF_GET_SEPARATOR_ELEMENT_INDEX, &separator)), kFail);
}

// Asking for the range of an unknown index succeeds and yields 0 to 1, unlike the other queries at
// kNumParams. Only a null record fails. Mode also reports 0 to 1, since its element values up to
// 2.0 do not widen the range.
TEST_F(Dispatch, Range)
{
    struct RangeCase {
        FFUInt32 index;
        float min, max;
    };
    const RangeCase cases[] = {
        {kAmount, 0.0f, 1.0f}, {kCount, 1.0f, 10.0f}, {kMode, 0.0f, 1.0f}, {kNumParams, 0.0f, 1.0f},
    };
    for (const RangeCase& c : cases) {
        // The -7 filler matches no expected limit, so a field the layer forgot to write is
        // noticed.
        GetRangeStruct query{c.index, {-7.0f, -7.0f}};
        EXPECT_EQ(bits64(callPtr(FF_GET_RANGE, &query)), u(FF_SUCCESS)) << c.index;
        EXPECT_EQ(query.range.min, c.min) << c.index;
        EXPECT_EQ(query.range.max, c.max) << c.index;
    }
    EXPECT_EQ(bits64(callPtr(FF_GET_RANGE, nullptr)), kFail);
}

// The group name is copied as bare characters, so the host has to supply its own terminator.
// "Audio Analysis" is 14 characters long: a limit of 14 gives the same bytes as 32, and a limit of
// 5 leaves "Audio". A parameter without a group succeeds and writes nothing, whereas a zero limit,
// a null buffer or an unknown index fails.
TEST_F(Dispatch, GroupCopiesAtMostMaxToWriteWithoutTerminator)
{
    struct GroupCase {
        FFUInt32 index;
        FFUInt32 maxToWrite;
        bool nullBuffer;
        uint64_t result;
        // The surviving '#' characters show exactly where writing stopped; a terminator written
        // after the name would replace one of them.
        std::string buffer;  // after the call; the host filled it with '#'
    };
    const GroupCase cases[] = {
        {kFft, 32, false, u(FF_SUCCESS), "Audio Analysis##################"},
        {kFft, 14, false, u(FF_SUCCESS), "Audio Analysis##################"},
        {kFft, 5, false, u(FF_SUCCESS), "Audio###########################"},
        {kAmount, 32, false, u(FF_SUCCESS), std::string(32, '#')},  // no group
        {kFft, 0, false, kFail, std::string(32, '#')},
        {kFft, 32, true, kFail, std::string(32, '#')},
        {kNumParams, 32, false, kFail, std::string(32, '#')},
    };
    for (const GroupCase& c : cases) {
        // The extra byte lies beyond the largest limit used, 32, and ends the text independently
        // of what the layer writes.
        char buffer[33];
        std::memset(buffer, '#', 32);
        buffer[32] = '\0';
        GetStringStruct query{c.index, c.nullBuffer ? nullptr : buffer, c.maxToWrite};
        EXPECT_EQ(bits64(callPtr(FF_GET_PARAM_GROUP, &query)), c.result) << c.index << " max " << c.maxToWrite;
        EXPECT_EQ(std::string(buffer, 32), c.buffer) << c.index << " max " << c.maxToWrite;
    }
    EXPECT_EQ(bits64(callPtr(FF_GET_PARAM_GROUP, nullptr)), kFail);
}

TEST_F(Dispatch, ThumbnailIsAbsent)
{
    // Non-zero sizes go in so that the zeroes checked below must have been written by the layer,
    // even though the call fails.
    GetThumbnailStruct query{64, 48, nullptr};
    EXPECT_EQ(bits64(callPtr(FF_GET_THUMBNAIL, &query)), kFail);
    EXPECT_EQ(query.width, 0u);
    EXPECT_EQ(query.height, 0u);
    EXPECT_EQ(bits64(callPtr(FF_GET_THUMBNAIL, nullptr)), kFail);
}

// The short name is a virtual method, so unlike the information record it needs an object, and
// asking for it creates the prototype.
TEST_F(Dispatch, ShortNameComesFromThePrototype)
{
    FFMixed result = callUInt(FF_GET_PLUGIN_SHORT_NAME, 0);
    ASSERT_NE(result.PointerValue, nullptr);
    EXPECT_STREQ(static_cast<const char*>(result.PointerValue), "KV Test");
    EXPECT_EQ(controls.constructed, 1);
}

// Initialise and deinitialise can both be repeated: a second initialise keeps the existing
// prototype, and a second deinitialise succeeds with nothing to delete. After that a new
// initialise builds a fresh one, taking constructed from 1 to 2.
TEST_F(Dispatch, PrototypeLifeAcrossInitialiseAndDeinitialise)
{
    EXPECT_EQ(bits64(callUInt(FF_INITIALISE_V2, 0)), u(FF_SUCCESS));
    EXPECT_EQ(bits64(callUInt(FF_INITIALISE_V2, 0)), u(FF_SUCCESS));
    callUInt(FF_GET_NUM_PARAMETERS, 0);
    EXPECT_EQ(controls.constructed, 1);

    EXPECT_EQ(bits64(callUInt(FF_DEINITIALISE, 0)), u(FF_SUCCESS));
    EXPECT_EQ(controls.destroyed, 1);
    EXPECT_EQ(bits64(callUInt(FF_DEINITIALISE, 0)), u(FF_SUCCESS)) << "nothing left to delete";
    EXPECT_EQ(controls.destroyed, 1);

    // A host may initialise again after deinitialising.
    EXPECT_EQ(bits64(callUInt(FF_INITIALISE_V2, 0)), u(FF_SUCCESS));
    EXPECT_EQ(controls.constructed, 2);
    EXPECT_EQ(bits64(callUInt(FF_GET_NUM_PARAMETERS, 0)), u(kNumParams));
}

// With no prototype obtainable every query that needs one fails in the form
// its code uses, and the layer keeps working once the factory recovers.
TEST_F(Dispatch, FailingFactoryFailsEveryPrototypeQuery)
{
    // The factory has two ways to fail, a returned FF_FAIL and an exception. Neither may escape
    // through plugMain, and they differ in what pointer queries answer.
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "factory throws" : "factory fails");
        // Both switches are assigned on every pass, so the second pass does not inherit the first
        // one's failure.
        controls.factoryFails = !throws;
        controls.factoryThrows = throws;
        for (FFUInt32 code : {FF_INITIALISE_V2, FF_GET_NUM_PARAMETERS, FF_GET_PARAMETER_DEFAULT,
                              FF_GET_PARAMETER_TYPE, FF_GET_NUM_PARAMETER_ELEMENTS, FF_GET_PARAMETER_USAGE,
                              FF_GET_PARAMETER_VISIBILITY, FF_GET_NUM_ELEMENT_SEPARATORS, FF_GET_PLUGIN_CAPS})
            EXPECT_EQ(bits64(callUInt(code, 0)), kFail) << "code " << code;

        // After an exception a pointer query answers 0xFFFFFFFF, which is not null, so the bits
        // are compared instead of testing the pointer.
        const uint64_t nullOrFail = throws ? kFail : 0;  // an exception answers FF_FAIL
        EXPECT_EQ(bits64(callUInt(FF_GET_PARAMETER_NAME, 0)), nullOrFail);
        EXPECT_EQ(bits64(callUInt(FF_GET_PLUGIN_SHORT_NAME, 0)), nullOrFail);
        GetParameterElementStruct element{kMode, 0};
        EXPECT_EQ(bits64(callPtr(FF_GET_PARAMETER_ELEMENT_NAME, &element)), nullOrFail);
        GetRangeStruct range{0, {0, 1}};
        // Range fails here although an unknown index succeeds in the Range test: the fallback of 0
        // to 1 still needs a prototype.
        EXPECT_EQ(bits64(callPtr(FF_GET_RANGE, &range)), kFail);
        char buffer[8];
        GetStringStruct group{kFft, buffer, sizeof buffer};
        EXPECT_EQ(bits64(callPtr(FF_GET_PARAM_GROUP, &group)), kFail);
        FFGLViewportStruct viewport{0, 0, 64, 64};
        EXPECT_EQ(bits64(callPtr(FF_INSTANTIATE_GL, &viewport)), kFail);

        // Information needs no object.
        EXPECT_NE(callUInt(FF_GET_INFO, 0).PointerValue, nullptr);
    }
    controls.factoryFails = controls.factoryThrows = false;
    // A failed creation is not remembered: the next query tries the factory again. Loading the GL
    // entry points behaves the other way, as a later test shows.
    EXPECT_EQ(bits64(callUInt(FF_GET_NUM_PARAMETERS, 0)), u(kNumParams));
}

// Instance codes with a null id, or with an id that is not one of ours, fail
// without touching the input, even when it is a valid record.
TEST_F(Dispatch, InstanceCodesNeedALiveInstance)
{
    SetParameterStruct set{0, {}};
    // The new value travels as float bits in the integer member, so 0.5 is sent as 0x3F000000.
    set.NewParameterValue.UIntValue = floatBits(0.5f);
    SetParameterElementValueStruct setElement{kFft, 0, {}};
    ProcessOpenGLStruct frame{0, nullptr, 0};
    double seconds = 1.0;
    FFGLViewportStruct viewport{0, 0, 8, 8};
    SetBeatinfoStruct beat{100.0f, 0.5f};
    SetHostinfoStruct host{"Host", "1"};
    GetParamEventsStruct events{0, nullptr};
    char buffer[8] = {};
    GetStringStruct displayName{0, buffer, sizeof buffer};

    struct Case {
        FFUInt32 code;
        const void* pointer;  // null: a 32-bit input of 0
    };
    const Case cases[] = {
        {FF_GET_PARAMETER_DISPLAY, nullptr}, {FF_SET_PARAMETER, &set},      {FF_GET_PARAMETER, nullptr},
        {FF_GET_INPUT_STATUS, nullptr},      {FF_PROCESS_OPENGL, &frame},   {FF_DEINSTANTIATE_GL, nullptr},
        {FF_SET_TIME, &seconds},             {FF_CONNECT, nullptr},         {FF_DISCONNECT, nullptr},
        {FF_RESIZE, &viewport},              {FF_SET_PARAMETER_ELEMENT_VALUE, &setElement},
        {FF_SET_BEATINFO, &beat},            {FF_SET_HOSTINFO, &host},      {FF_SET_SAMPLERATE, nullptr},
        {FF_GET_PARAMETER_EVENTS, &events},  {FF_GET_PARAM_DISPLAY_NAME, &displayName},
        {FF_ENABLE_PLUGIN_CAP, nullptr},
    };
    // The address of a local variable is a readable but foreign id. A layer that treated it as an
    // instance would read or write this integer, so ids have to be recognised before they are
    // used.
    int notOurs = 0;
    // The casts give both list elements one type; a braced list of nullptr and an int pointer
    // would not deduce.
    for (FFInstanceID id : {static_cast<FFInstanceID>(nullptr), static_cast<FFInstanceID>(&notOurs)}) {
        for (const Case& c : cases) {
            FFMixed result = c.pointer ? callPtr(c.code, c.pointer, id) : callUInt(c.code, 0, id);
            EXPECT_EQ(bits64(result), kFail) << "code " << c.code << (id ? " foreign id" : " null id");
        }
    }
    EXPECT_EQ(notOurs, 0);
    // The counters only go up from zero, so a sum of zero proves that each of them is zero.
    EXPECT_EQ(controls.frames + controls.connects + controls.deinitialiseGL, 0);

    // Queries that may name an instance do not fall back to the prototype
    // for an id that is not ours.
    EXPECT_EQ(bits64(callUInt(FF_GET_NUM_PARAMETER_ELEMENTS, kMode, &notOurs)), kFail);
    // With a null id these same codes are answered from the prototype, so the failure comes from
    // the foreign id alone.
    EXPECT_EQ(bits64(callUInt(FF_GET_PARAMETER_VISIBILITY, kAmount, &notOurs)), kFail);
    GetParameterElementStruct element{kMode, 1};
    EXPECT_EQ(callPtr(FF_GET_PARAMETER_ELEMENT_NAME, &element, &notOurs).PointerValue, nullptr);
    EXPECT_EQ(bits64(callPtr(FF_GET_PARAMETER_ELEMENT_VALUE, &element, &notOurs)), kFail);
}

// Checks the order of the early steps: the viewport is tested first, then the prototype is made,
// then the new object, which receives its defaults before any GL work.
TEST_F(Dispatch, InstantiateFailuresBeforeGl)
{
    FFGLViewportStruct viewport{0, 0, 320, 240};

    EXPECT_EQ(bits64(callPtr(FF_INSTANTIATE_GL, nullptr)), kFail);
    EXPECT_EQ(controls.constructed, 0) << "a missing viewport is refused before anything is made";

    // A refused default deletes the new object; the prototype stays.
    controls.refuseIndex = kMode;
    EXPECT_EQ(bits64(callPtr(FF_INSTANTIATE_GL, &viewport)), kFail);
    // One of the two is the prototype and the other the refused instance, so exactly one
    // destruction follows.
    EXPECT_EQ(controls.constructed, 2);
    EXPECT_EQ(controls.destroyed, 1);
    EXPECT_EQ(controls.initialiseGL, 0);
    // The refused kMode is in the list because setParameter logs an index before refusing it; kFft
    // and kSecret are never reached.
    const std::vector<unsigned> pushed = {kAmount, kCount, kEnabled, kTrigger, kMode};
    EXPECT_EQ(controls.setOrder, pushed) << "defaults are pushed in index order up to the refusal";
}

// No context is current in this executable, so loading GL entry points fails:
// the object is deleted, initialiseGL never runs, and the failure sticks.
TEST_F(Dispatch, InstantiateWithoutAContextFailsForGood)
{
    FFGLViewportStruct viewport{0, 0, 320, 240};
    // The second attempt shows that the failure persists and that each attempt still builds and
    // deletes its own object.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(bits64(callPtr(FF_INSTANTIATE_GL, &viewport)), kFail) << attempt;
    }
    EXPECT_EQ(controls.initialiseGL, 0);
    EXPECT_EQ(controls.deinitialiseGL, 0);
    // The prototype is made once and survives, which leaves three constructions against two
    // destructions.
    EXPECT_EQ(controls.constructed, 3) << "prototype and two objects";
    EXPECT_EQ(controls.destroyed, 2);
    // Two times seven parameters gives 14 calls. With three objects constructed, this also shows
    // that the prototype gets no defaults pushed.
    EXPECT_EQ(controls.setOrder.size(), 2u * kNumParams) << "each object got every default first";
}

// ---- parameter records on their own ----

class Records : public CFFGLPluginManager {
public:
    using CFFGLPluginManager::FindParamRecord;
    using CFFGLPluginManager::SetBufferParamInfo;
    using CFFGLPluginManager::SetOptionParamInfo;
    using CFFGLPluginManager::SetParamElementInfo;
    using CFFGLPluginManager::SetParamGroup;
    using CFFGLPluginManager::SetParamInfo;
    using CFFGLPluginManager::SetParamRange;
};

// Clamping depends on the type alone: a standard 1.5 is stored as 1.0, but an integer 7.0 stays
// although the initial range is 0 to 1. Records only makes the manager's setters public so that
// they can be called without a plug-in.
TEST(ParamRecords, StandardDefaultsAreClampedOthersAreNot)
{
    struct Case {
        FFUInt32 type;
        float given, stored;
    };
    const Case cases[] = {
        {FF_TYPE_STANDARD, -0.5f, 0.0f}, {FF_TYPE_STANDARD, 1.5f, 1.0f}, {FF_TYPE_STANDARD, 0.25f, 0.25f},
        {FF_TYPE_INTEGER, 7.0f, 7.0f},   {FF_TYPE_XPOS, -0.5f, -0.5f},   {FF_TYPE_ALPHA, 2.0f, 2.0f},
    };
    Records records;
    FFUInt32 id = 0;
    for (const Case& c : cases)
        records.SetParamInfo(id++, "p", c.type, c.given);
    // Ids were handed out from 0 in table order, so here a position finds the record of the
    // matching case.
    for (FFUInt32 i = 0; i < id; ++i) {
        const FFGLParamRecord* r = records.GetParamRecord(i);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->defaultValue, cases[i].stored) << "type " << cases[i].type << " given " << cases[i].given;
        EXPECT_EQ(r->range.min, 0.0f);
        EXPECT_EQ(r->range.max, 1.0f);
    }
}

// Ids 7 and 9 land at positions 0 and 1, leaving 8 as an id that is unknown but lies between known
// ones. The stray calls must neither create a record nor disturb the two that exist.
TEST(ParamRecords, CallsOnUnknownIdsOrElementsChangeNothing)
{
    Records records;
    records.SetOptionParamInfo(7, "Mode", 2, 1.0f);
    records.SetBufferParamInfo(9, "FFT", 3, FF_USAGE_FFT);
    records.SetParamElementInfo(7, 1, "B", 5.0f);

    // With two elements the valid indices are 0 and 1, so 2 is the first one outside, and the list
    // must not grow to hold it.
    records.SetParamElementInfo(7, 2, "out of range", 9.0f);
    records.SetParamElementInfo(8, 0, "no such id", 9.0f);
    records.SetParamRange(8, -3.0f, 3.0f);
    records.SetParamGroup(8, "nowhere");
    // Here the id is known and the text is null, so this tries the argument check and not the
    // look-up.
    records.SetParamGroup(9, nullptr);

    ASSERT_EQ(records.GetNumParams(), 2u);
    const FFGLParamRecord* option = records.FindParamRecord(7);
    // The same address from both look-ups shows that id 7 and position 0 name one record, not two
    // copies.
    ASSERT_EQ(option, records.GetParamRecord(0));
    ASSERT_EQ(option->elements.size(), 2u);
    // Element 0 was never described, so it keeps an empty name and the value 0.
    EXPECT_EQ(option->elements[0].name, "");
    EXPECT_EQ(option->elements[0].value, 0.0f);
    EXPECT_EQ(option->elements[1].name, "B");
    EXPECT_EQ(option->elements[1].value, 5.0f);
    // Giving element 1 the value 5.0 does not change the default passed when the option was
    // declared.
    EXPECT_EQ(option->defaultValue, 1.0f);
    EXPECT_EQ(option->range.max, 1.0f);
    EXPECT_EQ(option->group, "");

    const FFGLParamRecord* buffer = records.FindParamRecord(9);
    ASSERT_EQ(buffer, records.GetParamRecord(1));
    EXPECT_EQ(buffer->type, FF_TYPE_BUFFER);
    EXPECT_EQ(buffer->usage, FF_USAGE_FFT);
    EXPECT_EQ(buffer->elements.size(), 3u);
    EXPECT_EQ(records.FindParamRecord(8), nullptr);
    EXPECT_EQ(records.GetParamRecord(2), nullptr);
}

// ---- base-class defaults of the host-facing operations ----

class BarePlugin : public CFFGLPlugin {
public:
    // The limit of two inputs decides the inputStatus answers below: 0 and 1 are accepted and 2 is
    // not.
    BarePlugin() : CFFGLPlugin(false) { SetMaxInputs(2); }
    FFUInt32 initialiseGL(const FFGLViewportStruct*) override { return FF_SUCCESS; }
    FFUInt32 deinitialiseGL() override { return FF_SUCCESS; }
    FFUInt32 processFrame(ProcessOpenGLStruct*) override { return FF_SUCCESS; }
    FFGLViewportStruct viewport() const { return currentViewport; }
    const std::string& host() const { return hostName; }
    const std::string& version() const { return hostVersion; }
};

// Pins down what a plug-in inherits when it overrides just the GL methods. Setting a parameter
// fails and reading one gives 0, so a plug-in with parameters has to override both.
TEST(PluginDefaults, UnoverriddenOperations)
{
    BarePlugin plugin;
    EXPECT_EQ(plugin.parameterDisplay(0), nullptr);
    EXPECT_EQ(plugin.setParameter(0, 1.0f), FF_FAIL);
    EXPECT_EQ(plugin.getParameter(0), 0.0f);
    EXPECT_EQ(plugin.setTextParameter(0, "x"), FF_FAIL);
    EXPECT_EQ(bits64(plugin.getTextParameter(0)), kFail);
    EXPECT_EQ(plugin.shortName(), nullptr);
    EXPECT_EQ(plugin.inputStatus(0), 1u);
    EXPECT_EQ(plugin.inputStatus(1), 1u);
    EXPECT_EQ(plugin.inputStatus(2), FF_FAIL);

    // Four different numbers make swapped fields visible when width and y are read back.
    const FFGLViewportStruct viewport{1, 2, 30, 40};
    EXPECT_EQ(plugin.resize(&viewport), FF_SUCCESS);
    EXPECT_EQ(plugin.viewport().width, 30u);
    EXPECT_EQ(plugin.viewport().y, 2u);
    // A null viewport is refused before anything is stored, so the height of 40 from the earlier
    // call remains.
    EXPECT_EQ(plugin.resize(nullptr), FF_FAIL);
    EXPECT_EQ(plugin.viewport().height, 40u);

    // A null version is accepted and stored as an empty string, and the host name beside it is
    // still taken.
    EXPECT_EQ(plugin.setHostInfo("Host", nullptr), FF_SUCCESS);
    EXPECT_EQ(plugin.host(), "Host");
    EXPECT_EQ(plugin.version(), "");
}

// ---- the host log ----

std::vector<std::string> linesA, linesB;
// The callback has no context argument, so each one writes to its own global list; the list tells
// which callback ran. The text is copied into a string, so the pointer need not outlive the call.
void FFGL_CALL logA(const char* line)
{
    linesA.push_back(line);
}
void FFGL_CALL logB(const char* line)
{
    linesB.push_back(line);
}

// The callback is shared by the whole executable, so the test removes it at the end. A line logged
// while none is set is dropped and not kept for a later callback, which is why the first and last
// lines appear in neither list.
TEST(HostLog, ForwardsToTheLatestCallbackOnly)
{
    linesA.clear();
    linesB.clear();
    FFGLLogToHost("before any callback");

    SetLogCallback(logA);
    FFGLLogToHost("first");
    // Null and empty are told apart: the null line is dropped and the empty one is forwarded, so
    // linesA ends up with "first" and "".
    FFGLLogToHost(nullptr);
    FFGLLogToHost("");
    // Setting a callback replaces the earlier one instead of adding to it, so "second" reaches
    // linesB and not linesA.
    SetLogCallback(logB);
    FFGLLogToHost("second");
    SetLogCallback(nullptr);
    FFGLLogToHost("after removal");

    EXPECT_EQ(linesA, (std::vector<std::string>{"first", ""}));
    EXPECT_EQ(linesB, (std::vector<std::string>{"second"}));
}

}  // namespace
