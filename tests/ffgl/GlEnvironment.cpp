// The host's OpenGL context, current for the whole test run; it finds an X
// display or starts its own, and initialises GLEW before the tests call GL.
#include "host/GLContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class GlEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string error;
        context = kvhost::GLContext::create(&error);
        ASSERT_NE(context, nullptr) << error;
    }

    void TearDown() override { context.reset(); }

private:
    std::unique_ptr<kvhost::GLContext> context;
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new GlEnvironment);

}  // namespace
