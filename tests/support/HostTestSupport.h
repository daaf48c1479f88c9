// What host-level tests share: one GL context per test program, and loading a
// library with its log lines captured.
#pragma once

#include "host/Host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kvtest {

// Created on first use and kept for the whole program; current on return.
// Null (with the reason) when no context can be made.
inline kvhost::GLContext* sharedContext(std::string* error = nullptr) {
    static std::string why;
    static std::unique_ptr<kvhost::GLContext> gl = kvhost::GLContext::create(&why);
    if (error) *error = why;
    if (gl) gl->makeCurrent();
    return gl.get();
}

inline std::string pluginPath(const std::string& name) { return std::string(KV_PLUGIN_DIR) + "/" + name + ".so"; }
inline std::string testPluginPath(const std::string& name) {
    return std::string(KV_TEST_PLUGIN_DIR) + "/" + name + ".so";
}

// A failed load is a test failure; the lines the library writes go to
// kvhost::logLines().
inline std::unique_ptr<kvhost::Library> loadWithLog(const std::string& path) {
    std::string error;
    auto lib = kvhost::Library::load(path, &error);
    EXPECT_NE(lib, nullptr) << path << ": " << error;
    if (lib) {
        EXPECT_TRUE(kvhost::installLogCapture(*lib)) << path;
    }
    return lib;
}

// Fixture: the shared context current and an empty log before every test.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_NE(sharedContext(&error), nullptr) << error;
        kvhost::clearLog();
    }
};

}  // namespace kvtest
