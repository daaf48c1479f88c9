// Render targets, the internal-format choice and the input uniforms, on the
// real driver. Framebuffer entry points are counted through GLEW's pointers,
// so "no GL work when reused" is observed rather than assumed.
#include "framework/RenderTarget.h"
#include "host/GLContext.h"
#include "host/GLObjects.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using kelvaro::RenderTarget;

// One context serves the whole test program. Both statics are set on the first call, so a failed
// creation is not tried again and later callers get the same reason. The context is made current
// on each call, which lets a test rely on it whatever ran before.
kvhost::GLContext* context(std::string* error) {
    static std::string why;
    static std::unique_ptr<kvhost::GLContext> gl = kvhost::GLContext::create(&why);
    if (error) *error = why;
    if (gl) gl->makeCurrent();
    return gl.get();
}

// ---- counting every framebuffer entry point a target could use ----

int gFramebufferCalls = 0;
// Filled by FramebufferCallCounter. The counted functions below call through them, so they may be
// installed only after these hold the driver's entry points.
PFNGLGENFRAMEBUFFERSPROC realGen = nullptr;
PFNGLDELETEFRAMEBUFFERSPROC realDelete = nullptr;
PFNGLBINDFRAMEBUFFERPROC realBind = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DPROC realAttach = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSPROC realStatus = nullptr;

void GLAPIENTRY countedGen(GLsizei n, GLuint* names) { ++gFramebufferCalls; realGen(n, names); }
void GLAPIENTRY countedDelete(GLsizei n, const GLuint* names) { ++gFramebufferCalls; realDelete(n, names); }
void GLAPIENTRY countedBind(GLenum target, GLuint name) { ++gFramebufferCalls; realBind(target, name); }
void GLAPIENTRY countedAttach(GLenum target, GLenum attachment, GLenum texTarget, GLuint texture, GLint level) {
    ++gFramebufferCalls;
    realAttach(target, attachment, texTarget, texture, level);
}
GLenum GLAPIENTRY countedStatus(GLenum target) {
    ++gFramebufferCalls;
    return realStatus(target);
}

// Swaps the counting functions in for its lifetime and puts the driver's back at the end of the
// scope. GLEW's function names are macros for these pointers, so calls in other source files of
// the same program are caught too. Counters must not overlap: a second one would save the counting
// functions as the real ones, and each call would then recurse without end.
class FramebufferCallCounter {
public:
    FramebufferCallCounter() {
        // The count is global and restarts with each counter, so a test must read calls() before
        // it makes another.
        gFramebufferCalls = 0;
        realGen = std::exchange(__glewGenFramebuffers, countedGen);
        realDelete = std::exchange(__glewDeleteFramebuffers, countedDelete);
        realBind = std::exchange(__glewBindFramebuffer, countedBind);
        realAttach = std::exchange(__glewFramebufferTexture2D, countedAttach);
        realStatus = std::exchange(__glewCheckFramebufferStatus, countedStatus);
    }
    ~FramebufferCallCounter() {
        __glewGenFramebuffers = realGen;
        __glewDeleteFramebuffers = realDelete;
        __glewBindFramebuffer = realBind;
        __glewFramebufferTexture2D = realAttach;
        __glewCheckFramebufferStatus = realStatus;
    }
    int calls() const { return gFramebufferCalls; }
};

// ---- queries ----

GLint integer(GLenum name) {
    // A query that fails writes nothing, so the caller then sees 0.
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

struct TextureInfo {
    GLint width = 0, height = 0, internalFormat = 0, redType = 0, redBits = 0;
    GLint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
};

// Asks the driver what the texture really is, independently of what RenderTarget recorded. The
// queries work on the bound texture, so it is bound on the active unit and the previous one put
// back. That lets tests call this between steps without upsetting the bindings they check.
TextureInfo describe(GLuint texture) {
    TextureInfo info;
    const GLint unit = integer(GL_ACTIVE_TEXTURE);
    const GLint previous = integer(GL_TEXTURE_BINDING_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &info.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &info.height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &info.internalFormat);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_TYPE, &info.redType);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &info.redBits);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &info.minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &info.magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &info.wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &info.wrapT);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), unit);
    return info;
}

bool isEmpty(const RenderTarget& t) {
    return t.fbo == 0 && t.texture == 0 && t.width == 0 && t.height == 0 && t.internalFormat == 0;
}

// The whole target cleared to one value and read back as floats.
std::array<float, 4> clearAndRead(const RenderTarget& t, float value) {
    // Binding GL_FRAMEBUFFER replaces both the draw and the read binding. They may differ, so each
    // is saved and restored on its own.
    const GLint draw = integer(GL_DRAW_FRAMEBUFFER_BINDING), read = integer(GL_READ_FRAMEBUFFER_BINDING);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    // Red carries the value under test; the other channels differ from it, so swapped channels
    // would show. A value above 1 tells the formats apart: normalised bytes clamp it, half floats
    // keep it.
    const GLfloat colour[4] = {value, value * 0.5f, 0.25f, 1.0f};
    glClearBufferfv(GL_COLOR, 0, colour);
    std::array<float, 4> px{};
    // Reads the last pixel, the corner opposite to the one readCorner takes, so the clear must
    // have reached the full width and height.
    glReadPixels(t.width - 1, t.height - 1, 1, 1, GL_RGBA, GL_FLOAT, px.data());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    return px;
}

// Reads without clearing, to find out whether earlier content survived. Just the read binding is
// touched.
std::array<float, 4> readCorner(const RenderTarget& t) {
    const GLint read = integer(GL_READ_FRAMEBUFFER_BINDING);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
    std::array<float, 4> px{};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, px.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    return px;
}

// Old names must be gone, unless the GL handed the same name out again for
// the new object.
void expectDeleted(const RenderTarget& old, const RenderTarget& now) {
    if (old.fbo != now.fbo) {
        EXPECT_FALSE(glIsFramebuffer(old.fbo)) << "framebuffer " << old.fbo << " leaked";
    }
    if (old.texture != now.texture) {
        EXPECT_FALSE(glIsTexture(old.texture)) << "texture " << old.texture << " leaked";
    }
}

// Compares the record with the arguments first, then the texture itself with them, so a target
// that merely notes the right size does not pass.
void expectComplete(const RenderTarget& t, int width, int height, GLenum format) {
    EXPECT_NE(t.fbo, 0u);
    EXPECT_NE(t.texture, 0u);
    EXPECT_EQ(t.width, width);
    EXPECT_EQ(t.height, height);
    EXPECT_EQ(t.internalFormat, static_cast<int>(format));
    const TextureInfo info = describe(t.texture);
    EXPECT_EQ(info.width, width);
    EXPECT_EQ(info.height, height);
    EXPECT_EQ(info.internalFormat, static_cast<GLint>(format));
}

class GLTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running without a context. Errors left by
    // earlier code are then drained, one per glGetError call, so that TearDown blames this test
    // for its own errors alone.
    void SetUp() override {
        std::string error;
        ASSERT_NE(context(&error), nullptr) << "no GL context: " << error;
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

// ---------------------------------------------------------------------------

using RenderTargetTest = GLTest;

// Covers a new target from three sides: the texture's properties, its attachment to the
// framebuffer, and a real clear and read-back.
TEST_F(RenderTargetTest, EnsureMakesACompleteTargetOfTheFormat) {
    struct Case {
        GLenum format;
        GLint redType;
        GLint redBits;
        float cleared;  // what a clear to 2.5 reads back as
    };
    const Case cases[] = {
        {GL_RGBA8, GL_UNSIGNED_NORMALIZED, 8, 1.0f},
        {GL_RGBA16F, GL_FLOAT, 16, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format == GL_RGBA8 ? "GL_RGBA8" : "GL_RGBA16F");
        RenderTarget t;
        ASSERT_TRUE(t.ensure(37, 23, static_cast<int>(c.format)));
        expectComplete(t, 37, 23, c.format);
        const TextureInfo info = describe(t.texture);
        EXPECT_EQ(info.redType, c.redType);
        EXPECT_EQ(info.redBits, c.redBits);
        EXPECT_EQ(info.minFilter, GL_LINEAR);
        EXPECT_EQ(info.magFilter, GL_LINEAR);
        EXPECT_EQ(info.wrapS, GL_CLAMP_TO_EDGE);
        EXPECT_EQ(info.wrapT, GL_CLAMP_TO_EDGE);

        const GLint read = integer(GL_READ_FRAMEBUFFER_BINDING);
        // The attachment queries work on the bound framebuffer. The read binding is enough for
        // them, and it is put back before clearAndRead does its own saving.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
        GLint attached = 0;
        glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
        EXPECT_EQ(static_cast<GLuint>(attached), t.texture);
        EXPECT_EQ(glCheckFramebufferStatus(GL_READ_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));

        // GL_RGBA8 clamps 2.5 to 1.0. A half float holds 2.5 exactly, so comparing without a
        // tolerance is sound.
        EXPECT_EQ(clearAndRead(t, 2.5f)[0], c.cleared);
        t.release();
    }
}

// Draw and read framebuffers that differ, a texture on unit 0 and another
// unit active: the helpers unbind only GL_TEXTURE_2D on the active unit.
TEST_F(RenderTargetTest, HelpersLeaveTheCallersBindings) {
    std::string error;
    kvhost::Framebuffer drawFb = kvhost::Framebuffer::create(8, 8, GL_RGBA8, &error);
    kvhost::Framebuffer readFb = kvhost::Framebuffer::create(8, 8, GL_RGBA8, &error);
    ASSERT_TRUE(drawFb.valid() && readFb.valid()) << error;
    kvhost::Texture onUnit0 = kvhost::Texture::testCard(4, 4, 0);
    kvhost::Texture input = kvhost::Texture::testCard(4, 4, 0, 0, 0, GL_RGBA16F);
    ASSERT_TRUE(onUnit0.valid() && input.valid());

    RenderTarget reused;
    ASSERT_TRUE(reused.ensure(16, 16, GL_RGBA8));
    struct Case {
        const char* what;
        std::function<void()> call;
        bool bindsOnActiveUnit;  // then GL_TEXTURE_2D there ends at 0
    };
    // The cases share this target and must run in order: the first makes it, the second changes
    // width and format, and the third refuses width 0, which empties it.
    RenderTarget fresh;
    const Case cases[] = {
        {"ensure makes a target", [&] { EXPECT_TRUE(fresh.ensure(16, 16, GL_RGBA8)); }, true},
        {"ensure remakes it", [&] { EXPECT_TRUE(fresh.ensure(20, 16, GL_RGBA16F)); }, true},
        {"ensure refuses a size", [&] { EXPECT_FALSE(fresh.ensure(0, 16, GL_RGBA16F)); }, false},
        {"release", [&] { reused.release(); }, false},
        {"pickInternalFormat", [&] { EXPECT_EQ(kelvaro::pickInternalFormat(input.handle()), GLenum(GL_RGBA16F)); },
         true},
    };
    // The full state is set again for each case, since a case may leave unit 3 at 0. Unit 3 is
    // activated last so that a helper which switches to unit 0 is noticed, by the active unit or
    // by the texture bound there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, onUnit0.handle());
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, onUnit0.handle());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFb.fbo());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFb.fbo());

        c.call();

        EXPECT_EQ(integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(drawFb.fbo()));
        EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(readFb.fbo()));
        EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
        // Where the helper binds, 0 is expected, not the caller's texture. Where it has no reason
        // to bind, the texture must still be there.
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), c.bindsOnActiveUnit ? 0 : static_cast<GLint>(onUnit0.handle()));
        glActiveTexture(GL_TEXTURE0);
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(onUnit0.handle()));
    }
    // Unbinds what the test bound before its textures and framebuffers go out of scope. Unit 0
    // comes last, so it is the active one afterwards, as in a new context.
    for (GLenum unit : {GL_TEXTURE3, GL_TEXTURE0}) {
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    fresh.release();
}

TEST_F(RenderTargetTest, SameSizeAndFormatReuseWithoutAnyGLWork) {
    for (GLenum format : {GL_RGBA8, GL_RGBA16F}) {
        RenderTarget t;
        ASSERT_TRUE(t.ensure(64, 32, static_cast<int>(format)));
        // Keeps what was really stored, not 0.5: eight bits have no exact half, since 127/255 and
        // 128/255 lie on either side of it.
        const float written = clearAndRead(t, 0.5f)[0];
        // A copy of the names and sizes to compare with; t alone is released.
        const RenderTarget before = t;
        // No real count is negative, so -1 cannot pass for a measured zero.
        int calls = -1;
        {
            // The inner scope ends the counting before readCorner, which binds framebuffers
            // itself.
            FramebufferCallCounter counter;
            EXPECT_TRUE(t.ensure(64, 32, static_cast<int>(format)));
            calls = counter.calls();
        }
        EXPECT_EQ(calls, 0) << "framebuffer calls on reuse";
        EXPECT_EQ(t.fbo, before.fbo);
        EXPECT_EQ(t.texture, before.texture);
        // Equal names alone would not prove reuse, because GL may hand a deleted name out again.
        // Surviving content does.
        EXPECT_EQ(readCorner(t)[0], written) << "content lost: the target was remade";
        t.release();
    }
}

TEST_F(RenderTargetTest, NewSizeOrFormatRemakes) {
    struct Case {
        const char* what;
        int width, height;
        GLenum format;
    };
    // Each row differs from 640 x 480 GL_RGBA8 in one property alone, so a reuse check that
    // forgets width, height or format fails exactly one row.
    const Case cases[] = {
        {"narrower", 320, 480, GL_RGBA8},
        {"one row taller", 640, 481, GL_RGBA8},
        {"half float", 640, 480, GL_RGBA16F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderTarget t;
        ASSERT_TRUE(t.ensure(640, 480, GL_RGBA8));
        const RenderTarget old = t;
        ASSERT_TRUE(t.ensure(c.width, c.height, static_cast<int>(c.format)));
        expectComplete(t, c.width, c.height, c.format);
        // Runs after the new target is known to be complete, and checks that remaking it did not
        // leave the old pair behind.
        expectDeleted(old, t);
        t.release();
    }
}

// A size that cannot be made empties the target: the old objects are
// deleted, not kept, and no GL error is left for the host.
TEST_F(RenderTargetTest, ImpossibleSizesEmptyTheTarget) {
    // One more than the driver's limit, the smallest size it must refuse.
    const int tooBig = integer(GL_MAX_TEXTURE_SIZE) + 1;
    struct Case {
        int width, height;
    };
    // Zero, negative and oversized values each appear on either axis. The oversized rows keep the
    // other side at 4, so the limit is what refuses them and not a lack of memory.
    const Case cases[] = {{0, 480}, {640, 0}, {-640, 480}, {640, -1}, {tooBig, 4}, {4, tooBig}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        RenderTarget t;
        ASSERT_TRUE(t.ensure(640, 480, GL_RGBA8));
        const RenderTarget old = t;
        // The target starts out valid, so a refusal has old objects to clean up as well as a
        // request to turn down.
        EXPECT_FALSE(t.ensure(c.width, c.height, GL_RGBA8));
        EXPECT_TRUE(isEmpty(t));
        EXPECT_FALSE(glIsFramebuffer(old.fbo));
        EXPECT_FALSE(glIsTexture(old.texture));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        // Already empty: nothing to delete, nothing to make.
        FramebufferCallCounter counter;
        // The same request on the now empty target must be refused before a single framebuffer
        // call is made.
        EXPECT_FALSE(t.ensure(c.width, c.height, GL_RGBA8));
        EXPECT_EQ(counter.calls(), 0);
    }
}

// Walks one target through its whole life: release while empty, make, release, release again, and
// make again with the same arguments.
TEST_F(RenderTargetTest, ReleaseDeletesAndEmptiesAndEnsureStartsOver) {
    RenderTarget t;
    {
        FramebufferCallCounter counter;
        t.release();
        EXPECT_EQ(counter.calls(), 0) << "release of an empty target touched GL";
    }
    ASSERT_TRUE(t.ensure(32, 16, GL_RGBA16F));
    const RenderTarget old = t;
    t.release();
    EXPECT_TRUE(isEmpty(t));
    EXPECT_FALSE(glIsFramebuffer(old.fbo));
    EXPECT_FALSE(glIsTexture(old.texture));
    {
        FramebufferCallCounter counter;
        t.release();
        EXPECT_EQ(counter.calls(), 0) << "second release touched GL";
    }
    // Same size and format as before the release. If release left the old values in the record,
    // ensure would take this for a reuse and return a target without objects.
    ASSERT_TRUE(t.ensure(32, 16, GL_RGBA16F));
    expectComplete(t, 32, 16, GL_RGBA16F);
    EXPECT_EQ(clearAndRead(t, 2.0f)[0], 2.0f);
    t.release();
}

// ---------------------------------------------------------------------------

using PickInternalFormat = GLTest;

// The choice does not follow bit depth alone: GL_R16F and GL_RGBA16UI have 16-bit channels and
// still get GL_RGBA8, as does GL_RGB10_A2 with its ten. Among the rows, the three- and
// four-channel float and 16-bit normalised formats get the half float.
TEST_F(PickInternalFormat, FloatAndSixteenBitInputsGetHalfFloat) {
    struct Case {
        const char* what;
        GLenum input;
        GLenum expected;
    };
    const Case cases[] = {
        {"GL_RGBA32F", GL_RGBA32F, GL_RGBA16F},
        {"GL_RGB32F", GL_RGB32F, GL_RGBA16F},
        {"GL_RGBA16F", GL_RGBA16F, GL_RGBA16F},
        {"GL_RGB16F", GL_RGB16F, GL_RGBA16F},
        {"GL_R11F_G11F_B10F", GL_R11F_G11F_B10F, GL_RGBA16F},
        {"GL_RGB16", GL_RGB16, GL_RGBA16F},
        {"GL_RGBA16", GL_RGBA16, GL_RGBA16F},
        {"GL_RGBA8", GL_RGBA8, GL_RGBA8},
        {"GL_RGB8", GL_RGB8, GL_RGBA8},
        {"GL_SRGB8_ALPHA8", GL_SRGB8_ALPHA8, GL_RGBA8},
        {"GL_RGB10_A2", GL_RGB10_A2, GL_RGBA8},
        {"GL_R16F", GL_R16F, GL_RGBA8},
        {"GL_RGBA16UI", GL_RGBA16UI, GL_RGBA8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        // Immutable storage takes sized formats and needs no pixel data, so one call serves float,
        // normalised and integer formats alike.
        glTexStorage2D(GL_TEXTURE_2D, 1, c.input, 4, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        // If the driver had stored another format, the expected value in the row would no longer
        // belong to this texture, so the test stops here.
        ASSERT_EQ(describe(tex).internalFormat, static_cast<GLint>(c.input)) << "the driver changed the format";
        EXPECT_EQ(kelvaro::pickInternalFormat(tex), c.expected);
        glDeleteTextures(1, &tex);
    }
}

// A texture without an image reports format 0 (or a driver default): 8 bits.
TEST_F(PickInternalFormat, ATextureWithoutAnImageGetsEightBits) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    // glGenTextures merely reserves a name; the first bind turns it into a texture object. It is
    // then unbound, so pickInternalFormat has to find the texture by its name.
    glBindTexture(GL_TEXTURE_2D, tex);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(kelvaro::pickInternalFormat(tex), static_cast<GLenum>(GL_RGBA8));
    glDeleteTextures(1, &tex);
}

// ---------------------------------------------------------------------------

using SetInputUniforms = GLTest;

TEST_F(SetInputUniforms, SetsUnitContentFractionAndSize) {
    const char* vertex = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    // The shader uses all three uniforms in its output. An unused one could be dropped by the
    // linker, and its location would then be -1.
    const char* fragment =
        "#version 410 core\n"
        "uniform sampler2D uInput;\nuniform vec2 uInputMaxUV;\nuniform vec2 uInputSize;\n"
        "out vec4 fragColor;\n"
        "void main() { fragColor = texture(uInput, uInputMaxUV) + vec4(uInputSize, 0.0, 0.0); }\n";
    ffglex::FFGLShader shader;
    ASSERT_TRUE(shader.Compile(vertex, fragment));

    struct Case {
        const char* what;
        FFUInt32 width, height, hardwareWidth, hardwareHeight;
        int unit;
        float maxU, maxV;
    };
    // The fraction is content size over hardware size: 640 / 1024 = 0.625 and 480 / 1024 =
    // 0.46875. A hardware size of 0 gives 1 instead of a division by zero, and a quotient above 1
    // is limited to 1: 64 / 32 becomes 1 while 48 / 100 stays 0.48. The rounding row divides
    // floats just as the expected result must be computed, so exact equality holds.
    const Case cases[] = {
        {"content in a larger texture", 640, 480, 1024, 1024, 0, 0.625f, 0.46875f},
        {"quotients that round", 3, 5, 7, 9, 1, 3.0f / 7.0f, 5.0f / 9.0f},
        {"content fills the texture", 64, 48, 64, 48, 3, 1.0f, 1.0f},
        {"hardware size 0", 64, 48, 0, 0, 2, 1.0f, 1.0f},
        {"hardware width 0", 64, 48, 0, 48, 0, 1.0f, 1.0f},
        {"hardware smaller than the content", 64, 48, 32, 100, 5, 1.0f, 0.48f},
    };
    // The uniforms go to the program in use, so it stays bound for all the cases.
    glUseProgram(shader.GetGLID());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FFGLTextureStruct record{c.width, c.height, c.hardwareWidth, c.hardwareHeight, 0};
        kelvaro::setInputUniforms(shader, record, c.unit);
        const GLuint program = shader.GetGLID();
        // Starting values of -1 match no row, so a query that writes nothing cannot look like unit
        // 0.
        GLint unit = -1;
        glGetUniformiv(program, glGetUniformLocation(program, "uInput"), &unit);
        GLfloat maxUV[2] = {-1, -1}, size[2] = {-1, -1};
        glGetUniformfv(program, glGetUniformLocation(program, "uInputMaxUV"), maxUV);
        glGetUniformfv(program, glGetUniformLocation(program, "uInputSize"), size);
        EXPECT_EQ(unit, c.unit);
        EXPECT_EQ(maxUV[0], c.maxU);
        EXPECT_EQ(maxUV[1], c.maxV);
        // The size uniform is the content size, even where the hardware size is larger, smaller or
        // 0.
        EXPECT_EQ(size[0], static_cast<float>(c.width));
        EXPECT_EQ(size[1], static_cast<float>(c.height));
    }
    // GL puts off deleting a program while it is in use, so it is unbound before its resources are
    // freed.
    glUseProgram(0);
    shader.FreeGLResources();
}

}  // namespace
