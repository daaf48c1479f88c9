// The information record's registration, in an executable that has no static
// record of its own.
#include "TestPlugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// What a failed call must give across all 64 bits: the low half all ones, the high half zero.
// Comparing the whole width makes junk in the upper half fail too.
const uint64_t kFail = 0x00000000FFFFFFFFull;

TEST(Registration, NothingRegisteredFailsEverythingThatNeedsTheRecord)
{
    FFGLViewportStruct viewport{0, 0, 16, 16};
    EXPECT_EQ(bits64(callUInt(FF_GET_INFO, 0)), kFail);
    EXPECT_EQ(bits64(callUInt(FF_GET_EXTENDED_INFO, 0)), kFail);
    EXPECT_EQ(bits64(callUInt(FF_INITIALISE_V2, 0)), kFail);
    EXPECT_EQ(bits64(callUInt(FF_GET_NUM_PARAMETERS, 0)), kFail);
    EXPECT_EQ(bits64(callPtr(FF_INSTANTIATE_GL, &viewport)), kFail);
    // Deinitialising is the exception here: it answers 0, which is success, with no record
    // registered.
    EXPECT_EQ(bits64(callUInt(FF_DEINITIALISE, 0)), 0u);
    // The failures must come before the factory runs, so no plug-in object may have been built by
    // now.
    EXPECT_EQ(controls.constructed, 0);
}

TEST(Registration, FieldsAreCopiedBoundedAndPadded)
{
    struct Case {
        const char* id;
        const char* name;
        // Both fields are exactly full at 4 and 16 characters and then have no terminator, hence
        // memcmp below. Shorter initialisers leave zeros behind: "Short" is five letters and
        // eleven zero bytes.
        const char idField[4];
        const char nameField[16];
    };
    const Case cases[] = {
        {"AB", "Short", {'A', 'B', 0, 0}, {'S', 'h', 'o', 'r', 't'}},
        {"ABCDEF", "A name of twenty chars", {'A', 'B', 'C', 'D'},
         {'A', ' ', 'n', 'a', 'm', 'e', ' ', 'o', 'f', ' ', 't', 'w', 'e', 'n', 't', 'y'}},
        {nullptr, nullptr, {0, 0, 0, 0}, {}},
        {"", "", {0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        // The record registers in its constructor and leaves at the end of the loop body, so no
        // case sees the one before it.
        CFFGLPluginInfo info(createTestPlugin, c.id, c.name, 2, 1, 3, 4, FF_MIXER, nullptr, nullptr);
        FFMixed result = callUInt(FF_GET_INFO, 0);
        ASSERT_EQ(result.PointerValue, info.GetPluginInfo());
        const PluginInfoStruct& record = *info.GetPluginInfo();
        EXPECT_EQ(std::memcmp(record.PluginUniqueID, c.idField, 4), 0) << (c.id ? c.id : "(null)");
        EXPECT_EQ(std::memcmp(record.PluginName, c.nameField, 16), 0) << (c.name ? c.name : "(null)");
        EXPECT_EQ(record.PluginType, FF_MIXER);
        EXPECT_EQ(info.GetPluginExtendedInfo()->PluginMajorVersion, 3u);
        EXPECT_EQ(info.GetPluginExtendedInfo()->PluginMinorVersion, 4u);
    }
    EXPECT_EQ(bits64(callUInt(FF_GET_INFO, 0)), kFail) << "each record deregistered itself";
}

TEST(Registration, OnlyTheRegisteredRecordDeregisters)
{
    // Held by pointer so that it can be destroyed before second; two plain locals would go in the
    // opposite order.
    auto first = std::make_unique<CFFGLPluginInfo>(createTestPlugin, "AAAA", "First", 2, 1, 1, 0, FF_EFFECT,
                                                   "", "");
    CFFGLPluginInfo second(createTestPlugin, "BBBB", "Second", 2, 1, 1, 0, FF_EFFECT, "", "");
    first.reset();
    EXPECT_EQ(callUInt(FF_GET_INFO, 0).PointerValue, second.GetPluginInfo());

    // The registered record's factory is the one used.
    EXPECT_EQ(bits64(callUInt(FF_GET_NUM_PARAMETERS, 0)), uint64_t(kNumParams));
    callUInt(FF_DEINITIALISE, 0);
}

}  // namespace
