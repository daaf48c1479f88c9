// One OpenGL 4.5 core context, current for the whole test run, on the X
// display the test runs under (the ctest entry provides one through Xvfb).
#include <gtest/gtest.h>

// After gtest: Xlib defines None and Bool as macros.
#include <GL/glew.h>
#include <GL/glx.h>

#include <cstdio>
#include <cstdlib>

namespace {

typedef GLXContext (*CreateContextAttribs)(Display*, GLXFBConfig, GLXContext, Bool, const int*);

class GlEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        display = XOpenDisplay(nullptr);
        if (!display) {
            std::fprintf(stderr, "no X display: run under scripts/with-xvfb.sh\n");
            std::abort();
        }
        const int fbAttribs[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                 GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                                 None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), fbAttribs, &count);
        ASSERT_TRUE(configs && count > 0);
        auto create = reinterpret_cast<CreateContextAttribs>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
        ASSERT_NE(create, nullptr);
        const int contextAttribs[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 4, GLX_CONTEXT_MINOR_VERSION_ARB, 5,
                                      GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
        context = create(display, configs[0], nullptr, True, contextAttribs);
        ASSERT_NE(context, nullptr);
        const int pbufferAttribs[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};
        pbuffer = glXCreatePbuffer(display, configs[0], pbufferAttribs);
        XFree(configs);
        ASSERT_TRUE(glXMakeContextCurrent(display, pbuffer, pbuffer, context));

        // The tests call GL themselves, possibly before the layer's first
        // instantiation loads the entry points.
        glewExperimental = GL_TRUE;
        ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    void TearDown() override
    {
        glXMakeContextCurrent(display, None, None, nullptr);
        glXDestroyPbuffer(display, pbuffer);
        glXDestroyContext(display, context);
        XCloseDisplay(display);
    }

private:
    Display* display = nullptr;
    GLXContext context = nullptr;
    GLXPbuffer pbuffer = 0;
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new GlEnvironment);

}  // namespace
