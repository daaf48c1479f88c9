// The pixel sort through plugMain: every pixel of the composite against an
// odd-even transposition sort on the processor, the precision of float
// inputs, the render targets it keeps, and the host state it leaves.
#include "HostTestSupport.h"
#include "PixelCompare.h"
#include "host/Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using kvhost::Framebuffer;
using kvhost::Instance;
using kvhost::Library;
using kvhost::Texture;
using kvhost::TextureSpec;

using kvtest::Bytes;
using kvtest::compare;
using kvtest::samePixels;
using kvtest::toBytes;
using Settings = std::vector<std::pair<std::string, float>>;

// ---- the processor's sort ----

// Rec. 709 luma of the premultiplied colour, in single precision as the GPU
// computes it from 8-bit values.
float sortKey(const uint8_t* px) {
    return px[0] / 255.0f * 0.2126f + px[1] / 255.0f * 0.7152f + px[2] / 255.0f * 0.0722f;
}

// "Length" steps of odd-even transposition along every row (direction 0, 1)
// or column (2, 3); step n pairs (0,1)(2,3).. when n is even, (1,2).. when
// odd; only two sortable pixels strictly out of order swap.
Bytes referenceSort(Bytes px, int width, int height, int direction, float lo, float hi, int steps) {
    const bool vertical = direction >= 2;
    const bool descending = direction == 1 || direction == 3;
    const int lines = vertical ? width : height;
    const int count = vertical ? height : width;
    auto at = [&](int line, int i) {
        const int x = vertical ? line : i, y = vertical ? i : line;
        return &px[(static_cast<size_t>(y) * width + x) * 4];
    };
    auto sortable = [&](float k) { return k >= lo && k <= hi; };
    for (int line = 0; line < lines; ++line) {
        for (int n = 0; n < steps; ++n) {
            for (int i = n & 1; i + 1 < count; i += 2) {
                uint8_t* a = at(line, i);
                uint8_t* b = at(line, i + 1);
                const float ka = sortKey(a), kb = sortKey(b);
                if (!sortable(ka) || !sortable(kb)) continue;
                if (descending ? ka < kb : ka > kb) std::swap_ranges(a, a + 4, b);
            }
        }
    }
    return px;
}

// ---- fixtures ----

// Premultiplied colours whose keys keep clear of the band's bounds and of
// each other, so that the GPU's rounding cannot reverse a comparison; some
// share their colour with another alpha, which gives equal keys of
// different pixels. Barriers lie below and above the band.
struct Palette {
    std::vector<std::array<uint8_t, 4>> sortable, barriers;
};

Palette makePalette(float lo, float hi, std::mt19937& rng) {
    Palette p;
    std::vector<float> keys;
    auto clearOf = [&](float k) {
        if (std::fabs(k - lo) < 2e-3f || std::fabs(k - hi) < 2e-3f) return false;
        return std::all_of(keys.begin(), keys.end(), [&](float other) { return std::fabs(k - other) > 1e-4f; });
    };
    std::uniform_int_distribution<int> byte(0, 255);
    while (p.sortable.size() < 40 || p.barriers.size() < 12) {
        const int a = byte(rng) / 2 + 128;
        std::array<uint8_t, 4> c = {static_cast<uint8_t>(byte(rng) * a / 255), static_cast<uint8_t>(byte(rng) * a / 255),
                                    static_cast<uint8_t>(byte(rng) * a / 255), static_cast<uint8_t>(a)};
        const float k = sortKey(c.data());
        if (!clearOf(k)) continue;
        const bool inBand = k >= lo && k <= hi;
        auto& list = inBand ? p.sortable : p.barriers;
        if ((inBand && p.sortable.size() >= 40) || (!inBand && p.barriers.size() >= 12)) continue;
        keys.push_back(k);
        list.push_back(c);
        if (inBand && p.sortable.size() % 5 == 0 && c[3] < 255) {
            std::array<uint8_t, 4> twin = c;
            twin[3] = 255;  // same key, another pixel
            list.push_back(twin);
        }
    }
    return p;
}

// Lines without any barrier, lines with a few, and one row and one column
// crowded with them.
Bytes makePicture(int width, int height, float lo, float hi, uint32_t seed) {
    std::mt19937 rng(seed);
    const Palette palette = makePalette(lo, hi, rng);
    std::uniform_real_distribution<float> chance(0.0f, 1.0f);
    Bytes px(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float p = (y == 2 || x == 3) ? 0.35f : (x % 4 == 1 && y % 4 == 1) ? 0.3f : 0.0f;
            const auto& list = chance(rng) < p ? palette.barriers : palette.sortable;
            const auto& c = list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)];
            std::copy(c.begin(), c.end(), &px[(static_cast<size_t>(y) * width + x) * 4]);
        }
    }
    return px;
}

// The band the pictures below are made for.
constexpr float kLo = 0.3f, kHi = 0.7f;

// A picture made for the band, in a texture, and the processor's sort of it.
struct Scene {
    int width, height;
    Bytes picture;
    Texture input;
    Bytes sorted(int direction, int steps) const {
        return referenceSort(picture, width, height, direction, kLo, kHi, steps);
    }
};

Scene makeScene(int width, int height, uint32_t seed, int hardwareWidth = 0, int hardwareHeight = 0) {
    Bytes picture = makePicture(width, height, kLo, kHi, seed);
    Texture input = kvtest::paddedInput(picture, width, height, hardwareWidth, hardwareHeight);
    return {width, height, std::move(picture), std::move(input)};
}

// Internal formats of the textures of this size that someone other than the
// test made: the plug-in's render targets.
std::vector<GLint> texturesOfSize(int width, int height, const std::vector<GLuint>& ours) {
    std::vector<GLint> formats;
    for (GLuint name = 1; name < 4096; ++name) {
        if (!glIsTexture(name) || std::find(ours.begin(), ours.end(), name) != ours.end()) continue;
        GLint w = 0, h = 0, format = 0;
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (w == width && h == height) formats.push_back(format);
    }
    return formats;
}

constexpr std::array<float, 4> kPoison = {0.0f, 1.0f, 0.0f, 0.25f};

const Bytes kPoisonBytes = kvtest::colourBytes(kPoison);

class PixelSort : public kvtest::HostTest {
protected:
    void SetUp() override {
        kvtest::HostTest::SetUp();
        lib = kvtest::loadPlugin("KelvaroFX_PixelSort");
        ASSERT_TRUE(lib);
    }
    void TearDown() override {
        if (lib) lib->deinitialise();
        lib.reset();
    }

    std::unique_ptr<Instance> instantiate(int width, int height) {
        hostTime = 0.0;
        return kvtest::instantiate(*lib, width, height);
    }

    void apply(Instance& inst, const Settings& settings) {
        for (const auto& [name, value] : settings) {
            ASSERT_EQ(inst.setParam(name, value), FF_SUCCESS) << "cannot set \"" << name << "\"";
        }
    }

    // The host clock moves by step.
    void advance(Instance& inst, double step = 0.125) {
        hostTime += step;
        inst.setTime(hostTime);
    }

    // One frame into a poisoned framebuffer.
    Bytes frame(Instance& inst, const FFGLTextureStruct& input, Framebuffer& out, double step = 0.125) {
        advance(inst, step);
        kvtest::poison(out, kPoison);
        EXPECT_EQ(inst.process({&input}, out.fbo()), FF_SUCCESS);
        return toBytes(out.readRGBA());
    }

    // Longer than the 0.1 s frame clamp: the smoothed parameters land on
    // their targets within these frames.
    Bytes settled(Instance& inst, const Settings& settings, const FFGLTextureStruct& input, Framebuffer& out) {
        apply(inst, settings);
        Bytes last;
        for (int k = 0; k < 8; ++k) last = frame(inst, input, out);
        return last;
    }

    static void expectCleanState(const Instance& inst) { kvtest::expectCleanState(inst); }

    std::unique_ptr<Library> lib;
    double hostTime = 0.0;
};

// ---------------------------------------------------------------------------

// Sizes that are no multiple of the 10-texel window or the pairing grid, in
// a larger hardware texture whose padding must not enter the sort.
TEST_F(PixelSort, EveryPixelMatchesTheProcessorsSort) {
    constexpr int W = 45, H = 37;
    const Scene scene = makeScene(W, H, 7, 64, 48);
    Framebuffer out = kvtest::makeFramebuffer(W, H);
    ASSERT_TRUE(scene.input.valid() && out.valid());
    const char* directions[] = {"Left to Right", "Right to Left", "Bottom to Top", "Top to Bottom"};

    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "thresholds given high, low" : "thresholds given low, high");
        auto inst = instantiate(W, H);
        ASSERT_TRUE(inst);
        settled(*inst, {{"Threshold Low", reversed ? kHi : kLo}, {"Threshold High", reversed ? kLo : kHi}},
                scene.input.record(), out);
        for (int length : {1, 4, 5, 24, 256}) {
            for (int direction = 0; direction < 4; ++direction) {
                SCOPED_TRACE(std::string(directions[direction]) + ", Length " + std::to_string(length));
                apply(*inst, {{"Length", float(length)}, {"Direction", float(direction)}});
                const Bytes got = frame(*inst, scene.input.record(), out);
                const Bytes want = scene.sorted(direction, length);
                EXPECT_TRUE(samePixels(got, want, W));
            }
        }
        expectCleanState(*inst);
    }
    // The fixture is worth its name only if the lengths differ in outcome.
    EXPECT_NE(scene.sorted(0, 24), scene.sorted(0, 256));
    EXPECT_NE(scene.sorted(0, 4), scene.sorted(0, 5));
}

// n steps sort a line of n pixels, whatever its content.
TEST_F(PixelSort, FullBandAndFullLengthSortEveryRow) {
    constexpr int W = 256, H = 6;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes picture(static_cast<size_t>(W) * H * 4);
    for (size_t i = 0; i < picture.size(); i += 4) {
        const int a = i % 12 == 0 ? 255 : byte(rng);
        for (int c = 0; c < 3; ++c) picture[i + c] = static_cast<uint8_t>(byte(rng) * a / 255);
        picture[i + 3] = static_cast<uint8_t>(a);
    }
    std::copy_n(std::array<uint8_t, 4>{255, 255, 255, 255}.data(), 4, &picture[40]);  // white, key 1
    std::copy_n(std::array<uint8_t, 4>{0, 0, 0, 0}.data(), 4, &picture[400]);          // transparent, key 0
    Texture input = kvtest::paddedInput(picture, W, H);
    Framebuffer out = kvtest::makeFramebuffer(W, H);
    ASSERT_TRUE(input.valid() && out.valid());

    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction == 0 ? "Left to Right" : "Right to Left");
        auto inst = instantiate(W, H);
        ASSERT_TRUE(inst);
        const Bytes got = settled(*inst,
                                  {{"Threshold Low", 0.0f}, {"Threshold High", 1.0f}, {"Length", 256.0f},
                                   {"Direction", float(direction)}},
                                  input.record(), out);
        ASSERT_EQ(got.size(), picture.size());
        for (int y = 0; y < H; ++y) {
            const auto row = [&](const Bytes& px) {
                std::vector<std::array<uint8_t, 4>> r(W);
                for (int x = 0; x < W; ++x) std::copy_n(&px[(static_cast<size_t>(y) * W + x) * 4], 4, r[x].data());
                return r;
            };
            auto sorted = row(got), original = row(picture);
            int disorder = 0;
            for (int x = 0; x + 1 < W; ++x) {
                const float a = sortKey(sorted[x].data()), b = sortKey(sorted[x + 1].data());
                if (direction == 0 ? a > b : a < b) ++disorder;
            }
            EXPECT_EQ(disorder, 0) << "row " << y;
            std::sort(sorted.begin(), sorted.end());
            std::sort(original.begin(), original.end());
            EXPECT_EQ(sorted, original) << "row " << y << " is no permutation of the input row";
        }
        expectCleanState(*inst);
    }
}

// Float inputs keep their range and their fine steps through half-float
// targets; 8-bit inputs are sorted in 8-bit targets.
TEST_F(PixelSort, TargetsFollowTheInputsPrecision) {
    constexpr int W = 53, H = 3;  // a size no other texture here has
    // Greys 0.0005 apart (eight-bit targets would merge them) between
    // barriers brighter than white.
    std::vector<float> picture(static_cast<size_t>(W) * H * 4);
    std::vector<int> order(W);
    for (int x = 0; x < W; ++x) order[x] = (x * 17) % W;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            float* p = &picture[(static_cast<size_t>(y) * W + x) * 4];
            const bool barrier = x % 13 == 6;
            const float grey = 0.4f + 0.0005f * order[x];
            p[0] = barrier ? 3.0f : grey;
            p[1] = barrier ? 2.0f : grey;
            p[2] = barrier ? 1.5f : grey;
            p[3] = 1.0f;
        }
    }
    TextureSpec spec;
    spec.width = W;
    spec.height = H;
    spec.internalFormat = GL_RGBA32F;
    std::string error;
    Texture floatInput = Texture::create(spec, picture, &error);
    ASSERT_TRUE(floatInput.valid()) << error;
    Framebuffer out = Framebuffer::create(W, H, GL_RGBA32F, &error);
    ASSERT_TRUE(out.valid()) << error;

    auto inst = instantiate(W, H);
    ASSERT_TRUE(inst);
    const FFGLTextureStruct record = floatInput.record();
    apply(*inst, {{"Threshold Low", 0.0f}, {"Threshold High", 1.0f}, {"Length", 256.0f}});
    for (int k = 0; k < 8; ++k) {
        advance(*inst);
        ASSERT_EQ(inst->process({&record}, out.fbo()), FF_SUCCESS);
    }
    const std::vector<float> got = out.readRGBA();
    for (int y = 0; y < H; ++y) {
        float previous = -1.0f;
        for (int x = 0; x < W; ++x) {
            const float* p = &got[(static_cast<size_t>(y) * W + x) * 4];
            SCOPED_TRACE("pixel " + std::to_string(x) + ", " + std::to_string(y));
            if (x % 13 == 6) {
                // llvmpipe: the filtered copy can land a hair below the value
                // and its half-float store truncates, one half-float step
                // (2^-10 relative); eight-bit targets would give 1.
                EXPECT_NEAR(p[0], 3.0f, 3.0f / 1024.0f);
                EXPECT_NEAR(p[1], 2.0f, 2.0f / 1024.0f);
                EXPECT_NEAR(p[2], 1.5f, 1.5f / 1024.0f);
                previous = -1.0f;  // a new run starts behind the barrier
                continue;
            }
            EXPECT_GT(p[0], previous) << "run not strictly rising";
            previous = p[0];
        }
    }
    EXPECT_EQ(texturesOfSize(W, H, {floatInput.handle(), out.texture()}), (std::vector<GLint>{GL_RGBA16F, GL_RGBA16F}));

    // The same picture in eight bits: the targets are remade in eight bits.
    spec.internalFormat = GL_RGBA8;
    Texture byteInput = Texture::create(spec, picture, &error);
    ASSERT_TRUE(byteInput.valid()) << error;
    const FFGLTextureStruct byteRecord = byteInput.record();
    ASSERT_EQ(inst->process({&byteRecord}, out.fbo()), FF_SUCCESS);
    EXPECT_EQ(texturesOfSize(W, H, {floatInput.handle(), byteInput.handle(), out.texture()}),
              (std::vector<GLint>{GL_RGBA8, GL_RGBA8}));
    expectCleanState(*inst);
}

TEST_F(PixelSort, ANewInputSizeRemakesBothTargetsOnTheNextFrame) {
    constexpr int W1 = 59, H1 = 7, W2 = 31, H2 = 17;
    Texture first = Texture::testCard(W1, H1, 0);
    Texture second = Texture::testCard(W2, H2, 1);
    Framebuffer out = kvtest::makeFramebuffer(64, 64);
    ASSERT_TRUE(first.valid() && second.valid() && out.valid());
    const std::vector<GLuint> ours = {first.handle(), second.handle(), out.texture()};

    auto inst = instantiate(64, 64);
    ASSERT_TRUE(inst);
    EXPECT_TRUE(texturesOfSize(W1, H1, ours).empty()) << "targets made before the first frame";
    frame(*inst, first.record(), out);
    EXPECT_EQ(texturesOfSize(W1, H1, ours).size(), 2u);
    frame(*inst, first.record(), out);
    EXPECT_EQ(texturesOfSize(W1, H1, ours).size(), 2u) << "targets multiply at a steady size";
    frame(*inst, second.record(), out);
    EXPECT_EQ(texturesOfSize(W1, H1, ours).size(), 0u) << "targets of the old size survive";
    EXPECT_EQ(texturesOfSize(W2, H2, ours).size(), 2u);
    expectCleanState(*inst);
    EXPECT_EQ(inst->deinstantiate(), FF_SUCCESS);
    EXPECT_EQ(texturesOfSize(W2, H2, ours).size(), 0u) << "targets survive the instance";
}

// The composite goes into the host's viewport and framebuffers, wherever
// they are and whatever the offscreen passes bound in between.
TEST_F(PixelSort, DrawsIntoTheHostsViewportAndFramebuffers) {
    constexpr int W = 40, H = 30, FW = 64, FH = 48;
    const Scene scene = makeScene(W, H, 3);
    const Bytes want = scene.sorted(0, 24);
    Framebuffer out = kvtest::makeFramebuffer(FW, FH);
    Framebuffer other = kvtest::makeFramebuffer(8, 8);
    ASSERT_TRUE(scene.input.valid() && out.valid() && other.valid());

    struct Case {
        const char* what;
        int x, y;
        bool separateRead;  // the host reads from another framebuffer
    };
    const Case cases[] = {
        {"viewport at the origin", 0, 0, false},
        {"viewport inside a larger framebuffer", 10, 5, false},
        {"draw and read framebuffers differ", 17, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto inst = instantiate(W, H);
        ASSERT_TRUE(inst);
        apply(*inst, {{"Threshold Low", kLo}, {"Threshold High", kHi}});
        FFGLTextureStruct record = scene.input.record();
        FFGLTextureStruct* inputs[1] = {&record};
        for (int k = 0; k < 8; ++k) {
            advance(*inst);
            kvtest::poison(out, kPoison);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, out.fbo());
            glBindFramebuffer(GL_READ_FRAMEBUFFER, c.separateRead ? other.fbo() : out.fbo());
            glViewport(c.x, c.y, W, H);
            ProcessOpenGLStruct frameRecord{1, inputs, out.fbo()};
            ASSERT_EQ(inst->process(&frameRecord), FF_SUCCESS);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        expectCleanState(*inst);

        const Bytes got = toBytes(out.readRGBA());
        Bytes inside;
        int drawnOutside = 0;
        for (int y = 0; y < FH; ++y) {
            for (int x = 0; x < FW; ++x) {
                const uint8_t* p = &got[(static_cast<size_t>(y) * FW + x) * 4];
                if (x >= c.x && x < c.x + W && y >= c.y && y < c.y + H) {
                    inside.insert(inside.end(), p, p + 4);
                } else {
                    drawnOutside += !std::equal(kPoisonBytes.begin(), kPoisonBytes.end(), p);
                }
            }
        }
        EXPECT_EQ(drawnOutside, 0) << "drawn outside the host's viewport";
        EXPECT_TRUE(samePixels(inside, want, W));
    }
}

// A host that composites with blending and a scissor box: both apply to the
// composite in its framebuffer, neither to the passes between the targets,
// and both are on again afterwards.
TEST_F(PixelSort, HostBlendingAndScissorStayOutOfTheOffscreenPasses) {
    constexpr int W = 40, H = 30, FW = 64, FH = 48, VX = 10, VY = 5;
    constexpr int SX = 20, SY = 12, SW = 25, SH = 18;  // scissor box inside the viewport
    const Scene scene = makeScene(W, H, 9);
    const Bytes want = scene.sorted(2, 24);
    Framebuffer out = kvtest::makeFramebuffer(FW, FH);
    ASSERT_TRUE(scene.input.valid() && out.valid());
    auto inst = instantiate(W, H);
    ASSERT_TRUE(inst);
    apply(*inst, {{"Threshold Low", kLo}, {"Threshold High", kHi}, {"Direction", 2.0f}});
    FFGLTextureStruct record = scene.input.record();
    FFGLTextureStruct* inputs[1] = {&record};
    bool blendKept = true, scissorKept = true;
    for (int k = 0; k < 8; ++k) {
        advance(*inst);
        out.fill(0.0f, 0.0f, 0.0f, 0.0f);
        glBindFramebuffer(GL_FRAMEBUFFER, out.fbo());
        glViewport(VX, VY, W, H);
        // Adding onto transparent black shows the composite as drawn, while
        // added-up offscreen passes would saturate from the second frame.
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glEnable(GL_SCISSOR_TEST);
        glScissor(SX, SY, SW, SH);
        // Straight to the library: the host wrapper would reset the state
        // it finds differing from the default before this test can look.
        const kvhost::HostState expected = kvhost::captureHostState();
        ProcessOpenGLStruct frameRecord{1, inputs, out.fbo()};
        ASSERT_EQ(inst->call(FF_PROCESS_OPENGL, kvhost::mixedPointer(&frameRecord)).UIntValue, FF_SUCCESS);
        blendKept = blendKept && glIsEnabled(GL_BLEND);
        scissorKept = scissorKept && glIsEnabled(GL_SCISSOR_TEST);
        for (const std::string& e : kvhost::checkGLState(expected)) {
            // The host's own blending and scissor; anything else is a fault.
            if (e.find("blending") == std::string::npos && e.find("scissor") == std::string::npos &&
                e.find("blend factors") == std::string::npos)
                ADD_FAILURE() << "GL state left behind: " << e;
        }
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glDisable(GL_SCISSOR_TEST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_TRUE(blendKept) << "the host's blending was switched off";
    EXPECT_TRUE(scissorKept) << "the host's scissor test was switched off";

    const Bytes got = toBytes(out.readRGBA());
    int wrongInside = 0, drawnOutside = 0;
    for (int y = 0; y < FH; ++y) {
        for (int x = 0; x < FW; ++x) {
            const uint8_t* p = &got[(static_cast<size_t>(y) * FW + x) * 4];
            if (x >= SX && x < SX + SW && y >= SY && y < SY + SH) {
                const uint8_t* w = &want[(static_cast<size_t>(y - VY) * W + (x - VX)) * 4];
                wrongInside += !std::equal(p, p + 4, w);
            } else {
                drawnOutside += p[0] || p[1] || p[2] || p[3];
            }
        }
    }
    EXPECT_EQ(wrongInside, 0) << "pixels inside the scissor box differ from the sort";
    EXPECT_EQ(drawnOutside, 0) << "pixels drawn outside the scissor box";
}

// An output larger than the input: the targets stay input-sized and the
// composite scales them over the host's whole viewport.
TEST_F(PixelSort, AViewportOfAnotherSizeIsCoveredAndRestored) {
    constexpr int W = 40, H = 30, VW = 100, VH = 70;
    Texture input = Texture::testCard(W, H, 1, 48, 32);
    Framebuffer out = kvtest::makeFramebuffer(VW, VH);
    ASSERT_TRUE(input.valid() && out.valid());
    auto inst = instantiate(VW, VH);
    ASSERT_TRUE(inst);
    const Bytes got = settled(*inst, {{"Length", 64.0f}}, input.record(), out);
    EXPECT_EQ(kvtest::countPixelsEqual(got, kPoisonBytes), 0) << "the composite did not cover the host's viewport";
    EXPECT_EQ(texturesOfSize(W, H, {input.handle(), out.texture()}).size(), 2u);
    expectCleanState(*inst);
}

// A target the GL cannot make fails the frame before anything is drawn, and
// leaves no error behind; the next good frame renders again.
TEST_F(PixelSort, ATargetThatCannotBeMadeFailsTheFrame) {
    Texture input = Texture::testCard(32, 24, 0);
    Framebuffer out = kvtest::makeFramebuffer(32, 24);
    ASSERT_TRUE(input.valid() && out.valid());
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    FFGLTextureStruct huge = input.record();
    huge.Width = huge.HardwareWidth = static_cast<FFUInt32>(maxSize) + 1;

    auto inst = instantiate(32, 24);
    ASSERT_TRUE(inst);
    for (int k = 0; k < 2; ++k) {
        kvtest::poison(out, kPoison);
        EXPECT_EQ(inst->process({&huge}, out.fbo()), FF_FAIL);
        ASSERT_EQ(kvtest::countPixelsEqual(toBytes(out.readRGBA()), kPoisonBytes), 32 * 24) << "drawn in frame " << k;
    }
    expectCleanState(*inst);
    const Bytes good = frame(*inst, input.record(), out);
    EXPECT_EQ(kvtest::countPixelsEqual(good, kPoisonBytes), 0) << "the next good frame did not draw";
    EXPECT_GT(compare(good, toBytes(Texture::testCardPixels(32, 24, 0)), 32).maxDelta, 0)
        << "the next good frame sorted nothing";
    expectCleanState(*inst);
}

// "Animate" sweeps the upper bound down to the lower and back: at 1 cycle
// per second some frame finds the band closed (the input unchanged); at 0
// every frame sorts the full band.
TEST_F(PixelSort, AnimateClosesAndReopensTheBand) {
    constexpr int W = 45, H = 38;
    const Scene scene = makeScene(W, H, 5);
    const Bytes& picture = scene.picture;
    const Bytes full = scene.sorted(0, 24);
    Framebuffer out = kvtest::makeFramebuffer(W, H);
    ASSERT_TRUE(scene.input.valid() && out.valid());
    ASSERT_NE(full, picture);

    // 1/32 s frames from 0.5 s, after smoothing has settled, to 2 s: the
    // frame nearest half a cycle leaves a band narrower than the fixture's
    // 2e-3 clearance around the lower bound.
    constexpr int kFirst = 16, kLast = 64;
    for (float animate : {0.0f, 1.0f}) {
        SCOPED_TRACE("Animate " + std::to_string(animate));
        auto inst = instantiate(W, H);
        ASSERT_TRUE(inst);
        apply(*inst, {{"Threshold Low", kLo}, {"Threshold High", kHi}, {"Animate", animate}});
        int closed = 0, open = 0;
        for (int k = 1; k <= kLast; ++k) {
            const Bytes got = frame(*inst, scene.input.record(), out, 1.0 / 32.0);
            if (k < kFirst) continue;
            closed += got == picture;
            open += got == full;
        }
        if (animate == 0.0f) {
            EXPECT_EQ(open, kLast - kFirst + 1) << "the band moved without animation";
        } else {
            EXPECT_GT(closed, 0) << "the band never closed";
            EXPECT_GT(open, 0) << "the band never reopened";
            EXPECT_LT(open, kLast - kFirst + 1) << "the band never moved";
        }
        expectCleanState(*inst);
    }
}

}  // namespace
