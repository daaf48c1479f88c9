// plugMain on live instances. Instantiation loads GL entry points, so these
// run with a context current.
#include "TestPlugin.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Sends host function codes to instances of the test plugin and checks both the returned value and
// the counters the plugin keeps in the shared controls. A call with an instance id reaches that
// instance, and one without it is answered by the library's prototype. Results are compared as 64
// bits, so stray bits in the upper half of the union fail a test. The fixture resets controls,
// remembers each id it hands out, and on the way out deinstantiates them before deinitialising the
// library, so tests do not inherit each other's state.
const uint64_t kFail = 0x00000000FFFFFFFFull;

// Widens with zeros, giving the value a 32-bit result must have when the whole 64-bit union is
// read.
uint64_t u(uint32_t value)
{
    return value;
}

TestPlugin* object(FFInstanceID id)
{
    // The id is an untyped pointer to the base class, so it goes back to the base first and then
    // down. Casting straight to TestPlugin would skip any offset between the two.
    return static_cast<TestPlugin*>(static_cast<CFFGLPlugin*>(id));
}

// A 16-byte x64 record: a 32-bit index (or two), then the value's 8-byte
// union at offset 8 with the float in bytes 8..11. Padding and the union's
// upper half hold garbage, as a host may leave them.
struct RawRecord {
    unsigned char bytes[16];
    // For 0.5f, bits 0x3F000000, bytes 8..11 hold 00 00 00 3F and bytes 12..15 stay CC. Code that
    // took eight bytes for the value would pick up the garbage.
    RawRecord(uint32_t first, uint32_t second, float value)
    {
        std::memset(bytes, 0xCC, sizeof bytes);
        std::memcpy(bytes, &first, 4);
        std::memcpy(bytes + 4, &second, 4);
        // Copied as bits so that the exact pattern can be compared later, with no float conversion
        // in between.
        const uint32_t bits = floatBits(value);
        std::memcpy(bytes + 8, &bits, 4);
    }
};

class Instances : public ::testing::Test {
protected:
    // The controls are global and a test may change them, so counts such as constructed start from
    // zero here.
    void SetUp() override { controls = TestControls{}; }

    // Instances go first, then the prototype. Controls are reset last because the plugin's own
    // teardown still counts into them.
    void TearDown() override
    {
        for (FFInstanceID id : created)
            callUInt(FF_DEINSTANTIATE_GL, 0, id);  // fails harmlessly for those already gone
        callUInt(FF_DEINITIALISE, 0);
        controls = TestControls{};
    }

    FFInstanceID instantiate(FFGLViewportStruct viewport = {0, 0, 640, 360})
    {
        // The viewport is a by-value parameter, so its address is good for the length of this call
        // and no longer.
        FFMixed result = callPtr(FF_INSTANTIATE_GL, &viewport);
        // Loading entry points must not leave a GL error for the host.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // Both checks are needed. The failure code read as a pointer is 0xFFFFFFFF, which is not
        // null, so a null test alone would take it for an instance.
        if (bits64(result) == kFail || !result.PointerValue) {
            ADD_FAILURE() << "instantiation failed";
            return nullptr;
        }
        // Stays listed even if the test deinstantiates it, since TearDown tolerates a second
        // attempt.
        created.push_back(result.PointerValue);
        return result.PointerValue;
    }

    std::vector<FFInstanceID> created;
};

TEST_F(Instances, InstantiationPushesEveryDefaultThenInitialises)
{
    const FFGLViewportStruct viewport{3, 4, 640, 360};
    FFInstanceID id = instantiate(viewport);
    ASSERT_NE(id, nullptr);
    // The library was deinitialised after the test before, so this first call also has to build
    // the prototype.
    EXPECT_EQ(controls.constructed, 2) << "prototype and instance";
    // One, though two objects exist: the prototype gets no GL initialisation.
    EXPECT_EQ(controls.initialiseGL, 1);
    EXPECT_EQ(controls.lastViewport.x, 3u);
    EXPECT_EQ(controls.lastViewport.height, 360u);

    const std::vector<unsigned> inOrder = {kAmount, kCount, kEnabled, kTrigger, kMode, kFft, kSecret};
    // Comparing the whole list proves the order and also that no parameter was set twice or left
    // out.
    EXPECT_EQ(controls.setOrder, inOrder);
    for (FFUInt32 i = 0; i < kNumParams; ++i) {
        // The record's default, clamped where the record clamps it.
        EXPECT_EQ(bits64(callUInt(FF_GET_PARAMETER, i, id)), bits64(callUInt(FF_GET_PARAMETER_DEFAULT, i)))
            << "parameter " << i;
    }
}

TEST_F(Instances, FailedInitialisationReleasesAndDeletes)
{
    controls.initialiseFails = true;
    FFGLViewportStruct viewport{0, 0, 64, 64};
    // Calls the entry point directly, because instantiate() would report the expected failure as a
    // test failure.
    EXPECT_EQ(bits64(callPtr(FF_INSTANTIATE_GL, &viewport)), kFail);
    EXPECT_EQ(controls.initialiseGL, 1);
    // Release runs even though initialisation failed, so a plugin can free what it had made up to
    // that point.
    EXPECT_EQ(controls.deinitialiseGL, 1);
    // Only the instance is deleted; the prototype stays.
    EXPECT_EQ(controls.destroyed, 1);

    // The failure is not sticky: it was the object's, not the layer's.
    controls.initialiseFails = false;
    EXPECT_NE(instantiate(), nullptr);
}

TEST_F(Instances, SetParameterReadsTheFloatAtOffsetEight)
{
    FFInstanceID id = instantiate();
    ASSERT_NE(id, nullptr);
    struct Case {
        FFUInt32 index;
        float value;
    };
    // Values such as -3.25 and 1e6 must come back bit for bit, so setting does not clamp. The
    // second kAmount case also shows that a later value replaces the earlier one.
    const Case cases[] = {{kAmount, 0.5f}, {kAmount, -3.25f}, {kCount, 7.0f}, {kSecret, 1e-30f}, {kMode, 1e6f}};
    for (const Case& c : cases) {
        // The second word is padding in this record. It is filled with a conspicuous value so that
        // reading the float from offset 4 would fail.
        RawRecord record(c.index, 0xDEADBEEF, c.value);
        EXPECT_EQ(bits64(callPtr(FF_SET_PARAMETER, &record, id)), u(FF_SUCCESS)) << c.value;
        EXPECT_EQ(bits64(callUInt(FF_GET_PARAMETER, c.index, id)), u(floatBits(c.value))) << c.value;
    }
    // kNumParams is one past the last index, the smallest that must be refused.
    RawRecord unknown(kNumParams, 0, 1.0f);
    EXPECT_EQ(bits64(callPtr(FF_SET_PARAMETER, &unknown, id)), kFail);
    EXPECT_EQ(bits64(callPtr(FF_SET_PARAMETER, nullptr, id)), kFail);
    // Reading an unknown index gives 0.0, whereas setting one fails.
    EXPECT_EQ(bits64(callUInt(FF_GET_PARAMETER, kNumParams, id)), u(floatBits(0.0f)));
}

TEST_F(Instances, DisplayAndInputStatusComeFromTheInstance)
{
    FFInstanceID id = instantiate();
    ASSERT_NE(id, nullptr);
    RawRecord record(kAmount, 0, 0.5f);
    callPtr(FF_SET_PARAMETER, &record, id);
    FFMixed text = callUInt(FF_GET_PARAMETER_DISPLAY, kAmount, id);
    ASSERT_NE(text.PointerValue, nullptr);
    EXPECT_STREQ(static_cast<const char*>(text.PointerValue), "0.5");
    // The result is read as a pointer here, so an unknown index gives null and not the failure
    // code, which would look like an address.
    EXPECT_EQ(bits64(callUInt(FF_GET_PARAMETER_DISPLAY, kNumParams, id)), 0u) << "unknown index: null";

    const uint64_t status[] = {1, 1, kFail};  // two inputs at most
    for (FFUInt32 input = 0; input < 3; ++input)
        EXPECT_EQ(bits64(callUInt(FF_GET_INPUT_STATUS, input, id)), status[input]) << input;
}

TEST_F(Instances, FramesConnectOnceAndDeinstantiationDisconnects)
{
    FFInstanceID id = instantiate();
    FFInstanceID idle = instantiate();
    ASSERT_TRUE(id && idle);
    // A null frame is refused before the connect step, so the count below stays at 0.
    EXPECT_EQ(bits64(callPtr(FF_PROCESS_OPENGL, nullptr, id)), kFail);
    EXPECT_EQ(controls.connects, 0) << "a refused frame does not connect";

    // A frame without input textures is valid for this plugin.
    ProcessOpenGLStruct frame{0, nullptr, 0};
    EXPECT_EQ(bits64(callPtr(FF_PROCESS_OPENGL, &frame, id)), u(FF_SUCCESS));
    EXPECT_EQ(bits64(callPtr(FF_PROCESS_OPENGL, &frame, id)), u(FF_SUCCESS));
    // The first accepted frame connects; the second finds the instance connected and just draws.
    EXPECT_EQ(controls.connects, 1);
    EXPECT_EQ(controls.frames, 2);

    // The idle instance goes first, while the disconnect count is still 0, so a disconnect without
    // a connect would show at once.
    EXPECT_EQ(bits64(callUInt(FF_DEINSTANTIATE_GL, 0, idle)), u(FF_SUCCESS));
    EXPECT_EQ(controls.disconnects, 0) << "never connected";
    EXPECT_EQ(bits64(callUInt(FF_DEINSTANTIATE_GL, 0, id)), u(FF_SUCCESS));
    EXPECT_EQ(controls.disconnects, 1);
    // Both instances release their GL resources, whether they were ever connected or not.
    EXPECT_EQ(controls.deinitialiseGL, 2);
}

TEST_F(Instances, DeinstantiatingTwiceFailsCleanly)
{
    FFInstanceID id = instantiate();
    // Made before the first is deleted. Its memory therefore cannot reuse the freed address, which
    // would make the stale id valid again.
    FFInstanceID other = instantiate();
    ASSERT_TRUE(id && other);
    EXPECT_EQ(bits64(callUInt(FF_DEINSTANTIATE_GL, 0, id)), u(FF_SUCCESS));
    // The count so far, so that the check after the refused calls does not depend on how many
    // objects were deleted before.
    const int destroyed = controls.destroyed;

    // The object behind the id is gone, so these calls have to be refused without reading through
    // it.
    EXPECT_EQ(bits64(callUInt(FF_DEINSTANTIATE_GL, 0, id)), kFail);
    RawRecord record(kAmount, 0, 0.5f);
    EXPECT_EQ(bits64(callPtr(FF_SET_PARAMETER, &record, id)), kFail);
    EXPECT_EQ(bits64(callUInt(FF_GET_PARAMETER, kAmount, id)), kFail);
    ProcessOpenGLStruct frame{0, nullptr, 0};
    EXPECT_EQ(bits64(callPtr(FF_PROCESS_OPENGL, &frame, id)), kFail);
    EXPECT_EQ(controls.destroyed, destroyed);
    EXPECT_EQ(controls.frames, 0);

    // The other instance is untouched.
    EXPECT_EQ(bits64(callPtr(FF_SET_PARAMETER, &record, other)), u(FF_SUCCESS));
}

TEST_F(Instances, HostInputsReachTheInstance)
{
    FFInstanceID id = instantiate();
    ASSERT_NE(id, nullptr);
    TestPlugin* plugin = object(id);

    // The double may sit at any address.
    alignas(8) unsigned char timeBuffer[16] = {};
    const double seconds = 12.625;
    // The buffer is aligned to 8, so one byte further in is certainly misaligned; 1 + 8 bytes fit
    // in the 16. 12.625 has an exact binary form and can be compared with equality.
    std::memcpy(timeBuffer + 1, &seconds, sizeof seconds);
    EXPECT_EQ(bits64(callPtr(FF_SET_TIME, timeBuffer + 1, id)), u(FF_SUCCESS));
    EXPECT_EQ(plugin->time(), seconds);
    EXPECT_EQ(bits64(callPtr(FF_SET_TIME, nullptr, id)), kFail);

    const FFGLViewportStruct viewport{1, 2, 800, 600};
    EXPECT_EQ(bits64(callPtr(FF_RESIZE, &viewport, id)), u(FF_SUCCESS));
    EXPECT_EQ(plugin->viewport().width, 800u);
    EXPECT_EQ(plugin->viewport().y, 2u);
    EXPECT_EQ(bits64(callPtr(FF_RESIZE, nullptr, id)), kFail);

    const SetBeatinfoStruct beat{128.0f, 0.75f};
    EXPECT_EQ(bits64(callPtr(FF_SET_BEATINFO, &beat, id)), u(FF_SUCCESS));
    EXPECT_EQ(plugin->hostBpm(), 128.0f);
    EXPECT_EQ(plugin->hostBarPhase(), 0.75f);
    EXPECT_EQ(bits64(callPtr(FF_SET_BEATINFO, nullptr, id)), kFail);

    EXPECT_EQ(bits64(callUInt(FF_SET_SAMPLERATE, 48000, id)), u(FF_SUCCESS));
    EXPECT_EQ(plugin->sampleRate(), 48000u);

    // The host's strings are valid only during the call.
    char name[] = "Host";
    char version[] = "7.1";
    const SetHostinfoStruct host{name, version};
    EXPECT_EQ(bits64(callPtr(FF_SET_HOSTINFO, &host, id)), u(FF_SUCCESS));
    // Same length as the old text, so it fits. An instance that had kept the pointer would now
    // report XXXX.
    std::strcpy(name, "XXXX");
    EXPECT_EQ(plugin->host(), "Host");
    EXPECT_EQ(plugin->hostVer(), "7.1");
    // Null strings inside a valid record are accepted and read back as empty, while a null record
    // fails.
    const SetHostinfoStruct nulls{nullptr, nullptr};
    EXPECT_EQ(bits64(callPtr(FF_SET_HOSTINFO, &nulls, id)), u(FF_SUCCESS));
    EXPECT_EQ(plugin->host(), "");
    EXPECT_EQ(bits64(callPtr(FF_SET_HOSTINFO, nullptr, id)), kFail);

    // Connecting by hand works without any frame having been processed.
    EXPECT_EQ(bits64(callUInt(FF_CONNECT, 0, id)), u(FF_SUCCESS));
    EXPECT_EQ(bits64(callUInt(FF_DISCONNECT, 0, id)), u(FF_SUCCESS));
    EXPECT_EQ(bits64(callUInt(FF_ENABLE_PLUGIN_CAP, FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, id)), kFail);
}

TEST_F(Instances, EventsAndDisplayNamesAreEmpty)
{
    FFInstanceID id = instantiate();
    ASSERT_NE(id, nullptr);

    ParamEventStruct slots[2] = {};
    // The count goes in as the capacity, 2, and comes back as the number of events, 0.
    GetParamEventsStruct events{2, slots};
    EXPECT_EQ(bits64(callPtr(FF_GET_PARAMETER_EVENTS, &events, id)), u(FF_SUCCESS));
    EXPECT_EQ(events.numEvents, 0u);
    EXPECT_EQ(bits64(callPtr(FF_GET_PARAMETER_EVENTS, nullptr, id)), kFail);

    // Eight marks and a terminator, so a write that changed the visible text would show in the
    // comparison below.
    char buffer[9] = "########";
    // One query, described by which pointers are null, the space offered and the result expected.
    struct Case {
        bool nullRecord, nullBuffer;
        FFUInt32 maxToWrite;
        uint64_t result;
    };
    const Case cases[] = {
        {false, false, 8, u(FF_SUCCESS)}, {false, false, 0, kFail}, {false, true, 8, kFail}, {true, false, 8, kFail},
    };
    for (const Case& c : cases) {
        GetStringStruct query{kAmount, c.nullBuffer ? nullptr : buffer, c.maxToWrite};
        EXPECT_EQ(bits64(callPtr(FF_GET_PARAM_DISPLAY_NAME, c.nullRecord ? nullptr : &query, id)), c.result);
        // Checked for the successful case as well: success here means the request was valid, not
        // that a name was delivered.
        EXPECT_STREQ(buffer, "########") << "nothing is written";
    }
}

TEST_F(Instances, ElementValuesLiveInEachInstance)
{
    FFInstanceID id = instantiate();
    ASSERT_NE(id, nullptr);

    // In this record the second word is the element index, not padding.
    RawRecord set(kFft, 2, 0.75f);
    EXPECT_EQ(bits64(callPtr(FF_SET_PARAMETER_ELEMENT_VALUE, &set, id)), u(FF_SUCCESS));
    GetParameterElementStruct query{kFft, 2};
    EXPECT_EQ(bits64(callPtr(FF_GET_PARAMETER_ELEMENT_VALUE, &query, id)), u(floatBits(0.75f)));
    // The same query without an id goes to the prototype, whose element 2 still holds 0.
    EXPECT_EQ(bits64(callPtr(FF_GET_PARAMETER_ELEMENT_VALUE, &query)), u(floatBits(0.0f)))
        << "the prototype's records are not the instance's";

    struct Bad {
        FFUInt32 param, element;
    };
    // Each pair must be refused, whether the parameter or the element is at fault; kNumParams
    // belongs to no parameter at all.
    for (const Bad& b : {Bad{kFft, 4}, Bad{kAmount, 0}, Bad{kNumParams, 0}, Bad{kMode, 3}}) {
        RawRecord bad(b.param, b.element, 9.0f);
        EXPECT_EQ(bits64(callPtr(FF_SET_PARAMETER_ELEMENT_VALUE, &bad, id)), kFail) << b.param << "/" << b.element;
    }
    EXPECT_EQ(bits64(callPtr(FF_SET_PARAMETER_ELEMENT_VALUE, nullptr, id)), kFail);

    // The instance answers the element and visibility queries like the prototype.
    for (FFUInt32 i = 0; i <= kNumParams; ++i) {
        EXPECT_EQ(bits64(callUInt(FF_GET_NUM_PARAMETER_ELEMENTS, i, id)),
                  bits64(callUInt(FF_GET_NUM_PARAMETER_ELEMENTS, i)))
            << i;
        EXPECT_EQ(bits64(callUInt(FF_GET_PARAMETER_VISIBILITY, i, id)), bits64(callUInt(FF_GET_PARAMETER_VISIBILITY, i)))
            << i;
    }
    GetParameterElementStruct name{kMode, 1};
    FFMixed instanceName = callPtr(FF_GET_PARAMETER_ELEMENT_NAME, &name, id);
    ASSERT_NE(instanceName.PointerValue, nullptr);
    EXPECT_STREQ(static_cast<const char*>(instanceName.PointerValue), "Soft");
}

TEST_F(Instances, InstancesAreIndependentAndOutliveTheLibraryDeinitialise)
{
    FFInstanceID a = instantiate();
    FFInstanceID b = instantiate();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    RawRecord record(kAmount, 0, 0.25f);
    callPtr(FF_SET_PARAMETER, &record, a);
    // b still has the default of 1.0 after a was set to 0.25.
    EXPECT_EQ(bits64(callUInt(FF_GET_PARAMETER, kAmount, b)), u(floatBits(1.0f)));

    // Deleting the prototype leaves instances working; the next query makes a new one.
    EXPECT_EQ(bits64(callUInt(FF_DEINITIALISE, 0)), u(FF_SUCCESS));
    // Asked before any query that could rebuild the prototype, so the answer comes from an
    // instance living without one.
    EXPECT_EQ(bits64(callUInt(FF_GET_PARAMETER, kAmount, a)), u(floatBits(0.25f)));
    EXPECT_EQ(bits64(callUInt(FF_GET_NUM_PARAMETERS, 0)), u(kNumParams));
    // A new instance can still be made while a and b, from before the deinitialise, are alive.
    EXPECT_NE(instantiate(), nullptr);
}

}  // namespace
