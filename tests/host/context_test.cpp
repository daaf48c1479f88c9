#include "host/GLContext.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(HostContext, EnsureDisplayIsIdempotentAndSetsDisplay) {
    std::string error;
    ASSERT_TRUE(kvhost::ensureDisplay(&error)) << error;
    const char* first = std::getenv("DISPLAY");
    ASSERT_NE(first, nullptr);
    const std::string display = first;
    ASSERT_TRUE(kvhost::ensureDisplay(&error)) << error;
    EXPECT_EQ(display, std::getenv("DISPLAY"));
}

TEST(HostContext, CreatesCurrentCoreContextOf41OrLater) {
    std::string error;
    auto context = kvhost::GLContext::create(&error);
    ASSERT_TRUE(context) << error;
    EXPECT_GE(context->majorVersion() * 10 + context->minorVersion(), 41) << context->versionString();

    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    // The host's GLEW is usable and left no error behind.
    EXPECT_NE(glGenVertexArrays, nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A second context can live beside the first and each becomes current again.
    auto other = kvhost::GLContext::create(&error);
    ASSERT_TRUE(other) << error;
    EXPECT_TRUE(context->makeCurrent());
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    EXPECT_NE(vao, 0u);
    glDeleteVertexArrays(1, &vao);
    EXPECT_TRUE(other->makeCurrent());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Run without DISPLAY in a child so the parent's display stays as it was.
TEST(HostContext, StartsItsOwnServerWhenDisplayIsUnset) {
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            std::string error;
            auto context = kvhost::GLContext::create(&error);
            std::exit(context && std::getenv("DISPLAY") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
