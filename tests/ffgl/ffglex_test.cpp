// The GL helpers on a real context: shader wrapper, screen quad, scoped bindings.
#include "ffgl/FFGLPluginInfo.h"
#include "ffgl/ffglex/FFGLScopedBindings.h"
#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace ffglex;

namespace {

// Checks the GL helpers by their effect on a live context, mostly read back through GL queries,
// uniform reads and pixels. The fixture wants a clear error flag before each test and default
// bindings after it, so a test that leaves something bound fails in its own teardown. Shader
// sources feed the wrapper, the wrapper's program draws the quad into a small offscreen target,
// and the pixels are compared with computed coordinates. The scope tests run one shared sequence
// per binding type, plus special cases for texture units and framebuffers. Tests free what they
// create before returning, while the context is still current.
const char* const kVertex = R"(#version 410 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texCoord;
out vec2 uv;
void main() { uv = texCoord; gl_Position = vec4(position, 1.0); }
)";

// Red and green carry the texture coordinate, so a pixel read back tells which coordinate reached
// it. Alpha 1 differs from the cleared alpha of 0 and marks coverage.
const char* const kFragmentUv = R"(#version 410 core
in vec2 uv;
out vec4 color;
void main() { color = vec4(uv, 0.0, 1.0); }
)";

// Each uniform feeds the colour. GLSL may drop a uniform that does not affect the output, and its
// location would then be -1, which would break the lookup test.
const char* const kFragmentUniforms = R"(#version 410 core
uniform int uInt;
uniform float uFloat;
uniform vec2 uVec2;
uniform vec3 uVec3;
out vec4 color;
void main() { color = vec4(uVec3 + vec3(uVec2, uFloat) + float(uInt), 1.0); }
)";

GLint getInt(GLenum what)
{
    // -1 is none of the defaults checked in TearDown, so a query that GL rejects without writing
    // cannot pass for a binding of 0.
    GLint value = -1;
    glGetIntegerv(what, &value);
    return value;
}

// Shader and program names are small integers; this counts the live ones.
int liveShaderObjects()
{
    int count = 0;
    // Shaders and programs share one name space, so a name counts once at most. A shader marked
    // for deletion but still attached to a live program still counts, which exposes a program that
    // was not freed. Names from 1024 up are not seen.
    for (GLuint name = 1; name < 1024; ++name)
        count += (glIsShader(name) || glIsProgram(name)) ? 1 : 0;
    return count;
}

// File-level because the callback receives the text and no user pointer. Tests that look at it
// rely on it being emptied first.
std::vector<std::string> logLines;
void FFGL_CALL captureLog(const char* line)
{
    // Stores a copy, so the text need not outlive the callback.
    logLines.push_back(line);
}

class GlHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        logLines.clear();
        SetLogCallback(captureLog);
        // An error left by earlier code would otherwise be blamed on this test. A fatal failure
        // here skips the test body, but TearDown still runs.
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    void TearDown() override
    {
        SetLogCallback(nullptr);
        // Read before the getInt calls below, so an error found here comes from the test and not
        // from these queries.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(getInt(GL_CURRENT_PROGRAM), 0);
        EXPECT_EQ(getInt(GL_VERTEX_ARRAY_BINDING), 0);
        EXPECT_EQ(getInt(GL_ARRAY_BUFFER_BINDING), 0);
        EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
        // This query covers the active unit alone, which is unit 0 if the check above held. A
        // texture left on another unit is not noticed.
        EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), 0);
        EXPECT_EQ(getInt(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    }
};

// ---- shader wrapper ----

TEST_F(GlHelpers, ShaderCompilesAndFrees)
{
    // Taken as a baseline, since only the difference matters: programs made elsewhere in the
    // process may be alive too.
    const int before = liveShaderObjects();
    FFGLShader shader;
    ASSERT_TRUE(shader.Compile(kVertex, kFragmentUv));
    EXPECT_TRUE(shader.IsReady());
    EXPECT_NE(shader.GetGLID(), 0u);
    EXPECT_EQ(getInt(GL_CURRENT_PROGRAM), 0) << "compiling binds nothing";
    EXPECT_TRUE(logLines.empty());

    shader.FreeGLResources();
    EXPECT_FALSE(shader.IsReady());
    // The count covers the two stage objects as well as the program, so a stage kept after linking
    // would show here.
    EXPECT_EQ(liveShaderObjects(), before);
    shader.FreeGLResources();  // harmless when empty
}

TEST_F(GlHelpers, ShaderFailuresLogOneLineAndLeaveNothing)
{
    // One way for Compile to fail, with the start of the log line it must produce.
    struct Case {
        const char* what;
        const char* vertex;
        const char* fragment;
        const char* prefix;  // null: no log line
    };
    const Case cases[] = {
        {"vertex error", "#version 410 core\nvoid main() { gl_Position = undeclared; }\n", kFragmentUv,
         "shader compile log: "},
        {"fragment error", kVertex, "#version 410 core\nout vec4 c;\nvoid main() { c = vec3(1.0); }\n",
         "shader compile log: "},
        // A stage without main compiles; only linking refuses it.
        {"link error", kVertex, "#version 410 core\nout vec4 c;\nvoid helper() { c = vec4(1.0); }\n",
         "program link log: "},
        {"null text", nullptr, kFragmentUv, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture. Without this the second case would find two lines and fail
        // the size check below.
        logLines.clear();
        const int before = liveShaderObjects();
        FFGLShader shader;
        EXPECT_FALSE(shader.Compile(c.vertex, c.fragment));
        EXPECT_FALSE(shader.IsReady());
        EXPECT_EQ(shader.GetGLID(), 0u);
        EXPECT_EQ(liveShaderObjects(), before) << "everything made was freed";
        if (!c.prefix) {
            EXPECT_TRUE(logLines.empty());
            // With no line logged, logLines[0] below would read past the end.
            continue;
        }
        // Fatal, because the next line indexes element 0. Exactly one also means that a failed
        // stage does not go on to report a link failure.
        ASSERT_EQ(logLines.size(), 1u);
        const std::string& line = logLines[0];
        // Searching backwards from position 0 can match at the start only, so this is a
        // starts-with test: 0 for a match, npos otherwise.
        EXPECT_EQ(line.rfind(c.prefix, 0), 0u) << line;
        EXPECT_GT(line.size(), std::string(c.prefix).size()) << "the GL log follows the prefix";
        // Drivers often end an info log with a newline, which must be gone by the time the line
        // reaches the callback.
        EXPECT_NE(line.back(), '\n');
    }
}

TEST_F(GlHelpers, UniformSettersActOnTheBoundProgram)
{
    FFGLShader shader;
    ASSERT_TRUE(shader.Compile(kVertex, kFragmentUniforms));
    const GLuint program = shader.GetGLID();
    for (const char* name : {"uInt", "uFloat", "uVec2", "uVec3"}) {
        // Compared with GL's own answer. The next check is needed too, because two results of -1
        // would also be equal.
        EXPECT_EQ(shader.FindUniform(name), glGetUniformLocation(program, name)) << name;
        EXPECT_NE(shader.FindUniform(name), -1) << name;
    }
    EXPECT_EQ(shader.FindUniform("uMissing"), -1);
    EXPECT_EQ(shader.FindUniform(nullptr), -1);

    {
        // glUniform calls write to the current program, so the setters need it bound. The block
        // ends the binding before TearDown checks for program 0.
        ScopedShaderBinding bound(program);
        shader.Set("uInt", 3);
        shader.Set("uFloat", 0.5f);
        shader.Set("uVec2", 0.25f, -2.0f);
        shader.Set("uVec3", 1.0f, 2.0f, 3.0f);
        shader.Set("uMissing", 1.0f);  // a location of -1 does nothing
        // Catches a setter of the wrong type as well: glUniform1f on the int uInt would raise
        // GL_INVALID_OPERATION.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    GLint i = 0;
    GLfloat f[3] = {};
    // glGetUniform takes the program by name, so these reads work after the scope has ended. The
    // values have exact binary forms, which is why plain equality is enough.
    glGetUniformiv(program, shader.FindUniform("uInt"), &i);
    EXPECT_EQ(i, 3);
    glGetUniformfv(program, shader.FindUniform("uFloat"), f);
    EXPECT_EQ(f[0], 0.5f);
    glGetUniformfv(program, shader.FindUniform("uVec2"), f);
    EXPECT_EQ(f[0], 0.25f);
    EXPECT_EQ(f[1], -2.0f);
    glGetUniformfv(program, shader.FindUniform("uVec3"), f);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[2], 3.0f);
    shader.FreeGLResources();
}

TEST_F(GlHelpers, RecompilingForgetsCachedLocations)
{
    FFGLShader shader;
    ASSERT_TRUE(shader.Compile(kVertex, kFragmentUniforms));
    // This lookup must come first: it gives the wrapper a valid location that it could wrongly
    // return after the next Compile.
    ASSERT_NE(shader.FindUniform("uFloat"), -1);
    // Compiles over a ready shader without freeing it first, so Compile itself has to replace the
    // old program.
    ASSERT_TRUE(shader.Compile(kVertex, kFragmentUv));
    EXPECT_EQ(shader.FindUniform("uFloat"), -1) << "the new program has no such uniform";
    shader.FreeGLResources();
    EXPECT_EQ(shader.FindUniform("uFloat"), -1);
}

// ---- screen quad ----

// A 4 x 4 RGBA8 target; the viewport is put back for the pbuffer afterwards.
class Target {
public:
    // Leaves the framebuffer bound and the viewport at 4 x 4, so whatever is drawn while the
    // object lives lands in its texture.
    Target()
    {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The null pointer allocates storage with undefined contents; the clear at the end of the
        // constructor gives the pixels a known value.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        // Must be read before glViewport overwrites it, as the destructor puts these four numbers
        // back.
        glGetIntegerv(GL_VIEWPORT, savedViewport);
        glViewport(0, 0, kSize, kSize);
        // Zero in alpha too, so an untouched pixel differs from one the test shader wrote with
        // alpha 255.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    ~Target()
    {
        // Goes back to framebuffer 0, not to whatever was bound before, so two targets must not be
        // nested. The framebuffer is deleted before the texture attached to it.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &texture);
    }
    // Asks about the framebuffer bound now, so it describes this target only while the
    // constructor's binding stands.
    bool complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }
    // Row 0 is the bottom row.
    std::vector<unsigned char> pixels() const
    {
        std::vector<unsigned char> out(kSize * kSize * 4);
        // Reads from the bound framebuffer. A row is 4 x 4 = 16 bytes, a multiple of the default
        // pack alignment of 4, so rows are not padded and 64 bytes are enough.
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    static constexpr int kSize = 4;

private:
    GLuint texture = 0;
    GLuint fbo = 0;
    GLint savedViewport[4] = {};
};

TEST_F(GlHelpers, QuadCoversTheTargetWithBottomLeftOrFlippedCoordinates)
{
    FFGLShader shader;
    ASSERT_TRUE(shader.Compile(kVertex, kFragmentUv));
    for (bool topLeft : {false, true}) {
        SCOPED_TRACE(topLeft ? "top-left" : "bottom-left");
        FFGLScreenQuad quad;
        ASSERT_TRUE(quad.Initialise(topLeft));
        EXPECT_TRUE(quad.IsReady());
        // Initialise has to bind a buffer and a vertex array to fill them; both must be unbound
        // again when it returns.
        EXPECT_EQ(getInt(GL_ARRAY_BUFFER_BINDING), 0);
        EXPECT_EQ(getInt(GL_VERTEX_ARRAY_BINDING), 0);
        {
            // Locals die in reverse order, so the program is unbound first and then the target
            // restores the framebuffer and viewport.
            Target target;
            ASSERT_TRUE(target.complete());
            ScopedShaderBinding bound(shader.GetGLID());
            quad.Draw();
            EXPECT_EQ(getInt(GL_VERTEX_ARRAY_BINDING), 0);
            const std::vector<unsigned char> px = target.pixels();
            for (int row = 0; row < Target::kSize; ++row) {
                for (int col = 0; col < Target::kSize; ++col) {
                    // Coordinates are sampled at pixel centres. Column 0 gives 0.5 / 4 = 0.125, or
                    // 32 of 255 after rounding; column 3 gives 0.875, or 223.
                    const float u = (col + 0.5f) / Target::kSize;
                    float v = (row + 0.5f) / Target::kSize;
                    // The rows read back still start at the bottom, so only the expected value
                    // flips: row 0 expects 0.875 instead of 0.125.
                    if (topLeft)
                        v = 1.0f - v;
                    // Four bytes per pixel: row 1, column 2 starts at (4 + 2) * 4 = 24.
                    const unsigned char* p = &px[(row * Target::kSize + col) * 4];
                    // llvmpipe: 1 LSB from interpolation and float-to-unorm rounding
                    EXPECT_NEAR(p[0], std::lround(u * 255.0f), 1) << "row " << row << " col " << col;
                    EXPECT_NEAR(p[1], std::lround(v * 255.0f), 1) << "row " << row << " col " << col;
                    EXPECT_EQ(p[3], 255) << "every pixel is covered, row " << row << " col " << col;
                }
            }
        }
        quad.Release();
        EXPECT_FALSE(quad.IsReady());
    }
    shader.FreeGLResources();
}

TEST_F(GlHelpers, QuadDrawsNothingWhenEmpty)
{
    FFGLShader shader;
    ASSERT_TRUE(shader.Compile(kVertex, kFragmentUv));
    FFGLScreenQuad never;
    FFGLScreenQuad released;
    ASSERT_TRUE(released.Initialise());
    released.Release();
    released.Release();  // harmless twice
    {
        Target target;
        ScopedShaderBinding bound(shader.GetGLID());
        // Neither call may draw or raise a GL error. A quad that did draw would leave alpha 255 in
        // the target, which the loop below would find.
        never.Draw();
        released.Draw();
        for (unsigned char byte : target.pixels())
            ASSERT_EQ(byte, 0);
    }
    shader.FreeGLResources();
}

// ---- scoped bindings ----

// Opens a scope, checks the binding inside, that EndScope resets it, that
// neither a second EndScope nor the destructor touches a binding made after
// it, and that the destructor alone also resets it.
template <typename Scope, typename... Args>
void expectScope(const char* what, GLenum query, GLint inside, GLint reset, const std::function<void()>& rebind,
                 Args... args)
{
    SCOPED_TRACE(what);
    {
        // The arguments are held by value, so the same set can build the second scope further
        // down.
        Scope scope(args...);
        EXPECT_EQ(getInt(query), inside);
        scope.EndScope();
        EXPECT_EQ(getInt(query), reset);
        // Binds again with plain GL. Without this the binding would already be at its default, and
        // a second EndScope that wrongly acted would go unnoticed.
        rebind();
        scope.EndScope();
        EXPECT_EQ(getInt(query), inside) << "a second EndScope does nothing";
    }
    EXPECT_EQ(getInt(query), inside) << "the destructor after EndScope does nothing";
    {
        // The binding still equals inside on entry. A scope that put the previous binding back
        // would therefore leave inside in place and fail the check after it; the reset must go to
        // the default.
        Scope scope(args...);
    }
    EXPECT_EQ(getInt(query), reset) << "the destructor ends the scope";
}

TEST_F(GlHelpers, ScopedBindingsResetToTheDefault)
{
    FFGLShader shader;
    ASSERT_TRUE(shader.Compile(kVertex, kFragmentUv));
    const GLuint program = shader.GetGLID();
    GLuint texture = 0, vao = 0, vbo = 0;
    glGenTextures(1, &texture);
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);

    expectScope<ScopedShaderBinding>("program", GL_CURRENT_PROGRAM, GLint(program), 0,
                                     [&] { glUseProgram(program); }, program);
    // Already the state if the checks held. After a failed one it keeps the leftover binding out
    // of the next.
    glUseProgram(0);
    // The scope takes a unit index, 3, while GL reports the active unit as the enum GL_TEXTURE3.
    expectScope<ScopedSamplerActivation>("texture unit", GL_ACTIVE_TEXTURE, GL_TEXTURE3, GL_TEXTURE0,
                                         [] { glActiveTexture(GL_TEXTURE3); }, GLuint(3));
    glActiveTexture(GL_TEXTURE0);
    expectScope<Scoped2DTextureBinding>("2D texture", GL_TEXTURE_BINDING_2D, GLint(texture), 0,
                                        [&] { glBindTexture(GL_TEXTURE_2D, texture); }, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    expectScope<ScopedVAOBinding>("vertex array", GL_VERTEX_ARRAY_BINDING, GLint(vao), 0,
                                  [&] { glBindVertexArray(vao); }, vao);
    glBindVertexArray(0);
    expectScope<ScopedVBOBinding>("array buffer", GL_ARRAY_BUFFER_BINDING, GLint(vbo), 0,
                                  [&] { glBindBuffer(GL_ARRAY_BUFFER, vbo); }, vbo);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // The texture unit scope selects the unit only; a texture bound there
    // stays until its own scope ends.
    {
        ScopedSamplerActivation unit(2);
        Scoped2DTextureBinding bound(texture);
        // Ended out of order on purpose: the active unit goes back to 0 while the texture stays on
        // unit 2.
        unit.EndScope();
        EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), 0) << "unit 0 had nothing bound";
        // Unit 2 must be active again before bound ends, because unbinding a texture acts on the
        // active unit.
        glActiveTexture(GL_TEXTURE2);
        EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), GLint(texture));
        bound.EndScope();
        EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), 0);
        // The unit scope has already ended and will not act again, so unit 0 has to be selected by
        // hand.
        glActiveTexture(GL_TEXTURE0);
    }

    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteTextures(1, &texture);
    shader.FreeGLResources();
}

TEST_F(GlHelpers, FramebufferScopeRestoresDrawAndReadOnlyWhenAsked)
{
    GLuint fbos[3] = {};
    glGenFramebuffers(3, fbos);
    // Three different names, so a mix-up of the draw and read bindings shows in the numbers.
    const GLuint draw = fbos[0], read = fbos[1], mine = fbos[2];
    // The framebuffers expected on each target once the scope has ended.
    struct Case {
        ScopedFBOBinding::RestoreBehaviour behaviour;
        GLint drawAfter, readAfter;
    };
    // NoRestore does not leave the scope's framebuffer bound: both targets go to 0.
    const Case cases[] = {
        {ScopedFBOBinding::RestorePrevious, GLint(draw), GLint(read)},
        {ScopedFBOBinding::NoRestore, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour == ScopedFBOBinding::RestorePrevious ? "restore" : "no restore");
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        {
            ScopedFBOBinding scope(mine, c.behaviour);
            EXPECT_EQ(getInt(GL_DRAW_FRAMEBUFFER_BINDING), GLint(mine));
            EXPECT_EQ(getInt(GL_READ_FRAMEBUFFER_BINDING), GLint(mine));
            scope.EndScope();
            EXPECT_EQ(getInt(GL_DRAW_FRAMEBUFFER_BINDING), c.drawAfter);
            EXPECT_EQ(getInt(GL_READ_FRAMEBUFFER_BINDING), c.readAfter);
            // GL_FRAMEBUFFER sets draw and read together. If the second EndScope acted, the draw
            // binding would no longer be mine after the block.
            glBindFramebuffer(GL_FRAMEBUFFER, mine);
            scope.EndScope();
        }
        EXPECT_EQ(getInt(GL_DRAW_FRAMEBUFFER_BINDING), GLint(mine)) << "ended once only";
        // Set up again because the scope has to find these two bindings when it is built, and the
        // check above left mine bound.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        {
            ScopedFBOBinding scope(mine, c.behaviour);
        }
        EXPECT_EQ(getInt(GL_DRAW_FRAMEBUFFER_BINDING), c.drawAfter);
        EXPECT_EQ(getInt(GL_READ_FRAMEBUFFER_BINDING), c.readAfter);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(3, fbos);
}

}  // namespace
