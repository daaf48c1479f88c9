// Every effect library as a host sees it, loaded through plugMain: identity,
// parameters, the input checks and padding of the effect base, and frames
// that repeat exactly. A new effect joins with one row of effectCases().
// The effects' own pictures follow at the end, one block per effect.
#include "HostTestSupport.h"
#include "PixelCompare.h"
#include "host/Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using kvhost::Framebuffer;
using kvhost::Instance;
using kvhost::Library;
using kvhost::Texture;
using kvtest::Bytes;
using kvtest::compare;
using kvtest::samePixels;
using kvtest::toBytes;

// ---------------------------------------------------------------------------
// The table

struct ParamSpec {
    std::string name;
    FFUInt32 type;
    float defaultValue;
    float min, max;  // as declared; option parameters reach the host as 0..1
    std::vector<std::string> options;
};

ParamSpec Option(std::string name, std::vector<std::string> options, int defaultIndex) {
    const float max = static_cast<float>(options.size()) - 1.0f;
    return {std::move(name), FF_TYPE_OPTION, static_cast<float>(defaultIndex), 0.0f, max, std::move(options)};
}
ParamSpec Standard(std::string name, float defaultValue, float min, float max) {
    return {std::move(name), FF_TYPE_STANDARD, defaultValue, min, max, {}};
}
ParamSpec XPos(std::string name, float defaultValue) {
    return {std::move(name), FF_TYPE_XPOS, defaultValue, 0.0f, 1.0f, {}};
}
ParamSpec YPos(std::string name, float defaultValue) {
    return {std::move(name), FF_TYPE_YPOS, defaultValue, 0.0f, 1.0f, {}};
}

// Option indices of "Mod 1 Source" and "Mod 2 Source".
enum Source : int { Off = 0, Bass, Mid, Treble, Level, Beat, Tempo, LFO };

struct ModDefaults {
    std::vector<FFUInt32> targets;  // own parameter indices, in menu order
    int mod1Source;
    int mod1Target;  // position in targets
    float mod1Depth;
    int mod2Source;
    int mod2Target;
    float mod2Depth;
};

using Settings = std::vector<std::pair<std::string, float>>;

struct EffectCase {
    const char* library;  // file name without ".so"
    const char* id;
    const char* name;
    const char* description;
    std::vector<ParamSpec> params;
    ModDefaults modulation;
    Settings busy;     // far from the defaults, reaching the picture's edges
    Settings animate;  // makes consecutive frames differ
};

void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.library; }

const std::vector<EffectCase>& effectCases() {
    static const std::vector<EffectCase> cases = {
        {"KelvaroFX_PixelSort", "KE05", "KV Pixel Sort",
         "Brightness-threshold pixel sorting along rows or columns, computed on the GPU.",
         {
             Option  ("Direction",      {"Left to Right", "Right to Left", "Bottom to Top", "Top to Bottom"}, 0),
             Standard("Threshold Low",  0.25f, 0.0f, 1.0f),
             Standard("Threshold High", 0.8f,  0.0f, 1.0f),
             {"Length", FF_TYPE_INTEGER, 24.0f, 1.0f, 256.0f, {}},
             Standard("Animate",        0.0f,  0.0f, 2.0f),
             Standard("Blend",          1.0f,  0.0f, 1.0f),
         },
         {{1, 2, 3, 4, 5}, Bass, 0, -0.3f, LFO, 1, 0.2f},
         {{"Direction", 3}, {"Threshold Low", 0.9f}, {"Threshold High", 0.05f}, {"Length", 96}},
         {{"Animate", 1.0f}}},
        {"KelvaroFX_Mirror", "KE12", "KV Mirror",
         "Mirrors the image horizontally, vertically or four ways around an adjustable centre.",
         {
             Option  ("Mode",     {"Left to Right", "Right to Left", "Top to Bottom", "Bottom to Top", "Four-Way"}, 0),
             XPos    ("Center X", 0.5f),
             YPos    ("Center Y", 0.5f),
             Standard("Offset",   0.0f, -0.5f, 0.5f),
             Standard("Blend",    1.0f,  0.0f, 1.0f),
         },
         {{1, 2, 3, 4}, Bass, 2, 0.3f, LFO, 0, 0.2f},
         {{"Mode", 4}, {"Center X", 0.7f}, {"Center Y", 0.9f}, {"Offset", -0.4f}},  // folds past the top and right
         {{"Modulation", 1.0f}}},
    };
    return cases;
}

// ---------------------------------------------------------------------------
// Host helpers

constexpr int kWidth = 64;  // content size = viewport = output framebuffer
constexpr int kHeight = 48;
constexpr int kHardwareWidth = 96;  // the host's larger allocation around it
constexpr int kHardwareHeight = 80;
// Longer than the 0.1 s frame clamp: several frames land every smoothed
// parameter exactly on its target.
constexpr double kSettleStep = 0.125;
constexpr int kSettleFrames = 8;
constexpr double kAnimStep = 1.0 / 32.0;  // exact in binary, so deltas repeat bit for bit

const std::array<float, 4> kPoison1 = {0.0f, 1.0f, 0.0f, 0.25f};
const std::array<float, 4> kPoison2 = {1.0f, 0.0f, 1.0f, 0.75f};
const std::array<float, 4> kSentinel1 = kvhost::kDefaultSentinel;
const std::array<float, 4> kSentinel2 = {0.0f, 1.0f, 1.0f, 0.5f};

std::unique_ptr<Instance> instantiate(Library& lib) { return kvtest::instantiate(lib, kWidth, kHeight); }

void apply(Instance& inst, const Settings& settings) {
    for (const auto& [name, value] : settings) {
        EXPECT_EQ(inst.setParam(name, value), FF_SUCCESS) << "cannot set \"" << name << "\"";
    }
}

// Runs frames at host times start, start + step, ... and returns every frame.
std::vector<Bytes> runFrames(Instance& inst, const std::vector<const FFGLTextureStruct*>& inputs, Framebuffer& out,
                             double start, double step, int frames) {
    std::vector<Bytes> pictures;
    for (int k = 0; k < frames; ++k) {
        inst.setTime(start + step * k);
        kvtest::poison(out, kPoison1);
        EXPECT_EQ(inst.process(inputs, out.fbo()), FF_SUCCESS) << "frame " << k;
        pictures.push_back(toBytes(out.readRGBA()));
    }
    return pictures;
}

// Sets the parameters, lets smoothing land and returns the settled frame.
Bytes settledFrame(Instance& inst, const Settings& settings, const FFGLTextureStruct& input, Framebuffer& out) {
    apply(inst, settings);
    return runFrames(inst, {&input}, out, 0.0, kSettleStep, kSettleFrames).back();
}

Framebuffer makeFramebuffer() { return kvtest::makeFramebuffer(kWidth, kHeight); }

// ---------------------------------------------------------------------------
// Table-driven tests of every effect library

class EffectLibrary : public kvtest::HostTest, public ::testing::WithParamInterface<EffectCase> {
protected:
    void SetUp() override {
        kvtest::HostTest::SetUp();
        lib = kvtest::loadPlugin(GetParam().library);
        ASSERT_TRUE(lib);
    }
    void TearDown() override {
        if (lib) {
            EXPECT_EQ(lib->deinitialise(), FF_SUCCESS);
        }
        lib.reset();
    }
    static void expectCleanState(const Instance& inst) { kvtest::expectCleanState(inst); }
    int paramIndex(const std::string& name) { return lib->paramIndex(name); }

    std::unique_ptr<Library> lib;
};

TEST_P(EffectLibrary, IdentityAsTheHostSeesIt) {
    const EffectCase& c = GetParam();
    kvtest::expectIdentity(*lib, c.id, c.name, FF_EFFECT, c.description);
    kvtest::expectAbout(*lib);

    EXPECT_EQ(lib->shortName(), nullptr);
    EXPECT_EQ(lib->caps(FF_CAP_SET_TIME), 1u);
    EXPECT_EQ(lib->caps(FF_CAP_MINIMUM_INPUT_FRAMES), 1u);
    EXPECT_EQ(lib->caps(FF_CAP_MAXIMUM_INPUT_FRAMES), 1u);
    EXPECT_EQ(lib->caps(FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION), 0u);
}

TEST_P(EffectLibrary, OwnParametersAsTheHostSeesThem) {
    const EffectCase& c = GetParam();
    ASSERT_EQ(lib->paramCount(), c.params.size() + 15);
    for (FFUInt32 i = 0; i < c.params.size(); ++i) {
        const ParamSpec& p = c.params[i];
        SCOPED_TRACE("parameter " + std::to_string(i) + " \"" + p.name + "\"");
        EXPECT_EQ(lib->paramName(i), p.name);
        EXPECT_EQ(lib->paramType(i), p.type);
        EXPECT_EQ(lib->paramDefault(i), p.defaultValue);
        EXPECT_EQ(lib->paramGroup(i), "");
        const RangeStruct range = lib->paramRange(i);
        if (p.type == FF_TYPE_OPTION) {
            EXPECT_EQ(range.min, 0.0f);
            EXPECT_EQ(range.max, 1.0f);
            ASSERT_NO_FATAL_FAILURE(kvtest::expectOptions(*lib, i, p.options));
        } else {
            EXPECT_EQ(range.min, p.min);
            EXPECT_EQ(range.max, p.max);
        }
    }
}

TEST_P(EffectLibrary, ModulationParametersFollowWithThePluginsDefaults) {
    const EffectCase& c = GetParam();
    const FFUInt32 n = static_cast<FFUInt32>(c.params.size());
    ASSERT_EQ(lib->paramCount(), n + 15);
    for (FFUInt32 k = 0; k < 15; ++k) {
        const kvtest::FrameworkParam& f = kvtest::kFrameworkParams[k];
        SCOPED_TRACE(f.name);
        EXPECT_EQ(lib->paramName(n + k), f.name);
        EXPECT_EQ(lib->paramType(n + k), f.type);
        EXPECT_EQ(lib->paramGroup(n + k), f.group);
    }
    EXPECT_EQ(lib->paramDefault(n + 0), 0.0f) << "modulation must start off";

    const ModDefaults& m = c.modulation;
    for (FFUInt32 slot : {n + 2, n + 5}) {
        ASSERT_EQ(lib->paramElementCount(slot), m.targets.size());
        for (FFUInt32 e = 0; e < m.targets.size(); ++e) {
            EXPECT_EQ(lib->paramElementName(slot, e), c.params.at(m.targets[e]).name) << "target " << e;
        }
    }
    EXPECT_EQ(lib->paramDefault(n + 1), static_cast<float>(m.mod1Source));
    EXPECT_EQ(lib->paramDefault(n + 2), static_cast<float>(m.mod1Target));
    EXPECT_EQ(lib->paramDefault(n + 3), m.mod1Depth);
    EXPECT_EQ(lib->paramDefault(n + 4), static_cast<float>(m.mod2Source));
    EXPECT_EQ(lib->paramDefault(n + 5), static_cast<float>(m.mod2Target));
    EXPECT_EQ(lib->paramDefault(n + 6), m.mod2Depth);
    EXPECT_EQ(lib->paramElementCount(n + 14), 512u);
    EXPECT_EQ(lib->paramUsage(n + 14), FF_USAGE_FFT);
}

// Blend 0 shows the input exactly, however far the other parameters are
// from their defaults.
TEST_P(EffectLibrary, BlendZeroGivesTheInputExactly) {
    const EffectCase& c = GetParam();
    if (paramIndex("Blend") < 0) GTEST_SKIP() << c.library << " has no \"Blend\"";
    Texture input = Texture::testCard(kWidth, kHeight, 0, kHardwareWidth, kHardwareHeight);
    ASSERT_TRUE(input.valid());
    Framebuffer out = makeFramebuffer();
    auto inst = instantiate(*lib);
    ASSERT_TRUE(inst);

    Settings settings = c.busy;
    settings.push_back({"Blend", 0.0f});
    const Bytes picture = settledFrame(*inst, settings, input.record(), out);
    EXPECT_TRUE(samePixels(picture, kvtest::contentOf(input), kWidth));
    expectCleanState(*inst);
}

// The padding of a larger hardware texture never reaches the output, and
// whatever the framebuffer held before is overwritten everywhere: renders
// that differ only in padding and prior content are identical.
TEST_P(EffectLibrary, PaddingAndPriorContentNeverShow) {
    const EffectCase& c = GetParam();
    for (const Settings& settings : {Settings{}, c.busy}) {
        SCOPED_TRACE(settings.empty() ? "defaults" : "busy settings");
        std::vector<Bytes> pictures;
        for (int variant = 0; variant < 2; ++variant) {
            Texture input = Texture::testCard(kWidth, kHeight, 1, kHardwareWidth, kHardwareHeight, GL_RGBA8,
                                              variant == 0 ? kSentinel1 : kSentinel2);
            ASSERT_TRUE(input.valid());
            Framebuffer out = makeFramebuffer();
            auto inst = instantiate(*lib);
            ASSERT_TRUE(inst);
            apply(*inst, settings);
            const FFGLTextureStruct record = input.record();
            const std::array<float, 4>& poison = variant == 0 ? kPoison1 : kPoison2;
            for (int k = 0; k < kSettleFrames; ++k) {
                inst->setTime(kSettleStep * k);
                kvtest::poison(out, poison);
                ASSERT_EQ(inst->process({&record}, out.fbo()), FF_SUCCESS);
            }
            pictures.push_back(toBytes(out.readRGBA()));
            EXPECT_EQ(kvtest::countPixelsEqual(pictures.back(), kvtest::colourBytes(poison)), 0) << "poison left in the output";
            expectCleanState(*inst);
        }
        EXPECT_TRUE(samePixels(pictures[0], pictures[1], kWidth));
    }
}

// Frames the effect base refuses: failure, and the framebuffer untouched.
TEST_P(EffectLibrary, UnusableFramesAreRefusedAndDrawNothing) {
    Texture input = Texture::testCard(kWidth, kHeight, 0, kHardwareWidth, kHardwareHeight);
    ASSERT_TRUE(input.valid());
    Framebuffer out = makeFramebuffer();
    auto inst = instantiate(*lib);
    ASSERT_TRUE(inst);

    FFGLTextureStruct good = input.record();
    FFGLTextureStruct noWidth = good;
    noWidth.Width = 0;
    FFGLTextureStruct noHeight = good;
    noHeight.Height = 0;
    FFGLTextureStruct* goodList[1] = {&good};
    FFGLTextureStruct* nullList[1] = {nullptr};
    FFGLTextureStruct* noWidthList[1] = {&noWidth};
    FFGLTextureStruct* noHeightList[1] = {&noHeight};
    struct Refused {
        const char* what;
        ProcessOpenGLStruct frame;
    };
    const Refused cases[] = {
        {"no input, no array", {0, nullptr, out.fbo()}},
        {"no input, with an array", {0, goodList, out.fbo()}},
        {"one input, null array", {1, nullptr, out.fbo()}},
        {"null first input", {1, nullList, out.fbo()}},
        {"width 0", {1, noWidthList, out.fbo()}},
        {"height 0", {1, noHeightList, out.fbo()}},
    };
    const Bytes poison = kvtest::colourBytes(kPoison1);
    for (const Refused& r : cases) {
        SCOPED_TRACE(r.what);
        kvtest::poison(out, kPoison1);
        glBindFramebuffer(GL_FRAMEBUFFER, out.fbo());
        glViewport(0, 0, kWidth, kHeight);
        ProcessOpenGLStruct frame = r.frame;
        EXPECT_EQ(inst->process(&frame), FF_FAIL);
        EXPECT_EQ(kvtest::countPixelsEqual(toBytes(out.readRGBA()), poison), kWidth * kHeight) << "something was drawn";
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    expectCleanState(*inst);
}

// Records that must draw exactly as the plain record of the same texture:
// a hardware size of 0 or below the content is taken as the content's, and
// inputs after the first are ignored.
TEST_P(EffectLibrary, OddRecordsDrawLikeThePlainRecord) {
    const EffectCase& c = GetParam();
    Texture input = Texture::testCard(kWidth, kHeight, 0);  // allocation = content
    Texture decoy = Texture::testCard(kWidth, kHeight, 1);
    ASSERT_TRUE(input.valid() && decoy.valid());
    const FFGLTextureStruct plain = input.record();
    auto withHardware = [&](FFUInt32 w, FFUInt32 h) {
        FFGLTextureStruct r = plain;
        r.HardwareWidth = w;
        r.HardwareHeight = h;
        return r;
    };
    const FFGLTextureStruct zero = withHardware(0, 0);
    const FFGLTextureStruct zeroWidth = withHardware(0, kHeight);
    const FFGLTextureStruct smaller = withHardware(kWidth / 2, kHeight / 3);
    const FFGLTextureStruct second = decoy.record();
    struct Odd {
        const char* what;
        std::vector<const FFGLTextureStruct*> inputs;
    };
    const Odd cases[] = {
        {"hardware size 0 x 0", {&zero}},
        {"hardware width 0", {&zeroWidth}},
        {"hardware smaller than the content", {&smaller}},
        {"a second input", {&plain, &second}},
    };

    auto render = [&](const std::vector<const FFGLTextureStruct*>& inputs) {
        Framebuffer out = makeFramebuffer();
        auto inst = instantiate(*lib);
        if (!inst) return Bytes{};
        apply(*inst, c.busy);
        const Bytes picture = runFrames(*inst, inputs, out, 0.0, kSettleStep, kSettleFrames).back();
        expectCleanState(*inst);
        return picture;
    };
    const Bytes reference = render({&plain});
    for (const Odd& o : cases) {
        SCOPED_TRACE(o.what);
        const Bytes picture = render(o.inputs);
        EXPECT_TRUE(samePixels(picture, reference, kWidth));
    }
}

// Two instances fed the same host times draw the same frames, and a new
// instance starts the animation over, whatever the host's clock reads.
TEST_P(EffectLibrary, FramesRepeatAndANewInstanceRestarts) {
    const EffectCase& c = GetParam();
    constexpr int kFrames = 16;
    Texture input = Texture::testCard(kWidth, kHeight, 0, kHardwareWidth, kHardwareHeight);
    ASSERT_TRUE(input.valid());
    const FFGLTextureStruct record = input.record();
    Framebuffer out = makeFramebuffer();

    auto run = [&](double start) {
        auto inst = instantiate(*lib);
        if (!inst) return std::vector<Bytes>{};
        apply(*inst, c.animate);
        auto frames = runFrames(*inst, {&record}, out, start, kAnimStep, kFrames);
        EXPECT_EQ(inst->deinstantiate(), FF_SUCCESS);
        expectCleanState(*inst);
        return frames;
    };
    const auto first = run(0.0);
    const auto again = run(0.0);
    const auto later = run(1024.0);  // a host that has been running a while
    ASSERT_EQ(first.size(), size_t(kFrames));
    ASSERT_EQ(again.size(), size_t(kFrames));
    ASSERT_EQ(later.size(), size_t(kFrames));
    EXPECT_GT(compare(first.front(), first.back(), kWidth).maxDelta, 0) << "the animation settings animate nothing";
    for (int k = 0; k < kFrames; ++k) {
        EXPECT_TRUE(samePixels(first[k], again[k], kWidth)) << "frame " << k;
        EXPECT_TRUE(samePixels(first[k], later[k], kWidth)) << "frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectLibrary, ::testing::ValuesIn(effectCases()),
                         [](const ::testing::TestParamInfo<EffectCase>& info) { return kvtest::caseName(info.param.library); });

// ---------------------------------------------------------------------------
// Mirror

// A smooth, strictly increasing picture: each pixel's R and G name its column
// and row, so a wrong column or row shows as a step of 4 or 5.
Bytes rampPicture() {
    Bytes px(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * kWidth + x) * 4];
            p[0] = static_cast<uint8_t>(4 * x + 2);
            p[1] = static_cast<uint8_t>(5 * y + 2);
            p[2] = static_cast<uint8_t>(255 - 2 * x - 2 * y);
            p[3] = 255;
        }
    }
    return px;
}

// The mirror's formulas on the processor.
namespace mirror {

float foldOntoSide(float x, float axis, float keepSide, float offset) {
    return axis + keepSide * (std::fabs(x - axis) + offset);
}

float mirrorRepeat(float v) {
    const float m = v - 2.0f * std::floor(v / 2.0f);  // GLSL mod
    return 1.0f - std::fabs(m - 1.0f);
}

// kvSampleInput over the content with linear filtering.
std::array<float, 4> sample(const Bytes& px, float u, float v) {
    const float hx = 0.5f / kWidth, hy = 0.5f / kHeight;
    u = std::clamp(u, hx, 1.0f - hx) * kWidth - 0.5f;
    v = std::clamp(v, hy, 1.0f - hy) * kHeight - 0.5f;
    const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
    const float fx = u - x0, fy = v - y0;
    const int x1 = std::min(x0 + 1, kWidth - 1), y1 = std::min(y0 + 1, kHeight - 1);
    std::array<float, 4> out{};
    for (int ch = 0; ch < 4; ++ch) {
        auto at = [&](int x, int y) { return px[(static_cast<size_t>(y) * kWidth + x) * 4 + ch] / 255.0f; };
        const float bottom = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
        const float top = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
        out[ch] = bottom * (1 - fy) + top * fy;
    }
    return out;
}

Bytes expected(const Bytes& px, int mode, float cx, float cy, float offset, float blend) {
    Bytes out(px.size());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float u = (x + 0.5f) / kWidth, v = (y + 0.5f) / kHeight;
            float mu = u, mv = v;
            if (mode == 0) mu = foldOntoSide(u, cx, -1.0f, offset);
            if (mode == 1) mu = foldOntoSide(u, cx, 1.0f, offset);
            if (mode == 2) mv = foldOntoSide(v, cy, 1.0f, offset);
            if (mode == 3) mv = foldOntoSide(v, cy, -1.0f, offset);
            if (mode == 4) {
                mu = foldOntoSide(u, cx, -1.0f, offset);
                mv = foldOntoSide(v, cy, 1.0f, offset);
            }
            const auto mirrored = sample(px, mirrorRepeat(mu), mirrorRepeat(mv));
            const auto plain = sample(px, u, v);
            for (int ch = 0; ch < 4; ++ch) {
                const float c = plain[ch] * (1.0f - blend) + mirrored[ch] * blend;
                out[(static_cast<size_t>(y) * kWidth + x) * 4 + ch] = static_cast<uint8_t>(std::lround(c * 255.0f));
            }
        }
    }
    return out;
}

}  // namespace mirror

class MirrorEffect : public kvtest::HostTest {
protected:
    void SetUp() override {
        kvtest::HostTest::SetUp();
        lib = kvtest::loadPlugin("KelvaroFX_Mirror");
        ASSERT_TRUE(lib);
        input = kvtest::paddedInput(picture, kWidth, kHeight, kHardwareWidth, kHardwareHeight);
        ASSERT_TRUE(input.valid());
    }
    void TearDown() override {
        if (lib) lib->deinitialise();
        lib.reset();
    }

    Bytes render(const Settings& settings) {
        Framebuffer out = makeFramebuffer();
        auto inst = instantiate(*lib);
        if (!inst) return {};
        const Bytes frame = settledFrame(*inst, settings, input.record(), out);
        kvtest::expectCleanState(*inst);
        return frame;
    }

    // The input's pixel (sx(x), sy(y)) at every output pixel (x, y).
    Bytes remapped(const std::function<int(int)>& sx, const std::function<int(int)>& sy) const {
        Bytes out(picture.size());
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                std::memcpy(&out[(static_cast<size_t>(y) * kWidth + x) * 4],
                            &picture[(static_cast<size_t>(sy(y)) * kWidth + sx(x)) * 4], 4);
            }
        }
        return out;
    }

    const Bytes picture = rampPicture();
    std::unique_ptr<Library> lib;
    Texture input;
};

Settings mirrorSettings(int mode, float cx, float cy, float offset, float blend = 1.0f) {
    return {{"Mode", float(mode)}, {"Center X", cx}, {"Center Y", cy}, {"Offset", offset}, {"Blend", blend}};
}

// Folds whose samples land on pixel centres: each output pixel is one input
// pixel, exactly. Rows count from the bottom, so "top" means high y.
TEST_F(MirrorEffect, FoldsAboutTheCentreCopyPixelsExactly) {
    const int W = kWidth, H = kHeight;
    auto same = [](int i) { return i; };
    auto keepLeft = [W](int x) { return x < W / 2 ? x : W - 1 - x; };
    auto keepRight = [W](int x) { return x >= W / 2 ? x : W - 1 - x; };
    auto keepTop = [H](int y) { return y >= H / 2 ? y : H - 1 - y; };
    auto keepBottom = [H](int y) { return y < H / 2 ? y : H - 1 - y; };
    // Offset 0.5 carries the left half past the border: it folds back as the
    // left half reversed instead of repeating the edge column.
    auto foldedPastBorder = [W](int x) { return x < W / 2 ? W / 2 - 1 - x : x - W / 2; };
    struct Case {
        const char* what;
        Settings settings;
        std::function<int(int)> sx, sy;
    };
    const Case cases[] = {
        {"defaults: left to right", {}, keepLeft, same},
        {"left to right", mirrorSettings(0, 0.5f, 0.5f, 0.0f), keepLeft, same},
        {"right to left", mirrorSettings(1, 0.5f, 0.5f, 0.0f), keepRight, same},
        {"top to bottom", mirrorSettings(2, 0.5f, 0.5f, 0.0f), same, keepTop},
        {"bottom to top", mirrorSettings(3, 0.5f, 0.5f, 0.0f), same, keepBottom},
        {"four-way keeps the top-left", mirrorSettings(4, 0.5f, 0.5f, 0.0f), keepLeft, keepTop},
        {"offset folds past the border", mirrorSettings(0, 0.5f, 0.5f, 0.5f), foldedPastBorder, same},
        {"axis at the left edge", mirrorSettings(0, 0.0f, 0.5f, 0.0f), same, same},
        {"axis at the right edge", mirrorSettings(1, 1.0f, 0.5f, 0.0f), same, same},
        {"axis at the bottom edge", mirrorSettings(2, 0.5f, 0.0f, 0.0f), same, same},
        {"axis at the top edge", mirrorSettings(3, 0.5f, 1.0f, 0.0f), same, same},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes expected = remapped(c.sx, c.sy);
        const Bytes frame = render(c.settings);
        EXPECT_TRUE(samePixels(frame, expected, kWidth));
    }
}

// Axes and offsets between pixel centres, checked against the formulas.
TEST_F(MirrorEffect, OffCentreFoldsFollowTheFormulas) {
    struct Case {
        const char* what;
        int mode;
        float cx, cy, offset, blend;
    };
    const Case cases[] = {
        {"left to right, axis left of centre", 0, 0.3f, 0.5f, 0.1f, 1.0f},
        {"right to left, negative offset", 1, 0.62f, 0.5f, -0.2f, 1.0f},
        {"top to bottom, axis high", 2, 0.5f, 0.8f, 0.05f, 1.0f},
        {"bottom to top, offset folds past the top", 3, 0.5f, 0.7f, 0.45f, 1.0f},
        {"four-way off centre", 4, 0.7f, 0.25f, 0.2f, 1.0f},
        {"four-way, negative offset past both borders", 4, 0.15f, 0.9f, -0.5f, 1.0f},
        {"half blend", 3, 0.4f, 0.55f, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes expected = mirror::expected(picture, c.mode, c.cx, c.cy, c.offset, c.blend);
        const Bytes frame = render(mirrorSettings(c.mode, c.cx, c.cy, c.offset, c.blend));
        // llvmpipe: 1 LSB from its 8-bit filter weights and float-to-unorm
        // rounding; a sample one pixel off is 2 to 5 LSB away on this ramp.
        EXPECT_TRUE(samePixels(frame, expected, kWidth, 1));
    }
}

// Whatever the axis and offset, the picture is symmetric about the axis.
TEST_F(MirrorEffect, OutputIsSymmetricAboutTheAxis) {
    // Axis on a pixel boundary (column 16, row 36) so that the mirror pixel
    // of every pixel is another whole pixel.
    const float cx = 16.0f / kWidth, cy = 36.0f / kHeight;
    for (int mode = 0; mode <= 4; ++mode) {
        for (float offset : {0.0f, 0.17f, -0.31f}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", offset " + std::to_string(offset));
            const Bytes f = render(mirrorSettings(mode, cx, cy, offset));
            ASSERT_EQ(f.size(), picture.size());
            const bool horizontal = mode == 0 || mode == 1 || mode == 4;
            const bool vertical = mode == 2 || mode == 3 || mode == 4;
            int worst = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const int mx = horizontal ? 2 * 16 - 1 - x : x;
                    const int my = vertical ? 2 * 36 - 1 - y : y;
                    if (mx < 0 || mx >= kWidth || my < 0 || my >= kHeight) continue;
                    for (int ch = 0; ch < 4; ++ch) {
                        const size_t a = (static_cast<size_t>(y) * kWidth + x) * 4 + ch;
                        const size_t b = (static_cast<size_t>(my) * kWidth + mx) * 4 + ch;
                        worst = std::max(worst, std::abs(int(f[a]) - int(f[b])));
                    }
                }
            }
            // llvmpipe: the two sides sample at coordinates equal up to float
            // rounding, which may tip an 8-bit filter weight by one step.
            EXPECT_LE(worst, 1);
        }
    }
}

}  // namespace
