// One GL context for all tests of an executable, made current before each.
#pragma once

#include "host/GLContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The first suite to run creates a function-local static context that later suites in the process
// reuse; a failed attempt leaves it null, keeps the error text for SetUp to print, and is tried
// again by the next suite.
class HostGLTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!context()) {
            std::string error;
            context().reset(kvhost::GLContext::create(&error).release());
            if (!context()) setupError() = error;
        }
    }
    void SetUp() override {
        ASSERT_TRUE(context()) << setupError();
        ASSERT_TRUE(context()->makeCurrent());
    }
    static std::unique_ptr<kvhost::GLContext>& context() {
        static std::unique_ptr<kvhost::GLContext> instance;
        return instance;
    }
    static std::string& setupError() {
        static std::string error;
        return error;
    }
};
