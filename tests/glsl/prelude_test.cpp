// The shared preludes run on the real driver and are compared with C++
// references of the same formulas: integer hashing bit for bit, the float
// functions within a stated tolerance.
#include "framework/Shaders.h"
#include "host/GLContext.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using kelvaro::assembleFragmentText;
using kelvaro::sharedVertexStage;

// ---- C++ references of the noise prelude ----

using U3 = std::array<uint32_t, 3>;
using F3 = std::array<float, 3>;

// Scrambles each component with a multiply and add, then runs two rounds of cross-multiplication
// with a shift between them. Unsigned arithmetic wraps modulo 2^32 in C++ and in GLSL alike, which
// is what makes a bit-for-bit comparison possible.
U3 mix3(U3 v) {
    for (uint32_t& c : v) {
        c = c * 1664525u + 1013904223u;
    }
    // The order matters: the second line reads the v[0] just changed, and the third reads both new
    // values. Computing the three from the old vector would give another hash.
    v[0] += v[1] * v[2];
    v[1] += v[2] * v[0];
    v[2] += v[0] * v[1];
    for (uint32_t& c : v) {
        // The low bits of a product depend only on the low bits of its factors. Folding the upper
        // half down lets the high bits reach them in the second round.
        c ^= c >> 16u;
    }
    v[0] += v[1] * v[2];
    v[1] += v[2] * v[0];
    v[2] += v[0] * v[1];
    return v;
}

// Floors the point to its cell, hashes the cell, and scales the three words to floats. All points
// of one cell therefore share one result.
F3 random3(float x, float y, float z) {
    // The step through int32_t is needed because converting a negative float straight to unsigned
    // is undefined. For -0.5 the floor is -1, which becomes 0xFFFFFFFF. The floored value must fit
    // a signed 32-bit integer.
    const auto bits = [](float f) { return static_cast<uint32_t>(static_cast<int32_t>(std::floor(f))); };
    const U3 h = mix3({bits(x), bits(y), bits(z)});
    // 4294967295.0f rounds to 2^32, so the scale is exactly 2^-32.
    const float scale = 1.0f / 4294967295.0f;
    // The range includes 1: a hash close to 2^32 rounds up to 2^32 as a float, and the scale turns
    // that into exactly 1.0.
    return {static_cast<float>(h[0]) * scale, static_cast<float>(h[1]) * scale,
            static_cast<float>(h[2]) * scale};
}

float gaussianish(float x, float y, float z) {
    const F3 r = random3(x, y, z);
    // The mean of three values in [0,1], shifted down by half, lies in [-0.5, 0.5] and gathers
    // around 0.
    return (r[0] + r[1] + r[2]) / 3.0f - 0.5f;
}

float mixf(float a, float b, float t) { return a * (1.0f - t) + b * t; }

// Blends the random values of the four surrounding lattice points, first along x and then along y.
// The weights are faded, so the slope is zero at the lattice lines.
float valueNoise(float px, float py, float layer) {
    // floor keeps the fraction positive on the negative side: -1.3 lies in cell -2 with fraction
    // 0.7, where truncation would give cell -1 and -0.3.
    const float ix = std::floor(px), iy = std::floor(py);
    const float fx = px - ix, fy = py - iy;
    // The fade keeps 0 and 1 in place and bends what lies between: a fraction of 0.25 becomes
    // 0.0625 * 2.5 = 0.15625.
    const float ux = fx * fx * (3.0f - 2.0f * fx);
    const float uy = fy * fy * (3.0f - 2.0f * fy);
    const float a = random3(ix, iy, layer)[0];
    const float b = random3(ix + 1.0f, iy, layer)[0];
    const float c = random3(ix, iy + 1.0f, layer)[0];
    const float d = random3(ix + 1.0f, iy + 1.0f, layer)[0];
    return mixf(mixf(a, b, ux), mixf(c, d, ux), uy);
}

// Sums octaves of value noise, each with half the weight of the one before, and divides by the
// total weight. Three octaves weigh 0.5 + 0.25 + 0.125 = 0.875, so the quotient stays within [0,1]
// however many run.
float fbm(float px, float py, int octaves, float layer) {
    float value = 0.0f, amplitude = 0.5f, total = 0.0f;
    // The count is held between 1 and 8: 0 and -3 both run one octave, and 12 runs eight. At least
    // one pass is what keeps total from being zero.
    for (int i = 0; i < 8 && i < std::max(octaves, 1); ++i) {
        // Each octave reads a layer 7 further on, so it does not reuse the random values of the
        // octave before at the same cell.
        value += amplitude * valueNoise(px, py, layer + static_cast<float>(i) * 7.0f);
        total += amplitude;
        // Without the offsets the point (0,0) would stay at the origin, and so on a lattice point,
        // in all octaves.
        px = px * 2.03f + 17.13f;
        py = py * 2.03f + 9.71f;
        amplitude *= 0.5f;
    }
    return value / total;
}

// ---- GL fixture ----

std::string shaderLog(GLuint object, bool program) {
    GLint length = 0;
    program ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length)
            : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminator and is 0 when there is no log. At least one byte
    // keeps the buffer non-empty, and a log that was read keeps its terminator inside the string.
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    program ? glGetProgramInfoLog(object, length, nullptr, log.data())
            : glGetShaderInfoLog(object, length, nullptr, log.data());
    return log;
}

// Compiles one stage; 0 and the driver's log on failure.
GLuint compileStage(GLenum stage, const std::string& text, std::string* log) {
    const GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    // A null length array tells GL that the source ends at its terminator. GL copies the text
    // during this call, so the string need not outlive it.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        *log = shaderLog(shader, false);
        // The log belongs to the shader object, so it has to be read before this.
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The shared vertex stage with the assembled fragment stage of body (no kind
// prelude), as a plug-in's program is built.
GLuint buildProgram(const std::string& body, std::string* log) {
    // log is written only on failure, whether in compiling or linking, so after success it holds
    // whatever the caller had in it.
    const GLuint vs = compileStage(GL_VERTEX_SHADER, sharedVertexStage, log);
    if (!vs) {
        return 0;
    }
    const GLuint fs = compileStage(GL_FRAGMENT_SHADER, assembleFragmentText("", body.c_str()), log);
    if (!fs) {
        // The vertex stage has already compiled, so it must be released on this way out as well.
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Deleting an attached shader only marks it. Both go when the program is deleted, so the
    // caller has one object to look after.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        *log = shaderLog(program, true);
        glDeleteProgram(program);
        program = 0;
    }
    return program;
}

// One store serves both kinds of target: integer pixels are read as they are, float pixels as the
// bits of a float. A width of 0 means that nothing was drawn.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> words;  // RGBA per pixel, rows from the bottom

    // Four words per pixel in row order: in an image 4 wide, pixel (1,1) starts at word 4 * (1 * 4
    // + 1) = 20. Nothing checks the range, so tests compare the width before they read.
    const uint32_t* at(int x, int y) const { return &words[4 * (static_cast<size_t>(y) * width + x)]; }
    float f(int x, int y, int channel) const {
        float v;
        // Copying the bytes gives the float with these bits; a cast of the value would convert the
        // integer instead.
        std::memcpy(&v, at(x, y) + channel, sizeof v);
        return v;
    }
    uint32_t u(int x, int y, int channel) const { return at(x, y)[channel]; }
};

// Float pixels carry 24 significant bits, too few for a 32-bit hash, so the exact integer
// comparison needs a target of its own.
enum class Target { Float, Uint };

// Runs shader bodies on one GL context and one quad, shared by the whole suite because they are
// costly to set up. A draw makes its own program, texture and framebuffer and deletes them again,
// so only the context and the quad pass from one test to the next.
class PreludeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        // Failures are stored and not asserted here, so that SetUp can report the reason in each
        // test. The display comes first because the context is made on it.
        if (!kvhost::ensureDisplay(&error)) {
            contextError = "no display: " + error;
            return;
        }
        context = kvhost::GLContext::create(&error);
        if (!context) {
            contextError = "no GL context: " + error;
            return;
        }
        // The quad as the plug-ins draw it: two triangles over clip space,
        // xyz positions, texture coordinates (0,0) bottom-left.
        const float vertices[] = {
            -1, -1, 0, 0, 0,  1, -1, 0, 1, 0,  1, 1, 0, 1, 1,
            -1, -1, 0, 0, 0,  1, 1, 0, 1, 1,   -1, 1, 0, 0, 1,
        };
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        // A vertex is five floats, 20 bytes: the position at byte 0 and the texture coordinate at
        // byte 12. Locations 0 and 1 have to agree with the inputs of the shared vertex stage.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                              reinterpret_cast<const void*>(3 * sizeof(float)));
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    static void TearDownTestSuite() {
        // The GL calls need a live context, so the buffers go before it, and are skipped when it
        // was not created.
        if (context) {
            glDeleteBuffers(1, &vbo);
            glDeleteVertexArrays(1, &vao);
        }
        vao = vbo = 0;
        context.reset();
    }

    // A fatal failure in SetUp keeps the test body from running, so no GL call is made without a
    // context.
    void SetUp() override { ASSERT_TRUE(context) << contextError; }

    // Draws body once over a width x height target and reads it back. A Float
    // target takes fragColor; a Uint target takes an integer output that the
    // body declares at location 1.
    Image draw(const std::string& body, int width, int height, Target target,
               const std::function<void(GLuint)>& setUniforms = {}) {
        Image image;
        std::string log;
        const GLuint program = buildProgram(body, &log);
        // ASSERT can only be used in functions returning void. This one records the failure and
        // returns an empty image, which callers catch by asserting the width before they index it.
        EXPECT_NE(program, 0u) << log;
        if (!program) {
            return image;
        }
        const bool asUint = target == Target::Uint;
        const GLenum attachment = asUint ? GL_COLOR_ATTACHMENT1 : GL_COLOR_ATTACHMENT0;
        GLuint texture = 0, fbo = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexStorage2D(GL_TEXTURE_2D, 1, asUint ? GL_RGBA32UI : GL_RGBA32F, width, height);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0);
        // The position in this list is the fragment output's location. For an integer target,
        // location 0 is fragColor, a float output, and goes to GL_NONE, while location 1 reaches
        // attachment 1.
        const GLenum drawBuffers[] = {static_cast<GLenum>(asUint ? GL_NONE : GL_COLOR_ATTACHMENT0), attachment};
        glDrawBuffers(asUint ? 2 : 1, drawBuffers);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        // The viewport matches the target, so gl_FragCoord.x runs 0.5, 1.5 and so on. Bodies rely
        // on this when int(gl_FragCoord.x) picks the case for a column.
        glViewport(0, 0, width, height);
        // Blending would mix the result with what the new texture holds, and the tests need the
        // shader's raw output.
        glDisable(GL_BLEND);

        glUseProgram(program);
        // glUniform calls act on the program in use, so the callback has to run after
        // glUseProgram.
        if (setUniforms) {
            setUniforms(program);
        }
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glBindVertexArray(0);
        glUseProgram(0);

        image.width = width;
        image.height = height;
        // Prefilled with a pattern, so that a readback which wrote nothing does not pass for a
        // black image.
        image.words.assign(4 * static_cast<size_t>(width) * height, 0xDEADBEEFu);
        // A new framebuffer reads from attachment 0, which is empty for an integer target, so the
        // source has to be named.
        glReadBuffer(attachment);
        // Integer textures must be read with an integer format; plain GL_RGBA is an error for
        // them.
        glReadPixels(0, 0, width, height, asUint ? GL_RGBA_INTEGER : GL_RGBA,
                     asUint ? GL_UNSIGNED_INT : GL_FLOAT, image.words.data());
        // GL keeps an error until it is asked for, so this one check covers all the calls above.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &texture);
        glDeleteProgram(program);
        return image;
    }

    static std::unique_ptr<kvhost::GLContext> context;
    static std::string contextError;
    static GLuint vao, vbo;
};

std::unique_ptr<kvhost::GLContext> PreludeTest::context;
std::string PreludeTest::contextError;
GLuint PreludeTest::vao = 0;
GLuint PreludeTest::vbo = 0;

// Uploads a table of vec4 cases to "uCase".
std::function<void(GLuint)> uploadCases(const std::vector<std::array<float, 4>>& cases) {
    // The table is captured by reference and has to outlive the callback; callers pass a named
    // vector that lasts beyond the draw. It must not be empty, because the upload starts from its
    // first element.
    return [&cases](GLuint program) {
        glUniform4fv(glGetUniformLocation(program, "uCase"), static_cast<GLsizei>(cases.size()),
                     cases[0].data());
    };
}

// The size declared here has to cover the number of cases uploaded, so both are taken from the
// same vector.
std::string caseArray(size_t n) { return "uniform vec4 uCase[" + std::to_string(n) + "];\n"; }

// ---- shared vertex stage ----

TEST_F(PreludeTest, TexCoordRunsFromBottomLeftToTopRight) {
    // The two axes have different sizes, so a swap or a flip shows: the bottom row expects 0.25 in
    // y, and an image upside down would give 0.75.
    const Image img = draw("void main() { fragColor = vec4(vTexCoord, 0.0, 1.0); }\n", 4, 2, Target::Float);
    ASSERT_EQ(img.width, 4);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Interpolated at pixel centres; llvmpipe is exact to a few ulps.
            EXPECT_NEAR(img.f(x, y, 0), (x + 0.5f) / 4.0f, 1e-5f) << x << "," << y;
            EXPECT_NEAR(img.f(x, y, 1), (y + 0.5f) / 2.0f, 1e-5f) << x << "," << y;
        }
    }
}

// ---- hashing ----

TEST_F(PreludeTest, Mix3IsExactIntegerHashing) {
    // The cells cover zero, all ones and both sides of the sign bit, where the multiplications
    // wrap. The fourth word is padding for the uvec4 upload and is not hashed.
    const std::vector<std::array<uint32_t, 4>> cells = {
        {0u, 0u, 0u, 0u},          {1u, 2u, 3u, 0u},
        {2u, 3u, 0u, 0u},          {0xFFFFFFFFu, 0u, 0u, 0u},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u},
        {0x80000000u, 0x7FFFFFFFu, 12345u, 0u},
        {0xFFFFFFF9u, 42u, 0xDEADBEEFu, 0u},
        {1013904223u, 1664525u, 65536u, 0u},
    };
    // One column per cell: the pixel in column i hashes cell i, so a single draw covers the table.
    const std::string body = "uniform uvec4 uCell[" + std::to_string(cells.size()) + "];\n" +
                             "layout(location = 1) out uvec4 kvBits;\n"
                             "void main() { kvBits = uvec4(kvMix3(uCell[int(gl_FragCoord.x)].xyz), 0u); }\n";
    const Image img = draw(body, static_cast<int>(cells.size()), 1, Target::Uint, [&](GLuint program) {
        glUniform4uiv(glGetUniformLocation(program, "uCell"), static_cast<GLsizei>(cells.size()),
                      cells[0].data());
    });
    ASSERT_EQ(img.width, static_cast<int>(cells.size()));
    for (size_t i = 0; i < cells.size(); ++i) {
        const U3 expected = mix3({cells[i][0], cells[i][1], cells[i][2]});
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(img.u(static_cast<int>(i), 0, c), expected[c]) << "cell " << i << " component " << c;
        }
    }
}

TEST_F(PreludeTest, RandomFunctionsHashTheFlooredCell) {
    // Fractions, negatives just below a lattice line, and cells far out.
    const std::vector<std::array<float, 4>> cells = {
        {2.0f, 3.0f, 0.0f, 0},       {2.9f, 3.9f, 0.5f, 0},      {-0.5f, 0.0f, 0.0f, 0},
        {-1.0f, 0.0f, 0.0f, 0},      {0.0f, 0.0f, 0.0f, 0},      {-0.0001f, 5.5f, -3.25f, 0},
        {123456.75f, -654321.5f, 7.0f, 0}, {-1.0e7f, 1.0e7f, -2.5f, 0}, {0.999f, 0.999f, 0.999f, 0},
        {1.0f, 1.0f, 1.0f, 0},
    };
    // The lower row holds kvRandom3 and the one-argument kvRandom, the upper row the two-argument
    // form and kvGaussianish. That tests four functions on each cell in one draw.
    const std::string body = caseArray(cells.size()) +
                             "void main() {\n"
                             "    vec3 c = uCase[int(gl_FragCoord.x)].xyz;\n"
                             "    fragColor = gl_FragCoord.y < 1.0\n"
                             "        ? vec4(kvRandom3(c), kvRandom(c))\n"
                             "        : vec4(kvRandom(c.xy, c.z), kvGaussianish(c), 0.0, 0.0);\n"
                             "}\n";
    const Image img = draw(body, static_cast<int>(cells.size()), 2, Target::Float, uploadCases(cells));
    ASSERT_EQ(img.width, static_cast<int>(cells.size()));
    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        const int x = static_cast<int>(i);
        const F3 expected = random3(cells[i][0], cells[i][1], cells[i][2]);
        // Exact: a correctly rounded uint-to-float conversion scaled by 2^-32.
        EXPECT_EQ(img.f(x, 0, 0), expected[0]);
        EXPECT_EQ(img.f(x, 0, 1), expected[1]);
        EXPECT_EQ(img.f(x, 0, 2), expected[2]);
        // kvRandom in both forms is the first component of kvRandom3, hence the same expected
        // value here and in the upper row.
        EXPECT_EQ(img.f(x, 0, 3), expected[0]);
        EXPECT_EQ(img.f(x, 1, 0), expected[0]);
        // The division by 3 may become a multiplication by its reciprocal.
        EXPECT_NEAR(img.f(x, 1, 1), gaussianish(cells[i][0], cells[i][1], cells[i][2]), 1e-6f);
    }
    // The same cell for every point inside it; -0.5 lies in cell -1, not 0.
    for (int c = 0; c < 3; ++c) {
        // Points 0 and 1 both floor to (2, 3, 0), and points 2 and 3 both to (-1, 0, 0).
        EXPECT_EQ(img.f(0, 0, c), img.f(1, 0, c));
        EXPECT_EQ(img.f(2, 0, c), img.f(3, 0, c));
    }
    // Point 4 is the cell at the origin. Truncating -0.5 towards zero would land there and make
    // the two equal.
    EXPECT_NE(img.f(2, 0, 0), img.f(4, 0, 0));
}

TEST_F(PreludeTest, GaussianishIsBellShapedWithinHalf) {
    constexpr int kW = 256, kH = 64;
    const std::string body = "uniform vec4 uOrigin;\n"
                             "void main() {\n"
                             "    vec3 cell = vec3(floor(gl_FragCoord.xy) + uOrigin.xy, uOrigin.z);\n"
                             "    fragColor = vec4(kvGaussianish(cell));\n"
                             "}\n";
    // The second origin puts the whole image at negative coordinates on another layer, where a
    // hash that handles the sign badly would lose its shape.
    const std::array<float, 4> origins[] = {{0, 0, 0, 0}, {-100000.0f, -3000.0f, 17.0f, 0}};
    for (const auto& origin : origins) {
        SCOPED_TRACE("origin " + std::to_string(origin[0]));
        const Image img = draw(body, kW, kH, Target::Float, [&](GLuint program) {
            glUniform4fv(glGetUniformLocation(program, "uOrigin"), 1, origin.data());
        });
        ASSERT_EQ(img.width, kW);
        double sum = 0, sumSq = 0;
        // Both start at the far end of the allowed range or beyond it, so the first sample
        // replaces them.
        float lo = 1, hi = -1;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const float v = img.f(x, y, 0);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                sum += v;
                sumSq += double(v) * v;
            }
        }
        const double n = double(kW) * kH;
        const double mean = sum / n;
        // The deviation comes from the mean square minus the squared mean, so one pass is enough.
        // The sums are doubles because 16384 float additions would build up rounding.
        const double sd = std::sqrt(sumSq / n - mean * mean);
        EXPECT_GE(lo, -0.5f);
        EXPECT_LE(hi, 0.5f);
        // 16384 samples: the mean's own spread is about 0.0013 and the
        // deviation's about 0.001, so 0.01 is several times either.
        EXPECT_NEAR(mean, 0.0, 0.01);
        // The mean of three uniforms has deviation 1/6; a single uniform
        // would give 0.289.
        EXPECT_NEAR(sd, 1.0 / 6.0, 0.01);
    }
}

// ---- noise ----

// Value noise is a few float roundings on values in [0,1], and GLSL may fuse
// the polynomial and mix() into multiply-adds: 1e-6 covers that, while a
// swapped corner or a wrong fade shows up at 1e-2 or more.
constexpr float kNoiseTolerance = 1e-6f;

TEST_F(PreludeTest, ValueNoiseMatchesReference) {
    // The table has negative coordinates, one point on two layers, and the pair (0.1, 0.9) and
    // (0.9, 0.1), which tells swapped axes apart. The last point has to stay last: index 7 is read
    // by number below.
    const std::vector<std::array<float, 4>> points = {
        {0.25f, 0.75f, 0.0f, 0}, {-1.3f, 2.6f, 0.0f, 0},    {-1.3f, 2.6f, 1.0f, 0},
        {10.5f, -7.125f, 7.5f, 0}, {0.1f, 0.9f, 3.0f, 0},   {0.9f, 0.1f, 3.0f, 0},
        {-250.6f, 77.3f, 2.0f, 0}, {3.0f, 5.0f, 2.0f, 0},
    };
    const std::string body = caseArray(points.size()) +
                             "void main() {\n"
                             "    vec4 c = uCase[int(gl_FragCoord.x)];\n"
                             "    fragColor = vec4(kvValueNoise(c.xy, c.z), kvRandom(c.xy, c.z), 0.0, 0.0);\n"
                             "}\n";
    const Image img = draw(body, static_cast<int>(points.size()), 1, Target::Float, uploadCases(points));
    ASSERT_EQ(img.width, static_cast<int>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        const float v = img.f(static_cast<int>(i), 0, 0);
        EXPECT_NEAR(v, valueNoise(points[i][0], points[i][1], points[i][2]), kNoiseTolerance);
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
    // On a lattice point the noise is that cell's random value.
    EXPECT_EQ(img.f(7, 0, 0), img.f(7, 0, 1));
}

TEST_F(PreludeTest, FbmClampsOctavesAndMatchesReference) {
    const std::vector<std::array<float, 4>> points = {
        {0.25f, 0.75f, 0.0f, 0}, {-1.3f, 2.6f, 1.0f, 0}, {2.45f, -0.35f, 5.0f, 0}, {-2.8f, -1.9f, 11.0f, 0},
    };
    // The lower row holds 0, -3 and 1 octaves next to plain noise, the upper row 3, 7, 8 and 12.
    // Comparing channels of one pixel needs no reference and no tolerance.
    const std::string body = caseArray(points.size()) +
                             "void main() {\n"
                             "    vec4 c = uCase[int(gl_FragCoord.x)];\n"
                             "    if (gl_FragCoord.y < 1.0) {\n"
                             "        fragColor = vec4(kvFbm(c.xy, 0, c.z), kvFbm(c.xy, -3, c.z),\n"
                             "                         kvFbm(c.xy, 1, c.z), kvValueNoise(c.xy, c.z));\n"
                             "    } else {\n"
                             "        fragColor = vec4(kvFbm(c.xy, 3, c.z), kvFbm(c.xy, 7, c.z),\n"
                             "                         kvFbm(c.xy, 8, c.z), kvFbm(c.xy, 12, c.z));\n"
                             "    }\n"
                             "}\n";
    const Image img = draw(body, static_cast<int>(points.size()), 2, Target::Float, uploadCases(points));
    ASSERT_EQ(img.width, static_cast<int>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        const int x = static_cast<int>(i);
        const float px = points[i][0], py = points[i][1], layer = points[i][2];
        // One octave is the noise itself: 0.5 n / 0.5 is exact.
        EXPECT_EQ(img.f(x, 0, 0), img.f(x, 0, 3)) << "octaves 0";
        EXPECT_EQ(img.f(x, 0, 1), img.f(x, 0, 3)) << "octaves -3";
        EXPECT_EQ(img.f(x, 0, 2), img.f(x, 0, 3)) << "octaves 1";
        EXPECT_EQ(img.f(x, 1, 3), img.f(x, 1, 2)) << "octaves 12 as 8";
        // The eighth octave weighs 1/256 before the division, about 0.004 of the sum, which is
        // small but well above float rounding.
        EXPECT_NE(img.f(x, 1, 1), img.f(x, 1, 2)) << "the eighth octave counts";
        // Later octaves run at coordinates in the thousands, where one ulp
        // of a fused versus unfused p * 2.03 + offset is about 2e-4; that
        // reaches the sum scaled by the octave's small weight, so 2e-5.
        const int octaves[] = {3, 7, 8};
        // k is both the channel of the upper row and the index into octaves. Channel 3, with 12
        // octaves, has been compared with channel 2 already.
        for (int k = 0; k < 3; ++k) {
            const float v = img.f(x, 1, k);
            EXPECT_NEAR(v, fbm(px, py, octaves[k], layer), 2e-5f) << octaves[k] << " octaves";
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
    }
}

// ---- common prelude ----

// sin, cos and the division run through llvmpipe's own approximations.
constexpr float kCommonTolerance = 1e-5f;

TEST_F(PreludeTest, MirrorRepeatFoldsIntoUnitRange) {
    struct Case {
        float in, out;
    };
    // The fold has period 2 and runs back down in its second half: 3.25 is 1.25 past a period, so
    // it gives 2 - 1.25 = 0.75, and -2.75 lands on the same point.
    const Case table[] = {{0.0f, 0.0f},  {1.0f, 1.0f},   {1.5f, 0.5f},  {2.0f, 0.0f},  {-0.5f, 0.5f},
                          {-1.0f, 1.0f}, {3.25f, 0.75f}, {-2.75f, 0.75f}, {0.3f, 0.3f}, {4.0f, 0.0f}};
    std::vector<std::array<float, 4>> cases;
    // Two inputs travel in one vec2, which tests both components, so the table needs an even
    // number of entries. Entry 7 comes back in pixel 3, channel 1.
    for (size_t i = 0; i < std::size(table); i += 2) {
        cases.push_back({table[i].in, table[i + 1].in, 0, 0});
    }
    const std::string body = caseArray(cases.size()) +
                             "void main() {\n"
                             "    fragColor = vec4(kvMirrorRepeat(uCase[int(gl_FragCoord.x)].xy), 0.0, 0.0);\n"
                             "}\n";
    const Image img = draw(body, static_cast<int>(cases.size()), 1, Target::Float, uploadCases(cases));
    ASSERT_EQ(img.width, static_cast<int>(cases.size()));
    for (size_t i = 0; i < std::size(table); ++i) {
        EXPECT_NEAR(img.f(static_cast<int>(i / 2), 0, static_cast<int>(i % 2)), table[i].out, kCommonTolerance)
            << "input " << table[i].in;
    }
}

TEST_F(PreludeTest, RotateTurnsCounterClockwise) {
    const float pi = 3.14159265358979f;
    struct Case {
        float x, y, angle, ex, ey;
    };
    // The quarter turn of (1, 0) gives the direction away: counter-clockwise ends at (0, 1),
    // clockwise at (0, -1). For (1, 2) by -pi/2 the cosine is 0 and the sine -1, which leaves (2,
    // -1).
    const Case table[] = {
        {1, 0, pi / 2, 0, 1},   {0, 1, pi / 2, -1, 0}, {1, 0, pi, -1, 0},
        {1, 2, -pi / 2, 2, -1}, {0.6f, 0.8f, 0, 0.6f, 0.8f}, {2, 0, pi / 4, std::sqrt(2.0f), std::sqrt(2.0f)},
    };
    std::vector<std::array<float, 4>> cases;
    for (const Case& c : table) {
        cases.push_back({c.x, c.y, c.angle, 0});
    }
    const std::string body = caseArray(cases.size()) +
                             "void main() {\n"
                             "    vec4 c = uCase[int(gl_FragCoord.x)];\n"
                             "    fragColor = vec4(kvRotate(c.xy, c.z), 0.0, 0.0);\n"
                             "}\n";
    const Image img = draw(body, static_cast<int>(cases.size()), 1, Target::Float, uploadCases(cases));
    ASSERT_EQ(img.width, static_cast<int>(cases.size()));
    for (size_t i = 0; i < std::size(table); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_NEAR(img.f(static_cast<int>(i), 0, 0), table[i].ex, kCommonTolerance);
        EXPECT_NEAR(img.f(static_cast<int>(i), 0, 1), table[i].ey, kCommonTolerance);
    }
}

TEST_F(PreludeTest, AspectUsesOutputHeightAndNeverDividesByZero) {
    struct Case {
        float width, height, aspect;
    };
    // A height of 0 counts as 1, so 640 by 0 gives 640. A width of 0 gives 0 and needs no special
    // treatment.
    const Case table[] = {
        {1280, 720, 1280.0f / 720.0f}, {640, 0, 640}, {0, 480, 0}, {1, 1, 1}, {300, 600, 0.5f},
    };
    const std::string body = "void main() {\n"
                             "    fragColor = vec4(kvAspect(), kvAspectSpace(vec2(0.75, 0.25), vec2(0.5)), 0.0);\n"
                             "}\n";
    for (const Case& c : table) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // One pixel is enough, because the size under test comes from the uniform and not from the
        // target.
        const Image img = draw(body, 1, 1, Target::Float, [&](GLuint program) {
            glUniform2f(glGetUniformLocation(program, "uResolution"), c.width, c.height);
        });
        ASSERT_EQ(img.width, 1);
        // The tolerance grows with the aspect, since the rounding of the quotient does too. For a
        // width of 0 it is 0 as well, and the result must be exact.
        EXPECT_NEAR(img.f(0, 0, 0), c.aspect, kCommonTolerance * c.aspect);
        // The point lies 0.25 right of the centre and 0.25 below it. Only x is scaled by the
        // aspect, so the y checked next stays at -0.25.
        EXPECT_NEAR(img.f(0, 0, 1), 0.25f * c.aspect, kCommonTolerance * c.aspect);
        EXPECT_NEAR(img.f(0, 0, 2), -0.25f, kCommonTolerance);
    }
}

TEST_F(PreludeTest, PremultiplyAndUnpremultiply) {
    struct Case {
        std::array<float, 4> in, unpremultiplied, premultiplied;
    };
    // The columns are the input, the result of dividing by alpha, and the result of multiplying by
    // it. Division does not clamp: 2.0 at alpha 0.5 becomes 4.0. Multiplying clamps the colour
    // first, so the same input gives 0.5, and a negative alpha passes through unchanged.
    const Case table[] = {
        {{0.25f, 0.5f, 0.125f, 0.5f}, {0.5f, 1.0f, 0.25f, 0.5f}, {0.125f, 0.25f, 0.0625f, 0.5f}},
        // Alpha 0 has no colour to recover, whatever the colour says.
        {{0.2f, 0.4f, 0.6f, 0.0f}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0.0f, 0.0f, 0.0f, -0.25f}, {0, 0, 0, 0}, {0, 0, 0, -0.25f}},
        // Colour is clamped to [0,1] before the multiply.
        {{2.0f, 0.5f, -1.0f, 0.5f}, {4.0f, 1.0f, -2.0f, 0.5f}, {0.5f, 0.25f, 0.0f, 0.5f}},
        {{1.0f, 1.0f, 1.0f, 1.0f}, {1, 1, 1, 1}, {1, 1, 1, 1}},
    };
    std::vector<std::array<float, 4>> cases;
    for (const Case& c : table) {
        cases.push_back(c.in);
    }
    const std::string body = caseArray(cases.size()) +
                             "void main() {\n"
                             "    vec4 c = uCase[int(gl_FragCoord.x)];\n"
                             "    fragColor = gl_FragCoord.y < 1.0 ? kvUnpremultiply(c) : kvPremultiply(c);\n"
                             "}\n";
    const Image img = draw(body, static_cast<int>(cases.size()), 2, Target::Float, uploadCases(cases));
    ASSERT_EQ(img.width, static_cast<int>(cases.size()));
    for (size_t i = 0; i < std::size(table); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_NEAR(img.f(static_cast<int>(i), 0, ch), table[i].unpremultiplied[ch], kCommonTolerance);
            EXPECT_NEAR(img.f(static_cast<int>(i), 1, ch), table[i].premultiplied[ch], kCommonTolerance);
        }
    }
}

// ---- assembly through the driver ----

// The first line number the driver reports an error at, or -1.
int firstErrorLine(const std::string& log) {
    // Matches errors such as "0:3(12): error", where the numbers are the source string, the line
    // and the column. The second group is the line, and the search stops at the first match, so
    // later errors do not count.
    static const std::regex pattern(R"((\d+):(\d+)\((\d+)\): error)");
    std::smatch m;
    return std::regex_search(log, m, pattern) ? std::stoi(m[2]) : -1;
}

TEST_F(PreludeTest, BodyErrorsAreReportedAtTheirLineInTheBody) {
    // Forty one-line functions push the body far down the assembled text. If the line count did
    // not restart at the body, the reported number would be off by at least that much.
    std::string longPrelude;
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        longPrelude += "float kindHelper" + n + "(float x) { return x * " + n + ".0; }\n";
    }
    const std::string kindPreludes[] = {"", "uniform sampler2D uInput;\n", longPrelude};
    for (const std::string& kind : kindPreludes) {
        for (int errorLine : {1, 3, 7}) {
            SCOPED_TRACE("kind prelude of " + std::to_string(kind.size()) + " bytes, error on line " +
                         std::to_string(errorLine));
            // The same body with and without the fault, so only that line can fail.
            std::string filler;
            for (int line = 1; line < errorLine; ++line) {
                filler += "const float kFiller" + std::to_string(line) + " = 1.0;\n";
            }
            const std::string entry = "void main() { fragColor = vec4(0.0); }\n";
            const std::string good = filler + "const float kFine = 1.0;\n" + entry;
            const std::string bad = filler + "float broken = ;\n" + entry;

            std::string log;
            const GLuint okShader =
                compileStage(GL_FRAGMENT_SHADER, assembleFragmentText(kind.c_str(), good.c_str()), &log);
            EXPECT_NE(okShader, 0u) << log;
            // Deleting shader 0 is ignored by GL, so a failed compile needs no branch here or
            // below.
            glDeleteShader(okShader);

            // A successful compile leaves the log untouched, so text left from the first compile
            // could otherwise be read as the second one's error.
            log.clear();
            const GLuint badShader =
                compileStage(GL_FRAGMENT_SHADER, assembleFragmentText(kind.c_str(), bad.c_str()), &log);
            EXPECT_EQ(badShader, 0u);
            glDeleteShader(badShader);
            EXPECT_EQ(firstErrorLine(log), errorLine) << log;
        }
    }
}

}  // namespace
