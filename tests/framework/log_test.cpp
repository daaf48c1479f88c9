// The log line format and its forwarding to the function a host registered.
#include "framework/Log.h"

#include "ffgl/FFGLPluginInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The callback is a plain function pointer with no user data, so what it receives has to go into
// globals. SetUp empties them for each test.
std::vector<std::string> first, second;
void FFGL_CALL toFirst(const char* line) { first.emplace_back(line); }
void FFGL_CALL toSecond(const char* line) { second.emplace_back(line); }

class Log : public ::testing::Test {
protected:
    void SetUp() override {
        first.clear();
        second.clear();
    }
    // The registration outlives a test, so it is dropped here to keep later log lines out of these
    // lists.
    void TearDown() override { SetLogCallback(nullptr); }
};

TEST_F(Log, LineFormat) {
    SetLogCallback(toFirst);
    kelvaro::logError("KV Mirror: failed to create the fullscreen quad");
    kelvaro::logInfo("KV Mirror: receiving host tempo (128 BPM)");
    // An empty text still gives a line, with the prefix and its trailing space.
    kelvaro::logMessage("info", "");
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], "[Kelvaro FX] error: KV Mirror: failed to create the fullscreen quad");
    EXPECT_EQ(first[1], "[Kelvaro FX] info: KV Mirror: receiving host tempo (128 BPM)");
    EXPECT_EQ(first[2], "[Kelvaro FX] info: ");
}

TEST_F(Log, WithoutCallbackNothingIsWritten) {
    kelvaro::logError("lost");
    SetLogCallback(toFirst);
    // Null unregisters. The line logged before any registration must not turn up later either, so
    // nothing is queued.
    SetLogCallback(nullptr);
    kelvaro::logError("lost too");
    EXPECT_TRUE(first.empty());
}

TEST_F(Log, SecondRegistrationReplacesTheFirst) {
    SetLogCallback(toFirst);
    kelvaro::logInfo("a");
    SetLogCallback(toSecond);
    kelvaro::logInfo("b");
    EXPECT_EQ(first, std::vector<std::string>{"[Kelvaro FX] info: a"});
    EXPECT_EQ(second, std::vector<std::string>{"[Kelvaro FX] info: b"});
}

TEST_F(Log, ForwarderIgnoresNullLines) {
    SetLogCallback(toFirst);
    // toFirst would build a string from the null pointer, which is undefined, so the forwarder has
    // to stop the line before the callback.
    FFGLLogToHost(nullptr);
    EXPECT_TRUE(first.empty());
}

}  // namespace
