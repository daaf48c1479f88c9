/*
 * Checks the host's textures, framebuffers and GL state check against a real context, mostly by
 * writing known values and reading them back. The texture and framebuffer tests compare float RGBA
 * arrays whose rows run bottom first, so an index is (row * stored width + column) * 4 + channel.
 * The state tests record a baseline, disturb one piece of GL state, and expect the check to name
 * it and the reset to restore it. All of them share one context, so whatever a test binds or
 * enables must be undone before the next one.
 */
#include "HostTestContext.h"
#include "host/GLObjects.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <set>
#include <string>
#include <vector>

namespace {

using kvhost::Framebuffer;
using kvhost::Texture;
using kvhost::TextureSpec;

class TextureTest : public HostGLTest {};
class FramebufferTest : public HostGLTest {};

struct TextureCase {
    const char* label;
    // A hardware size of 0 means the storage is as large as the picture, so there is no padding in
    // that direction.
    int width, height, hwWidth, hwHeight;
    GLenum format;
    // Largest absolute difference allowed per channel. For the half float case, values below 1 are
    // rounded by at most 2^-12, about 0.00024, which 1e-3 covers; 32-bit floats must come back
    // unchanged.
    float tolerance;
};

// Every value is k/255 so that RGBA8 stores it exactly.
float patternValue(int x, int y, int c) { return static_cast<float>((x * 37 + y * 11 + c * 53) % 256) / 255.0f; }

TEST_F(TextureTest, ContentSitsBottomLeftAndSentinelFillsOnlyThePadding) {
    // llvmpipe turns unorm bytes back into floats one ulp away from k/255.0f
    const float unorm = 1e-6f;
    const TextureCase cases[] = {
        {"padded RGBA8", 5, 3, 8, 4, GL_RGBA8, unorm},
        {"no padding", 4, 4, 0, 0, GL_RGBA8, unorm},
        {"padding on the right only", 3, 6, 7, 6, GL_RGBA8, unorm},
        {"padding on top only", 6, 2, 6, 5, GL_RGBA8, unorm},
        {"float", 7, 5, 16, 9, GL_RGBA32F, 0.0f},
        // half floats carry 11 significant bits
        {"half float", 3, 2, 4, 7, GL_RGBA16F, 1e-3f},
    };
    // Four different values, so swapped channels would show. 0.2 and 0.6 are 51/255 and 153/255,
    // so the padding survives RGBA8 as exactly as the pattern does.
    const std::array<float, 4> sentinel = {0.0f, 1.0f, 0.2f, 0.6f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<float> pixels;
        // Rows are pushed bottom first without gaps, at the picture's width and not the hardware
        // width. Pixel (2,1) channel 1 gets (74 + 11 + 53) % 256 = 138, so 138/255.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int ch = 0; ch < 4; ++ch) pixels.push_back(patternValue(x, y, ch));
        TextureSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.hardwareWidth = c.hwWidth;
        spec.hardwareHeight = c.hwHeight;
        spec.internalFormat = c.format;
        spec.sentinel = sentinel;
        std::string error;
        Texture texture = Texture::create(spec, pixels, &error);
        ASSERT_TRUE(texture.valid()) << error;

        const int hwWidth = c.hwWidth ? c.hwWidth : c.width;
        const int hwHeight = c.hwHeight ? c.hwHeight : c.height;
        const FFGLTextureStruct record = texture.record();
        EXPECT_EQ(record.Width, static_cast<FFUInt32>(c.width));
        EXPECT_EQ(record.Height, static_cast<FFUInt32>(c.height));
        EXPECT_EQ(record.HardwareWidth, static_cast<FFUInt32>(hwWidth));
        EXPECT_EQ(record.HardwareHeight, static_cast<FFUInt32>(hwHeight));
        EXPECT_EQ(record.Handle, texture.handle());

        const std::vector<float> all = texture.readAll();
        // Stops the test on a wrong size, because the loops below index up to the full hardware
        // area.
        ASSERT_EQ(all.size(), static_cast<size_t>(hwWidth) * hwHeight * 4);
        int mismatches = 0;
        for (int y = 0; y < hwHeight; ++y) {
            for (int x = 0; x < hwWidth; ++x) {
                // Content starts at (0,0), so padding can only lie to the right and on top. In the
                // 5x3 picture stored as 8x4, (4,2) is content while (5,2) and (4,3) must hold the
                // sentinel.
                const bool content = x < c.width && y < c.height;
                for (int ch = 0; ch < 4; ++ch) {
                    const float want = content ? patternValue(x, y, ch) : sentinel[ch];
                    const float got = all[(static_cast<size_t>(y) * hwWidth + x) * 4 + ch];
                    // The count goes up only for a value outside the tolerance, and only the first
                    // five are printed per case, so a shifted picture doesn't flood the log.
                    if (std::fabs(got - want) > c.tolerance && ++mismatches <= 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << ch << ": " << got
                                      << " instead of " << want << (content ? " (content)" : " (padding)");
                }
            }
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(TextureTest, BytePixelsMatchFloatPixels) {
    std::vector<std::uint8_t> bytes;
    std::vector<float> floats;
    // 24 values, four channels for 3x2 pixels. The largest is 23 * 11 = 253, so the cast to a byte
    // never wraps and both lists describe the same picture.
    for (int i = 0; i < 3 * 2 * 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i * 11));
        floats.push_back(i * 11 / 255.0f);
    }
    TextureSpec spec;
    spec.width = 3;
    spec.height = 2;
    Texture fromBytes = Texture::create(spec, bytes);
    Texture fromFloats = Texture::create(spec, floats);
    ASSERT_TRUE(fromBytes.valid());
    ASSERT_TRUE(fromFloats.valid());
    // Both textures use the same spec and the same read path, so the results must be equal without
    // a tolerance.
    EXPECT_EQ(fromBytes.readAll(), fromFloats.readAll());
}

TEST_F(TextureTest, RejectsInconsistentSpecs) {
    struct Case {
        const char* label;
        int width, height, hwWidth, hwHeight;
        // Number of floats passed, not of pixels. A 2x2 picture needs 16, so 15 and 17 miss by one
        // on either side; the other rows pass exactly width * height * 4, which leaves the
        // dimensions as the only fault.
        size_t values;
    } cases[] = {
        {"hardware narrower than the picture", 8, 4, 7, 4, 8 * 4 * 4},
        {"hardware lower than the picture", 8, 4, 8, 3, 8 * 4 * 4},
        {"zero width", 0, 4, 8, 4, 0},
        {"too few pixels", 2, 2, 0, 0, 15},
        {"too many pixels", 2, 2, 0, 0, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TextureSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.hardwareWidth = c.hwWidth;
        spec.hardwareHeight = c.hwHeight;
        std::string error;
        Texture texture = Texture::create(spec, std::vector<float>(c.values, 0.5f), &error);
        EXPECT_FALSE(texture.valid());
        EXPECT_FALSE(error.empty());
    }
    // A refused spec must not have raised a GL error on the way, since a pending one would surface
    // in a later test on the shared context.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureTest, TestCardsAreOpaqueDetailedAndDistinct) {
    const int w = 96, h = 54;
    const auto a = Texture::testCardPixels(w, h, 0);
    const auto b = Texture::testCardPixels(w, h, 1);
    ASSERT_EQ(a.size(), static_cast<size_t>(w) * h * 4);
    double difference = 0;
    // Colours are cut to whole steps of 0 to 255 before they are counted, so tiny float
    // differences don't pass for separate colours.
    std::set<std::vector<int>> coloursA, coloursB;
    for (size_t p = 0; p < a.size(); p += 4) {
        EXPECT_EQ(a[p + 3], 1.0f);
        EXPECT_EQ(b[p + 3], 1.0f);
        for (int c = 0; c < 3; ++c) {
            // Opaque and premultiplied: colour within 0..alpha.
            EXPECT_GE(a[p + c], 0.0f);
            EXPECT_LE(a[p + c], 1.0f);
            EXPECT_GE(b[p + c], 0.0f);
            EXPECT_LE(b[p + c], 1.0f);
            difference += std::fabs(a[p + c] - b[p + c]);
        }
        coloursA.insert({int(a[p] * 255), int(a[p + 1] * 255), int(a[p + 2] * 255)});
        coloursB.insert({int(b[p] * 255), int(b[p + 1] * 255), int(b[p + 2] * 255)});
    }
    // Mean difference per colour channel over 96 * 54 * 3 = 15552 values; alpha is left out
    // because it is 1 in both cards and would only dilute the result.
    EXPECT_GT(difference / (w * h * 3), 0.15);
    EXPECT_GT(coloursA.size(), 20u);
    EXPECT_GT(coloursB.size(), 20u);

    // Not symmetric, so a flip or a mirror of the input changes the picture.
    for (const auto* card : {&a, &b}) {
        double flipped = 0, mirrored = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    const float v = (*card)[(y * w + x) * 4 + c];
                    // Row 0 is compared with row 53, and the next line compares column 0 with
                    // column 95. Each pair is met twice, which leaves the mean as it is.
                    flipped += std::fabs(v - (*card)[((h - 1 - y) * w + x) * 4 + c]);
                    mirrored += std::fabs(v - (*card)[(y * w + (w - 1 - x)) * 4 + c]);
                }
        EXPECT_GT(flipped / (w * h * 3), 0.02);
        EXPECT_GT(mirrored / (w * h * 3), 0.02);
    }

    // The card is 96 wide but stored 128 wide, so the same pixel has a different index in the two
    // arrays: (x=5, y=7) starts at 901 * 4 in the texture and at 677 * 4 in the card.
    Texture texture = Texture::testCard(w, h, 1, 128, 64);
    ASSERT_TRUE(texture.valid());
    const auto all = texture.readAll();
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; x += 5)
            for (int c = 0; c < 4; ++c)
                // RGBA8 storage: within half a step of 1/255
                EXPECT_NEAR(all[(y * 128 + x) * 4 + c], b[(y * w + x) * 4 + c], 0.5f / 255 + 1e-6f);
    // Column 120 and row 60 lie beyond the 96x54 picture, so this reads padding, which holds the
    // default sentinel because the call gives no other.
    EXPECT_EQ(all[(60 * 128 + 120) * 4 + 0], kvhost::kDefaultSentinel[0]);
}

TEST_F(FramebufferTest, FillAndReadRoundTrip) {
    struct Case {
        const char* label;
        GLenum format;
        float colour[4];
        float expected[4];
    } cases[] = {
        // RGBA8 rounds to the nearest 1/255
        {"8-bit", GL_RGBA8, {0.2f, 0.4f, 0.6f, 0.8f}, {51 / 255.f, 102 / 255.f, 153 / 255.f, 204 / 255.f}},
        {"8-bit clamps", GL_RGBA8, {1.5f, -0.5f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}},
        {"float keeps out-of-range values", GL_RGBA32F, {2.5f, -1.0f, 0.125f, 0.3f}, {2.5f, -1.0f, 0.125f, 0.3f}},
        {"half float", GL_RGBA16F, {0.5f, 0.25f, 4.0f, 1.0f}, {0.5f, 0.25f, 4.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string error;
        Framebuffer target = Framebuffer::create(5, 3, c.format, &error);
        ASSERT_TRUE(target.valid()) << error;
        target.fill(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
        const auto pixels = target.readRGBA();
        ASSERT_EQ(pixels.size(), 5u * 3u * 4u);
        // EXPECT_FLOAT_EQ's 4 ulps absorb llvmpipe's unorm-to-float rounding
        for (size_t i = 0; i < pixels.size(); ++i) EXPECT_FLOAT_EQ(pixels[i], c.expected[i % 4]) << "value " << i;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FramebufferTest, ReadsBottomRowFirstAndKeepsTheCallersBindings) {
    Framebuffer target = Framebuffer::create(4, 3);
    Framebuffer other = Framebuffer::create(2, 2);
    ASSERT_TRUE(target.valid());
    ASSERT_TRUE(other.valid());
    target.fill(1, 0, 0, 1);
    // Paint only row 0 (the bottom one in GL's coordinates) green.
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo());
    // glClear obeys the scissor box, so only row 0 turns green and the two rows above stay red.
    // Without the test enabled the whole target would be cleared.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 4, 1);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);

    // Draw and read get different bindings, so a helper that restores only one of them, or sets
    // both to the same framebuffer, is caught below.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, other.fbo());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const auto pixels = target.readRGBA();
    // Runs before the bindings are queried so that both helpers are covered. The array read above
    // keeps the red and green picture.
    target.fill(0, 0, 1, 1);
    GLint draw = -1, read = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    EXPECT_EQ(draw, static_cast<GLint>(other.fbo()));
    EXPECT_EQ(read, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    ASSERT_EQ(pixels.size(), 4u * 3u * 4u);
    EXPECT_EQ(pixels[1], 1.0f);                // first row read: green
    // Row 2 of a target 4 pixels wide starts at pixel 8, value 32.
    EXPECT_EQ(pixels[(2 * 4) * 4 + 0], 1.0f);  // last row read: red
    EXPECT_EQ(pixels[(2 * 4) * 4 + 1], 0.0f);
    EXPECT_EQ(target.readRGBA()[2], 1.0f);     // the second fill reached the target
}

// ---- GL state check --------------------------------------------------------

class GLStateTest : public HostGLTest {
protected:
    // The order matters: the base makes the context current, which creating the framebuffer needs,
    // and the capture comes last so that this framebuffer and the 16x8 viewport become the
    // expected state.
    void SetUp() override {
        HostGLTest::SetUp();
        host = Framebuffer::create(16, 8);
        ASSERT_TRUE(host.valid());
        glBindFramebuffer(GL_FRAMEBUFFER, host.fbo());
        glViewport(0, 0, 16, 8);
        expected = kvhost::captureHostState();
    }
    void TearDown() override {
        // The reset comes first so that the program and textures are no longer in use when they
        // are deleted. The framebuffer is then unbound before the fixture's destructor releases
        // it.
        kvhost::resetGLState(expected);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        for (GLuint t : textures) glDeleteTextures(1, &t);
        if (program) glDeleteProgram(program);
    }

    // Builds a program that really links, since glUseProgram refuses any other and would raise a
    // GL error instead of binding it. The fixture keeps one program name for TearDown to delete,
    // so call this once per test.
    GLuint linkedProgram() {
        const char* vs = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
        const char* fs = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
        program = glCreateProgram();
        for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
            GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            // While attached, the shader is only marked for deletion; it goes away together with
            // the program.
            glDeleteShader(shader);
        }
        glLinkProgram(program);
        return program;
    }
    // Returns a bare name; the texture object comes into being when the caller first binds it.
    // TearDown deletes every name handed out.
    GLuint newTexture() {
        GLuint t = 0;
        glGenTextures(1, &t);
        textures.push_back(t);
        return t;
    }

    Framebuffer host;
    kvhost::HostState expected;
    GLuint program = 0;
    std::vector<GLuint> textures;
};

TEST_F(GLStateTest, CleanStateGivesNoMessage) {
    const auto problems = kvhost::checkGLState(expected);
    // front() is evaluated only when the expectation fails, so the list is not empty then.
    EXPECT_TRUE(problems.empty()) << problems.front();
    // Helpers of the host leave nothing behind either.
    Texture t = Texture::testCard(8, 8, 0, 16, 16);
    t.readAll();
    host.fill(0.5f, 0.5f, 0.5f, 1.0f);
    host.readRGBA();
    const auto after = kvhost::checkGLState(expected);
    EXPECT_TRUE(after.empty()) << after.front();
}

TEST_F(GLStateTest, EachFaultGivesOneMessage) {
    struct Case {
        const char* label;
        std::function<void()> breakState;
        const char* message;  // part of the one message expected
    };
    // Declared before the table because its lambdas capture these names by reference and run
    // later, in the loop.
    GLuint vao = 0, buffer = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &buffer);
    Framebuffer own = Framebuffer::create(4, 4);
    // Each entry must disturb exactly one thing. The unit 2 entry therefore selects unit 0 again
    // after binding, as the active unit would otherwise give a second message.
    const Case cases[] = {
        {"bound program", [&] { glUseProgram(linkedProgram()); }, "program"},
        {"texture left on unit 2",
         [&] {
             glActiveTexture(GL_TEXTURE2);
             glBindTexture(GL_TEXTURE_2D, newTexture());
             glActiveTexture(GL_TEXTURE0);
         },
         "on unit 2"},
        {"texture left on unit 0", [&] { glBindTexture(GL_TEXTURE_2D, newTexture()); }, "on unit 0"},
        {"wrong active unit", [] { glActiveTexture(GL_TEXTURE3); }, "active texture unit is 3"},
        {"changed viewport", [] { glViewport(1, 2, 3, 4); }, "viewport is 1,2 3x4"},
        {"GL error", [] { glEnable(0xFFFF); }, "GL_INVALID_ENUM"},
        {"vertex array", [&] { glBindVertexArray(vao); }, "vertex array"},
        {"array buffer", [&] { glBindBuffer(GL_ARRAY_BUFFER, buffer); }, "GL_ARRAY_BUFFER"},
        {"own framebuffer left bound", [&] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, own.fbo()); }, "draw framebuffer"},
        {"read framebuffer", [] { glBindFramebuffer(GL_READ_FRAMEBUFFER, 0); }, "read framebuffer"},
        {"blending", [] { glEnable(GL_BLEND); }, "blending"},
        {"blend factors", [] { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }, "blend factors"},
        {"depth test", [] { glEnable(GL_DEPTH_TEST); }, "depth test"},
        {"culling", [] { glEnable(GL_CULL_FACE); }, "culling"},
        {"scissor", [] { glEnable(GL_SCISSOR_TEST); }, "scissor"},
        {"colour mask", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE); }, "colour mask"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.breakState();
        const auto problems = kvhost::checkGLState(expected);
        // Exactly one message shows both that the fault is found and that nothing else is blamed
        // for it.
        ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "no message" : problems[0] + " / ...");
        EXPECT_NE(problems[0].find(c.message), std::string::npos) << problems[0];
        // The cases run in one context, so a fault that survived the reset would add a message to
        // the next case; the check below reports it under the case that caused it.
        kvhost::resetGLState(expected);
        const auto clean = kvhost::checkGLState(expected);
        EXPECT_TRUE(clean.empty()) << clean.front();
    }
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &buffer);
}

TEST_F(GLStateTest, CheckingChangesNothingItReports) {
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, newTexture());
    const auto first = kvhost::checkGLState(expected);
    // Unit 3 is active and has a texture bound, which gives two messages. If the first check left
    // another unit active or dropped the binding, the second list would differ.
    const auto second = kvhost::checkGLState(expected);
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(first, second);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // GL reports the active unit as GL_TEXTURE0 plus its index, so the comparison is with the enum
    // and not with 3.
    EXPECT_EQ(active, GL_TEXTURE3);
}

}  // namespace
