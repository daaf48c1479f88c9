// Every mixer library as a host sees it, loaded through plugMain: identity,
// parameters, the exact ends of the transition, refused frames, the check of
// parameter 0, reproducible frames and the GL state each call leaves. A new
// mixer joins with one entry in kMixers. Then the mixer base's uniforms and
// the prelude's helpers through a probe mixer, and each mixer's own
// behaviour against its formulas.
#include "HostTestSupport.h"
#include "PixelCompare.h"
#include "host/Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using kvhost::Framebuffer;
using kvhost::Instance;
using kvhost::Library;
using kvhost::Texture;
using kvtest::Bytes;
using kvtest::kFrameworkParams;
using kvtest::samePixels;
using kvtest::toBytes;

// --- the table ---

struct ParamSpec {
    const char* name;
    FFUInt32 type;
    float defaultValue;
    float min, max;
    std::vector<const char*> options;
};

// One set of own-parameter values (by name) under which a mixer must still
// show exactly A at "Opacity" 0 and exactly B at 1.
using Settings = std::vector<std::pair<const char*, float>>;

struct MixerCase {
    const char* library;  // file name without the extension
    const char* id;
    const char* name;  // the whole 16-byte name field
    const char* shortName;
    const char* description;
    std::vector<ParamSpec> params;        // own parameters, index order
    std::vector<const char*> modTargets;  // "Mod 1/2 Target" menu
    FFUInt32 mod1Source, mod1Target;
    float mod1Depth;
    FFUInt32 mod2Source, mod2Target;
    float mod2Depth;
    std::vector<Settings> settings;
};

const std::vector<MixerCase> kMixers = {
    {"KelvaroFX_CircularReveal",
     "KM04",
     "KV Circle Reveal",
     "KV Circle",
     "Circular wipe transition with adjustable centre, edge softness and direction.",
     {
         {"Opacity",   FF_TYPE_STANDARD, 0.0f,  0.0f, 1.0f, {}},
         {"Center X",  FF_TYPE_XPOS,     0.5f,  0.0f, 1.0f, {}},
         {"Center Y",  FF_TYPE_YPOS,     0.5f,  0.0f, 1.0f, {}},
         {"Softness",  FF_TYPE_STANDARD, 0.05f, 0.0f, 0.5f, {}},
         {"Direction", FF_TYPE_OPTION,   0.0f,  0.0f, 1.0f, {"Open", "Close"}},
     },
     {"Center X", "Center Y", "Softness"},
     1, 2, 0.3f,  // Bass -> Softness
     0, 0, 0.5f,  // Off -> Center X
     {
         {},
         {{"Direction", 1}},
         {{"Center X", 0}, {"Center Y", 0}, {"Softness", 0}},
         {{"Center X", 1}, {"Center Y", 0.3f}, {"Softness", 0.5f}, {"Direction", 1}},
         {{"Center X", 0.2f}, {"Center Y", 1}, {"Softness", 0.5f}},
     }},
};

// gtest names a failing case by its library instead of dumping its bytes.
void PrintTo(const MixerCase& c, std::ostream* os) { *os << c.library; }

// --- pictures ---

// Premultiplied, alpha 128..255, red and blue below 128, green 0; different
// at nearly every pixel and in no way symmetric, so a flip, a shift or a
// swapped input shows. The limits leave room for the marker colours below.
Bytes pattern(int width, int height, std::uint32_t seed) {
    Bytes px(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t h = (static_cast<std::uint32_t>(x) * 73856093u) ^ (static_cast<std::uint32_t>(y) * 19349663u) ^
                              (seed * 83492791u);
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            const std::uint8_t a = static_cast<std::uint8_t>(128 + (h & 127));
            std::uint8_t* p = &px[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(((h >> 8) & 127) * a / 255);
            p[1] = 0;
            p[2] = static_cast<std::uint8_t>(((h >> 20) & 127) * a / 255);
            p[3] = a;
        }
    }
    return px;
}

// No blend of the inputs has any green or a blue above 127: green in the
// output marks padding that leaked in, blue a pixel left undrawn.
constexpr std::array<float, 4> kSentinel = {0.0f, 1.0f, 0.0f, 1.0f};
constexpr std::array<float, 4> kPoison = {0.0f, 0.0f, 1.0f, 1.0f};

// --- fixture: one context for the program, inputs and output per test ---

constexpr int kW = 64, kH = 40;  // output and both input pictures

class MixerEnv : public kvtest::HostTest {
protected:
    void SetUp() override {
        kvtest::HostTest::SetUp();
        // Different paddings for A and B: each input needs its own content
        // fraction.
        pixelsA = pattern(kW, kH, 1);
        pixelsB = pattern(kW, kH, 2);
        inputA = kvtest::paddedInput(pixelsA, kW, kH, 128, 64, kSentinel);
        ASSERT_TRUE(inputA.valid());
        inputB = kvtest::paddedInput(pixelsB, kW, kH, 100, 41, kSentinel);
        ASSERT_TRUE(inputB.valid());
        recordA = inputA.record();
        recordB = inputB.record();
        output = kvtest::makeFramebuffer(kW, kH);
        ASSERT_TRUE(output.valid());
        // As a host calls with its own framebuffer bound. (Rebinding the
        // offscreen context's default framebuffer makes Mesa's pbuffer fail
        // an X request when the context is destroyed.)
        glBindFramebuffer(GL_FRAMEBUFFER, output.fbo());
    }

    // Null when the library refuses: the check of parameter 0 wants that.
    static std::unique_ptr<Instance> instantiate(Library& lib) { return kvtest::tryInstantiate(lib, kW, kH); }

    void poison() { kvtest::poison(output, kPoison); }

    // One frame into the poisoned output; the pixels as bytes.
    Bytes draw(Instance& inst, const std::vector<const FFGLTextureStruct*>& inputs, FFUInt32* result = nullptr) {
        poison();
        const FFUInt32 r = inst.process(inputs, output.fbo());
        if (result) *result = r;
        return toBytes(output.readRGBA());
    }
    Bytes draw(Instance& inst) {
        FFUInt32 result = FF_FAIL;
        Bytes px = draw(inst, {&recordA, &recordB}, &result);
        EXPECT_EQ(result, FF_SUCCESS);
        return px;
    }
    // One frame of these inputs that must succeed and show expected exactly:
    // the output has the pictures' size, so every pixel centre samples one
    // texel centre.
    void expectShows(Instance& inst, const std::vector<const FFGLTextureStruct*>& inputs, const Bytes& expected) {
        FFUInt32 result = FF_FAIL;
        const Bytes px = draw(inst, inputs, &result);
        EXPECT_EQ(result, FF_SUCCESS);
        EXPECT_TRUE(samePixels(px, expected, kW));
    }

    static void expectCleanState(const Instance& inst) { kvtest::expectCleanState(inst); }

    Bytes pixelsA, pixelsB;
    Texture inputA, inputB;
    FFGLTextureStruct recordA{}, recordB{};
    Framebuffer output;
};

// One library and one instance of it for the whole test; the GL state the
// instance leaves is checked at the end.
class MixerInstanceEnv : public MixerEnv {
protected:
    void open(std::unique_ptr<Library> library, int width, int height) {
        lib = std::move(library);
        ASSERT_NE(lib, nullptr);
        inst = kvtest::instantiate(*lib, width, height);
        ASSERT_NE(inst, nullptr);
    }
    void TearDown() override {
        if (inst) expectCleanState(*inst);
        inst.reset();
        lib.reset();
        glBindFramebuffer(GL_FRAMEBUFFER, output.fbo());  // see MixerEnv::SetUp
    }

    std::unique_ptr<Library> lib;
    std::unique_ptr<Instance> inst;
};

// The library of the row, loaded for every test.
class MixerKind : public MixerEnv, public ::testing::WithParamInterface<MixerCase> {
protected:
    void SetUp() override {
        MixerEnv::SetUp();
        lib = kvtest::loadPlugin(GetParam().library);
        ASSERT_NE(lib, nullptr);
    }

    std::unique_ptr<Library> lib;
};

std::string caseName(const ::testing::TestParamInfo<MixerCase>& info) { return kvtest::caseName(info.param.library); }

// --- identity and parameters ---

TEST_P(MixerKind, IdentityAsTheHostSeesIt) {
    const MixerCase& c = GetParam();

    kvtest::expectIdentity(*lib, c.id, c.name, FF_MIXER, c.description);

    EXPECT_EQ(lib->caps(FF_CAP_SET_TIME), FF_TRUE);
    EXPECT_EQ(lib->caps(FF_CAP_MINIMUM_INPUT_FRAMES), 2u);
    EXPECT_EQ(lib->caps(FF_CAP_MAXIMUM_INPUT_FRAMES), 2u);
    EXPECT_EQ(lib->caps(FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION), FF_FALSE);
    ASSERT_NE(lib->shortName(), nullptr);
    EXPECT_STREQ(lib->shortName(), c.shortName);
}

TEST_P(MixerKind, ParametersAsTheHostSeesThem) {
    const MixerCase& c = GetParam();
    const FFUInt32 n = static_cast<FFUInt32>(c.params.size());
    ASSERT_EQ(lib->paramCount(), n + 15);

    for (FFUInt32 i = 0; i < n; ++i) {
        const ParamSpec& p = c.params[i];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(lib->paramName(i), p.name);
        EXPECT_EQ(lib->paramType(i), p.type);
        EXPECT_EQ(lib->paramDefault(i), p.defaultValue);
        EXPECT_EQ(lib->paramGroup(i), "");
        if (p.type == FF_TYPE_OPTION) {
            ASSERT_NO_FATAL_FAILURE(kvtest::expectOptions(*lib, i, p.options));
        } else {
            const RangeStruct r = lib->paramRange(i);
            EXPECT_EQ(r.min, p.min);
            EXPECT_EQ(r.max, p.max);
        }
    }
    // Whatever the table says, parameter 0 is the host's crossfade.
    EXPECT_EQ(lib->paramName(0), "Opacity");
    EXPECT_EQ(lib->paramType(0), FF_TYPE_STANDARD);
    EXPECT_EQ(lib->paramDefault(0), 0.0f);
    EXPECT_EQ(lib->paramRange(0).min, 0.0f);
    EXPECT_EQ(lib->paramRange(0).max, 1.0f);

    for (FFUInt32 k = 0; k < 15; ++k) {
        SCOPED_TRACE(kFrameworkParams[k].name);
        EXPECT_EQ(lib->paramName(n + k), kFrameworkParams[k].name);
        EXPECT_EQ(lib->paramType(n + k), kFrameworkParams[k].type);
        EXPECT_EQ(lib->paramGroup(n + k), kFrameworkParams[k].group);
    }
    EXPECT_EQ(lib->paramElementCount(n + 14), 512u);
    EXPECT_EQ(lib->paramUsage(n + 14), FF_USAGE_FFT);

    // The plug-in's own share of the block: target menus and default slots.
    for (FFUInt32 menu : {n + 2, n + 5}) {
        ASSERT_EQ(lib->paramElementCount(menu), c.modTargets.size());
        for (FFUInt32 e = 0; e < c.modTargets.size(); ++e) {
            EXPECT_EQ(lib->paramElementName(menu, e), c.modTargets[e]);
        }
    }
    // Modulation never moves the transition itself.
    for (const char* t : c.modTargets) EXPECT_STRNE(t, "Opacity");
    EXPECT_EQ(lib->paramDefault(n), 0.0f) << "modulation is off until the host raises it";
    EXPECT_EQ(lib->paramDefault(n + 1), static_cast<float>(c.mod1Source));
    EXPECT_EQ(lib->paramDefault(n + 2), static_cast<float>(c.mod1Target));
    EXPECT_EQ(lib->paramDefault(n + 3), c.mod1Depth);
    EXPECT_EQ(lib->paramDefault(n + 4), static_cast<float>(c.mod2Source));
    EXPECT_EQ(lib->paramDefault(n + 5), static_cast<float>(c.mod2Target));
    EXPECT_EQ(lib->paramDefault(n + 6), c.mod2Depth);
}

// --- the ends of the transition ---

void apply(Instance& inst, const Settings& s) {
    for (const auto& [name, value] : s) ASSERT_EQ(inst.setParam(name, value), FF_SUCCESS) << name;
}

std::string describe(const Settings& s) {
    std::ostringstream o;
    o << "settings:";
    for (const auto& [name, value] : s) o << " " << name << "=" << value;
    return o.str();
}

TEST_P(MixerKind, EndsShowExactlyOneInput) {
    const MixerCase& c = GetParam();
    auto inst = instantiate(*lib);
    ASSERT_NE(inst, nullptr);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // (value sent, value the host reads back, input expected)
    const struct {
        float sent, stored;
        bool showsB;
    } ends[] = {{0.0f, 0.0f, false}, {1.0f, 1.0f, true}, {1.5f, 1.0f, true}, {nan, 0.0f, false},
                {-0.5f, 0.0f, false}};

    for (const Settings& s : c.settings) {
        SCOPED_TRACE(describe(s));
        apply(*inst, s);
        for (const auto& e : ends) {
            SCOPED_TRACE("Opacity sent " + std::to_string(e.sent));
            ASSERT_EQ(inst->setParam(0u, e.sent), FF_SUCCESS);
            EXPECT_EQ(inst->getParam(0), e.stored);
            // Exact: the output has the pictures' size, so every pixel
            // centre samples one texel centre.
            EXPECT_TRUE(samePixels(draw(*inst), e.showsB ? pixelsB : pixelsA, kW));
        }
    }
    expectCleanState(*inst);
}

TEST_P(MixerKind, NoFrameShowsPaddingOrLeavesPixelsUndrawn) {
    const MixerCase& c = GetParam();

    // The output at the pictures' size, and larger: magnified, the pixels
    // along the right and top edges sample within half a texel of the
    // padding.
    for (const auto& [w, h] : {std::pair{kW, kH}, std::pair{kW * 5 / 2, kH * 5 / 2}}) {
        Framebuffer target = kvtest::makeFramebuffer(w, h);
        ASSERT_TRUE(target.valid());
        auto inst = kvtest::tryInstantiate(*lib, w, h);
        ASSERT_NE(inst, nullptr);

        for (const Settings& s : c.settings) {
            apply(*inst, s);
            for (float p : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " " + describe(s) + " Opacity " +
                             std::to_string(p));
                inst->setParam(0u, p);
                kvtest::poison(target, kPoison);
                EXPECT_EQ(inst->process({&recordA, &recordB}, target.fbo()), FF_SUCCESS);
                const Bytes px = toBytes(target.readRGBA());
                size_t sentinel = 0, poisoned = 0;
                for (size_t i = 0; i < px.size(); i += 4) {
                    sentinel += px[i + 1] > 1;    // llvmpipe: 1 LSB from filtering and rounding
                    poisoned += px[i + 2] > 128;  // likewise, above the inputs' 127
                }
                EXPECT_EQ(sentinel, 0u) << "padding of an input reached the output";
                EXPECT_EQ(poisoned, 0u) << "pixels left undrawn";
            }
        }
        expectCleanState(*inst);
        inst.reset();
        // Back to a framebuffer that outlives this one (see SetUp).
        glBindFramebuffer(GL_FRAMEBUFFER, output.fbo());
    }
}

// A host may report a hardware size of 0, or one below the picture's; the
// picture's own size is taken then, and an empty picture still draws.
TEST_P(MixerKind, MissingHardwareSizesAreTakenAsThePictureSize) {
    auto inst = instantiate(*lib);
    ASSERT_NE(inst, nullptr);

    const Texture tightA = kvtest::paddedInput(pixelsA, kW, kH, 0, 0, kSentinel);
    const Texture tightB = kvtest::paddedInput(pixelsB, kW, kH, 0, 0, kSentinel);
    ASSERT_TRUE(tightA.valid() && tightB.valid());

    const struct {
        FFUInt32 hardwareWidth, hardwareHeight;
    } reported[] = {{0, 0}, {0, kH}, {kW, 0}, {kW / 2, kH / 3}};
    for (const auto& r : reported) {
        SCOPED_TRACE("hardware size reported as " + std::to_string(r.hardwareWidth) + "x" +
                     std::to_string(r.hardwareHeight));
        FFGLTextureStruct a = tightA.record(), b = tightB.record();
        a.HardwareWidth = b.HardwareWidth = r.hardwareWidth;
        a.HardwareHeight = b.HardwareHeight = r.hardwareHeight;
        for (float p : {0.0f, 1.0f}) {
            SCOPED_TRACE("Opacity " + std::to_string(p));
            inst->setParam(0u, p);
            expectShows(*inst, {&a, &b}, p == 0.0f ? pixelsA : pixelsB);
        }
    }

    {
        SCOPED_TRACE("input A reported empty");
        FFGLTextureStruct a = recordA;
        a.Width = a.Height = 0;
        inst->setParam(0u, 1.0f);
        expectShows(*inst, {&a, &recordB}, pixelsB);
    }
    expectCleanState(*inst);
}

// --- refused frames ---

TEST_P(MixerKind, FramesWithoutTwoInputsAreRefusedAndDrawNothing) {
    auto inst = instantiate(*lib);
    ASSERT_NE(inst, nullptr);
    inst->setParam(0u, 0.5f);

    const Bytes poisonBytes = [&] {
        poison();
        return toBytes(output.readRGBA());
    }();

    const struct {
        const char* what;
        std::vector<const FFGLTextureStruct*> inputs;
    } cases[] = {
        {"no input", {}},
        {"one input", {&recordA}},
        {"null input A", {nullptr, &recordB}},
        {"null input B", {&recordA, nullptr}},
        {"both null", {nullptr, nullptr}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        FFUInt32 result = FF_SUCCESS;
        const Bytes px = draw(*inst, k.inputs, &result);
        EXPECT_EQ(result, FF_FAIL);
        EXPECT_TRUE(samePixels(px, poisonBytes, kW));
    }

    // A count of two with no array at all.
    {
        SCOPED_TRACE("null input array");
        poison();
        const kvhost::HostState before = kvhost::captureHostState();
        glBindFramebuffer(GL_FRAMEBUFFER, output.fbo());
        glViewport(0, 0, kW, kH);
        ProcessOpenGLStruct frame{2, nullptr, output.fbo()};
        EXPECT_EQ(inst->process(&frame), FF_FAIL);
        kvhost::resetGLState(before);
        EXPECT_TRUE(samePixels(toBytes(output.readRGBA()), poisonBytes, kW));
    }

    // Inputs beyond the second are never read.
    {
        SCOPED_TRACE("three inputs");
        inst->setParam(0u, 1.0f);
        expectShows(*inst, {&recordA, &recordB, nullptr}, pixelsB);
    }
    expectCleanState(*inst);
}

// --- reproducible frames ---

TEST_P(MixerKind, FramesDependOnlyOnHostTimeSinceInitialisation) {
    const MixerCase& c = GetParam();

    // The same deltas from different host clocks: a new instance starts its
    // animation from the beginning.
    auto run = [&](double start) {
        std::vector<Bytes> frames;
        auto inst = instantiate(*lib);
        EXPECT_NE(inst, nullptr);
        if (!inst) return frames;
        apply(*inst, c.settings.back());
        inst->setParam(0u, 0.4f);
        for (double t : {0.0, 0.02, 0.05, 0.09}) {
            inst->setTime(start + t);
            frames.push_back(draw(*inst));
        }
        expectCleanState(*inst);
        return frames;
    };
    const std::vector<Bytes> first = run(5.0);
    const std::vector<Bytes> second = run(1000.0);
    ASSERT_EQ(first.size(), second.size());
    for (size_t f = 0; f < first.size(); ++f) {
        EXPECT_TRUE(samePixels(second[f], first[f], kW)) << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Mixers, MixerKind, ::testing::ValuesIn(kMixers), caseName);

// --- the check of parameter 0 ---

const char* const kTransitionReason =
    "[Kelvaro FX] error: KV Bad Mixer: mixers must declare MixerPluginBase::TransitionParam() as parameter 0";

TEST_F(MixerEnv, ParameterZeroMustBeTheTransitionParameter) {
    const struct {
        const char* variant;
        bool accepted;
    } cases[] = {
        {"lower_case_name", false}, {"range_to_two", false}, {"smoothed", false},
        {"integer_kind", false},    {"half_default", true},  {"cyclic", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.variant);
        auto lib = kvtest::loadTestPlugin(std::string("kv_test_badmixer_") + k.variant);
        ASSERT_NE(lib, nullptr);
        auto inst = instantiate(*lib);
        const std::vector<std::string> log = kvhost::logLines();
        if (k.accepted) {
            EXPECT_NE(inst, nullptr);
            EXPECT_TRUE(log.empty()) << kvtest::joinLines(log);
        } else {
            EXPECT_EQ(inst, nullptr);
            EXPECT_EQ(log, std::vector<std::string>{kTransitionReason});
        }
    }
}

// --- what the base uploads and what the prelude's helpers return ---

// A probe mixer writes the values into a float framebuffer, so they are
// compared exactly or with float rounding only.
class MixerPrelude : public MixerInstanceEnv {
protected:
    static constexpr int kPW = 65, kPH = 41;  // aspect ~1.59

    void SetUp() override {
        MixerEnv::SetUp();
        target = kvtest::makeFramebuffer(kPW, kPH, GL_RGBA32F);
        ASSERT_TRUE(target.valid());
        open(kvtest::loadTestPlugin("kv_test_mixer_probe"), kPW, kPH);
    }

    std::vector<float> probe(float function, const FFGLTextureStruct& a, const FFGLTextureStruct& b) {
        inst->setParam("Function", function);
        EXPECT_EQ(inst->process({&a, &b}, target.fbo()), FF_SUCCESS);
        return target.readRGBA();
    }
    std::vector<float> probe(float function) { return probe(function, recordA, recordB); }

    static const float* at(const std::vector<float>& px, int x, int y) { return &px[(size_t(y) * kPW + x) * 4]; }

    Framebuffer target;
};

TEST_F(MixerPrelude, InputUniformsAreContentFractionsAndContentSizes) {
    const struct {
        FFUInt32 w, h, hw, hh;
        float maxU, maxV;
    } cases[] = {
        {1280, 720, 2048, 1024, 0.625f, 0.703125f},
        {640, 360, 640, 360, 1.0f, 1.0f},
        {300, 200, 0, 100, 1.0f, 1.0f},  // missing or too small: the content's own size
        {0, 0, 64, 64, 0.0f, 0.0f},      // an empty picture is drawn, its fraction 0
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h) + " in " + std::to_string(k.hw) + "x" +
                     std::to_string(k.hh));
        FFGLTextureStruct shown = recordA;
        shown.Width = k.w;
        shown.Height = k.h;
        shown.HardwareWidth = k.hw;
        shown.HardwareHeight = k.hh;
        // The same record as input A, then as input B with the other input
        // left as it is: each input has its own uniforms.
        for (int function : {4, 5}) {
            const auto px = function == 4 ? probe(4, shown, recordB) : probe(5, recordA, shown);
            const float* v = at(px, kPW / 2, kPH / 2);
            EXPECT_EQ(v[0], k.maxU) << "input " << (function == 4 ? "A" : "B");
            EXPECT_EQ(v[1], k.maxV);
            EXPECT_EQ(v[2], float(k.w));
            EXPECT_EQ(v[3], float(k.h));
        }
    }
}

TEST_F(MixerPrelude, BellAndSweepAreExactAtBothEnds) {
    for (const auto& [progress, bell] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 1.0f}, {0.25f, 0.75f}}) {
        inst->setParam(0u, progress);
        EXPECT_EQ(at(probe(0), 0, 0)[0], bell) << "kvBell(" << progress << ")";
    }

    // kvSweep just inside -margin and 1 + margin, at 0.5, and at every
    // pixel centre. (At exactly -margin or 1 + margin single precision can
    // miss the end by 1e-6, as the bounds meet the feather with no slack.)
    for (float softness : {0.0f, 0.05f, 0.3f, 0.5f}) {
        for (float margin : {0.0f, 0.2f}) {
            SCOPED_TRACE("softness " + std::to_string(softness) + " margin " + std::to_string(margin));
            inst->setParam("Softness", softness);
            inst->setParam("Margin", margin);
            for (float progress : {0.0f, 1.0f}) {
                inst->setParam(0u, progress);
                const auto px = probe(3);
                size_t bad = 0;
                for (int x = 0; x < kPW; ++x) {
                    for (int c = 0; c < 4; ++c) bad += at(px, x, 0)[c] != progress;
                }
                EXPECT_EQ(bad, 0u) << "progress " << progress;
            }
        }
    }
    // Half-way a narrow front stands at 0.5: B behind it, A ahead.
    inst->setParam("Softness", 0.05f);
    inst->setParam("Margin", 0.0f);
    inst->setParam(0u, 0.5f);
    const auto px = probe(3);
    EXPECT_EQ(at(px, 0, 0)[0], 1.0f);
    EXPECT_NEAR(at(px, 0, 0)[1], 0.5f, 1e-6f);  // float rounding of the front's position
    EXPECT_EQ(at(px, 0, 0)[2], 0.0f);
}

TEST_F(MixerPrelude, RevealOrdersAndWipeVectors) {
    const double aspect = double(kPW) / kPH;
    const double reach = std::hypot(aspect, 1.0) * 0.5;
    for (int order = -1; order <= 7; ++order) {
        SCOPED_TRACE("order " + std::to_string(order));
        inst->setParam("Order", float(order));
        const auto px = probe(1);
        size_t bad = 0;
        for (int y = 0; y < kPH; ++y) {
            for (int x = 0; x < kPW; ++x) {
                const double u = (x + 0.5) / kPW, v = (y + 0.5) / kPH;  // y grows upwards
                const double d = std::min(std::hypot((u - 0.5) * aspect, v - 0.5) / reach, 1.0);
                const double expected = order == 0 ? u : order == 1 ? 1 - u : order == 2 ? v : order == 3 ? 1 - v
                                        : order == 4 ? d : 1 - d;
                // float arithmetic in the shader
                bad += std::abs(at(px, x, y)[0] - expected) > 1e-5;
            }
        }
        EXPECT_EQ(bad, 0u);
    }

    const struct {
        int direction;
        float x, y;
    } wipes[] = {{0, 1, 0}, {1, -1, 0}, {2, 0, 1}, {3, 0, -1}, {4, 1, 0}, {5, 1, 0}, {-1, 1, 0}};
    for (const auto& w : wipes) {
        inst->setParam("Order", float(w.direction));
        const auto px = probe(2);
        EXPECT_EQ(at(px, 0, 0)[0], w.x) << "kvWipeVector(" << w.direction << ")";
        EXPECT_EQ(at(px, 0, 0)[1], w.y) << "kvWipeVector(" << w.direction << ")";
    }
}

// --- circular reveal ---

// What the circle covers (B for "Open", A for "Close") at a distance from
// the centre, evaluated on the processor as the plug-in defines it.
struct Circle {
    double reach, soft, radius;

    Circle(double cx, double cy, double softness, double progress, double aspect) {
        reach = 0.0;
        for (double kx : {0.0, 1.0}) {
            for (double ky : {0.0, 1.0}) reach = std::max(reach, std::hypot((kx - cx) * aspect, ky - cy));
        }
        soft = std::max(softness, 1e-4);
        radius = -soft + (reach + 2.0 * soft) * progress;
    }

    double coverage(double dist) const {
        const double t = std::clamp((dist - (radius - soft)) / (2.0 * soft), 0.0, 1.0);
        return 1.0 - t * t * (3.0 - 2.0 * t);
    }
};

class CircularReveal : public MixerInstanceEnv {
protected:
    static constexpr int kWideW = 96, kWideH = 48;  // aspect 2: a circle must stay round in pixels
    // Flat premultiplied inputs, so the expected pixel is a pure function of
    // the coverage.
    static constexpr std::uint8_t kA[4] = {200, 40, 20, 255};
    static constexpr std::uint8_t kB[4] = {10, 90, 150, 200};

    void SetUp() override {
        MixerEnv::SetUp();
        Bytes a(kWideW * kWideH * 4), b(kWideW * kWideH * 4);
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] = kA[i % 4];
            b[i] = kB[i % 4];
        }
        flatA = kvtest::paddedInput(a, kWideW, kWideH, 128, 64, kSentinel);
        flatB = kvtest::paddedInput(b, kWideW, kWideH, 0, 0, kSentinel);
        ASSERT_TRUE(flatA.valid() && flatB.valid());
        wide = kvtest::makeFramebuffer(kWideW, kWideH);
        ASSERT_TRUE(wide.valid());
        open(kvtest::loadPlugin("KelvaroFX_CircularReveal"), kWideW, kWideH);
    }

    Bytes drawWide() {
        kvtest::poison(wide, kPoison);
        const FFGLTextureStruct a = flatA.record(), b = flatB.record();
        EXPECT_EQ(inst->process({&a, &b}, wide.fbo()), FF_SUCCESS);
        return toBytes(wide.readRGBA());
    }

    // The pixel at (x, y) as bytes.
    static const std::uint8_t* at(const Bytes& px, int x, int y) { return &px[(size_t(y) * kWideW + x) * 4]; }

    Texture flatA, flatB;
    Framebuffer wide;
};

TEST_F(CircularReveal, MatchesTheCoverageFormulaInBothDirections) {
    const struct {
        int direction;
        float progress, cx, cy, softness;
    } cases[] = {
        {0, 0.5f, 0.5f, 0.5f, 0.05f}, {1, 0.5f, 0.5f, 0.5f, 0.05f},  // default centre and feather
        {0, 0.3f, 0.0f, 0.0f, 0.0f},  {1, 0.3f, 0.0f, 0.0f, 0.0f},   // corner centre, hard edge
        {0, 0.6f, 1.0f, 0.3f, 0.5f},  {1, 0.6f, 1.0f, 0.3f, 0.5f},   // one output height of feather
        {0, 0.8f, 0.2f, 0.9f, 0.2f},  {1, 0.15f, 0.7f, 0.1f, 0.1f},
    };
    const double aspect = double(kWideW) / kWideH;
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.direction ? "Close" : "Open") + " progress " + std::to_string(k.progress) +
                     " centre " + std::to_string(k.cx) + "," + std::to_string(k.cy) + " softness " +
                     std::to_string(k.softness));
        inst->setParam("Direction", float(k.direction));
        inst->setParam("Center X", k.cx);
        inst->setParam("Center Y", k.cy);
        inst->setParam("Softness", k.softness);
        inst->setParam(0u, k.progress);
        const Bytes px = drawWide();

        const Circle circle(k.cx, k.cy, k.softness, k.direction == 0 ? k.progress : 1.0 - k.progress, aspect);
        size_t bad = 0;
        std::string first;
        for (int y = 0; y < kWideH; ++y) {
            for (int x = 0; x < kWideW; ++x) {
                const double dist = std::hypot(((x + 0.5) / kWideW - k.cx) * aspect, (y + 0.5) / kWideH - k.cy);
                // Shader distances carry float rounding, which a hard edge
                // turns into a visible step: the expected value is the range
                // over +-2e-5 output heights around the exact distance.
                const double covNear = circle.coverage(dist - 2e-5), covFar = circle.coverage(dist + 2e-5);
                for (int ch = 0; ch < 4; ++ch) {
                    // Open: mix(A, B, coverage); Close: mix(B, A, coverage).
                    const double from = k.direction == 0 ? kA[ch] : kB[ch];
                    const double to = k.direction == 0 ? kB[ch] : kA[ch];
                    const double e1 = from + (to - from) * covNear, e2 = from + (to - from) * covFar;
                    const double v = at(px, x, y)[ch];
                    // llvmpipe: 1 LSB from float-to-unorm rounding.
                    if (v < std::min(e1, e2) - 1.0 || v > std::max(e1, e2) + 1.0) {
                        if (bad++ == 0) {
                            first = "(" + std::to_string(x) + "," + std::to_string(y) + ") channel " +
                                    std::to_string(ch) + ": " + std::to_string(int(v)) + " expected " +
                                    std::to_string(e1) + ".." + std::to_string(e2);
                        }
                    }
                }
            }
        }
        EXPECT_EQ(bad, 0u) << first;
    }
}

TEST_F(CircularReveal, OpenGrowsBFromTheCentreAndCloseShrinksAIntoIt) {
    inst->setParam(0u, 0.5f);
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction ? "Close" : "Open");
        inst->setParam("Direction", float(direction));
        const Bytes px = drawWide();
        const std::uint8_t* inside = direction == 0 ? kB : kA;
        const std::uint8_t* outside = direction == 0 ? kA : kB;
        const int centre[][2] = {{kWideW / 2 - 1, kWideH / 2 - 1}, {kWideW / 2, kWideH / 2}};
        const int corners[][2] = {{0, 0}, {kWideW - 1, 0}, {0, kWideH - 1}, {kWideW - 1, kWideH - 1}};
        for (const auto& p : centre) EXPECT_EQ(std::memcmp(at(px, p[0], p[1]), inside, 4), 0);
        for (const auto& p : corners) EXPECT_EQ(std::memcmp(at(px, p[0], p[1]), outside, 4), 0);
        // The corners lie sqrt(1 + 0.25) = sqrt(5)/2 output heights from the
        // centre at aspect 2; half-way the edge stands at half of that,
        // about 26.8 pixels, with 2.4 pixels of feather on either side.
        const int edgeOffset = int(std::sqrt(5.0) / 4.0 * kWideH);
        EXPECT_EQ(std::memcmp(at(px, kWideW / 2 + edgeOffset - 4, kWideH / 2), inside, 4), 0);
        EXPECT_EQ(std::memcmp(at(px, kWideW / 2 + edgeOffset + 4, kWideH / 2), outside, 4), 0);
    }
}

}  // namespace
