// Every source library as a host sees it, through plugMain in the headless
// host: identity and parameters, frames with any input record, background
// alpha, reproducibility and the GL state left behind. A new source joins
// with one row of sourceRows(). The plasma's own behaviour follows, against
// a C++ evaluation of its field and palettes.
#include "HostTestSupport.h"
#include "host/Host.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using kvhost::Framebuffer;
using kvhost::Instance;
using kvhost::Library;
using kvhost::Texture;

// 8-bit output: one step of the framebuffer.
constexpr float kLsb = 1.0f / 255.0f;

// No premultiplied output has green above alpha, so a pixel left as it was
// (or a colour not premultiplied) stands out.
constexpr std::array<float, 4> kPoison = {0.0f, 1.0f, 0.0f, 0.2f};

struct ParamSpec {
    const char* name;
    FFUInt32 type;
    float defaultValue;
    float min;  // the range the host reads; 0..1 for every type but 10 and 13
    float max;
    std::vector<const char*> options;
};

struct SourceRow {
    const char* library;  // file name without the extension
    const char* id;
    const char* name;
    const char* description;
    std::vector<ParamSpec> params;
    std::vector<const char*> modTargets;  // names, in menu order
    int mod1Source;
    int mod1Target;
    float mod1Depth;
    int mod2Source;
    int mod2Target;
    float mod2Depth;
    bool hasBackground;  // an option "Background" with "Black" and "Transparent"
};

std::vector<SourceRow> sourceRows() {
    return {
        {"KelvaroFX_Plasma", "KS01", "KV Plasma",
         "Animated plasma generator with palettes, frequency, scale and complexity controls.",
         {
             {"Palette",     FF_TYPE_OPTION,   0.0f, 0.0f,  1.0f, {"Neon", "Fire", "Ocean", "Acid", "Mono"}},
             {"Speed",       FF_TYPE_STANDARD, 1.0f, 0.0f,  4.0f, {}},
             {"Scale",       FF_TYPE_STANDARD, 1.0f, 0.25f, 4.0f, {}},
             {"Frequency",   FF_TYPE_STANDARD, 2.0f, 0.5f,  8.0f, {}},
             {"Complexity",  FF_TYPE_INTEGER,  3.0f, 1.0f,  6.0f, {}},
             {"Color Cycle", FF_TYPE_STANDARD, 0.1f, 0.0f,  2.0f, {}},
             {"Brightness",  FF_TYPE_STANDARD, 1.0f, 0.0f,  2.0f, {}},
             {"Alpha",       FF_TYPE_STANDARD, 1.0f, 0.0f,  1.0f, {}},
         },
         {"Speed", "Scale", "Frequency", "Complexity", "Color Cycle", "Brightness", "Alpha"},
         2, 4, 0.5f,   // Mid -> Color Cycle
         3, 2, 0.3f,   // Treble -> Frequency
         false},
    };
}

void PrintTo(const SourceRow& row, std::ostream* os) { *os << row.library; }

std::string rowName(const ::testing::TestParamInfo<SourceRow>& info) {
    std::string name = info.param.library;
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }),
               name.end());
    return name;
}

class HostFixture : public kvtest::HostTest {
protected:
    static std::unique_ptr<Library> load(const char* library) { return kvtest::loadPlugin(library); }

    static std::unique_ptr<Instance> instantiate(Library& lib, int width, int height) {
        return kvtest::instantiate(lib, width, height);
    }

    static Framebuffer output(int width, int height) { return kvtest::makeFramebuffer(width, height); }

    // One frame at the given host time into a poisoned framebuffer.
    static std::vector<float> frameAt(Instance& instance, Framebuffer& fb, double hostTime,
                                      const std::vector<const FFGLTextureStruct*>& inputs = {}) {
        instance.setTime(hostTime);
        kvtest::poison(fb, kPoison);
        EXPECT_EQ(instance.process(inputs, fb.fbo()), FF_SUCCESS);
        return fb.readRGBA();
    }

    // Deinstantiates, so that call's GL state is checked as well.
    static void finish(std::unique_ptr<Instance>& instance) {
        if (!instance) return;
        EXPECT_EQ(instance->deinstantiate(), FF_SUCCESS);
        kvtest::expectCleanState(*instance);
        instance.reset();
    }
};

// Every pixel written, premultiplied, and (when opaque) of alpha 1.
void expectWrittenPremultiplied(const std::vector<float>& px, bool opaque) {
    int bad = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        const float a = px[i + 3];
        // 8-bit: colour and alpha round separately, so a channel may exceed alpha by 1 LSB.
        const bool premultiplied = std::max({px[i], px[i + 1], px[i + 2]}) <= a + 1.01f * kLsb;
        if (!premultiplied || (opaque && a != 1.0f)) ++bad;
    }
    EXPECT_EQ(bad, 0) << "pixels not written, not premultiplied or not opaque";
}

// ---------------------------------------------------------------------------
// Kind-level checks, one row per source library.

class SourceKindTest : public HostFixture, public ::testing::WithParamInterface<SourceRow> {};

TEST_P(SourceKindTest, IdentityAsTheHostSeesIt) {
    const SourceRow& row = GetParam();
    std::unique_ptr<Library> lib = load(row.library);
    ASSERT_TRUE(lib);

    kvtest::expectIdentity(*lib, row.id, row.name, FF_SOURCE, row.description);
    kvtest::expectAbout(*lib);

    EXPECT_EQ(lib->shortName(), nullptr);

    const std::pair<FFUInt32, FFUInt32> caps[] = {
        {FF_CAP_SET_TIME, 1},
        {FF_CAP_MINIMUM_INPUT_FRAMES, 0},
        {FF_CAP_MAXIMUM_INPUT_FRAMES, 0},
        {FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, 0},
    };
    for (const auto& [cap, expected] : caps) {
        EXPECT_EQ(lib->caps(cap), expected) << "capability " << cap;
    }
    lib->deinitialise();
}

TEST_P(SourceKindTest, ParametersAsTheHostSeesThem) {
    const SourceRow& row = GetParam();
    std::unique_ptr<Library> lib = load(row.library);
    ASSERT_TRUE(lib);

    const FFUInt32 n = static_cast<FFUInt32>(row.params.size());
    ASSERT_EQ(lib->paramCount(), n + 15);

    std::vector<const char*> sources = {"Off", "Bass", "Mid", "Treble", "Level", "Beat", "Tempo", "LFO"};
    std::vector<ParamSpec> all = row.params;
    const float m1 = static_cast<float>(row.mod1Source), t1 = static_cast<float>(row.mod1Target);
    const float m2 = static_cast<float>(row.mod2Source), t2 = static_cast<float>(row.mod2Target);
    const std::vector<ParamSpec> block = {
        {"Modulation",      FF_TYPE_STANDARD, 0.0f,          0.0f,  1.0f,  {}},
        {"Mod 1 Source",    FF_TYPE_OPTION,   m1,            0.0f,  1.0f,  sources},
        {"Mod 1 Target",    FF_TYPE_OPTION,   t1,            0.0f,  1.0f,  row.modTargets},
        {"Mod 1 Depth",     FF_TYPE_STANDARD, row.mod1Depth, -1.0f, 1.0f,  {}},
        {"Mod 2 Source",    FF_TYPE_OPTION,   m2,            0.0f,  1.0f,  sources},
        {"Mod 2 Target",    FF_TYPE_OPTION,   t2,            0.0f,  1.0f,  row.modTargets},
        {"Mod 2 Depth",     FF_TYPE_STANDARD, row.mod2Depth, -1.0f, 1.0f,  {}},
        {"LFO Rate",        FF_TYPE_STANDARD, 0.5f,          0.01f, 10.0f, {}},
        {"LFO Shape",       FF_TYPE_OPTION,   0.0f,          0.0f,  1.0f,  {"Sine", "Triangle", "Saw", "Square", "Random"}},
        {"LFO Sync",        FF_TYPE_OPTION,   0.0f,          0.0f,  1.0f,
         {"Free", "1/4 Beat", "1/2 Beat", "1 Beat", "2 Beats", "1 Bar", "2 Bars"}},
        {"Sensitivity",     FF_TYPE_STANDARD, 1.0f,          0.0f,  4.0f,  {}},
        {"Audio Threshold", FF_TYPE_STANDARD, 0.05f,         0.0f,  0.95f, {}},
        {"Attack",          FF_TYPE_STANDARD, 0.01f,         0.0f,  0.5f,  {}},
        {"Release",         FF_TYPE_STANDARD, 0.25f,         0.0f,  2.0f,  {}},
        {"FFT",             FF_TYPE_BUFFER,   0.0f,          0.0f,  1.0f,  {}},
    };
    all.insert(all.end(), block.begin(), block.end());

    for (FFUInt32 i = 0; i < all.size(); ++i) {
        const ParamSpec& p = all[i];
        SCOPED_TRACE(std::string("parameter ") + std::to_string(i) + " " + p.name);
        EXPECT_EQ(lib->paramName(i), p.name);
        EXPECT_EQ(lib->paramType(i), p.type);
        EXPECT_EQ(lib->paramDefault(i), p.defaultValue);
        const RangeStruct range = lib->paramRange(i);
        EXPECT_EQ(range.min, p.min);
        EXPECT_EQ(range.max, p.max);
        if (p.type == FF_TYPE_OPTION) {
            ASSERT_NO_FATAL_FAILURE(kvtest::expectOptions(*lib, i, p.options));
        }
        const char* group = i < n ? "" : (i < n + 10 ? "Modulation" : "Audio");
        EXPECT_EQ(lib->paramGroup(i), group);
    }
    EXPECT_EQ(lib->paramElementCount(n + 14), 512u);
    EXPECT_EQ(lib->paramUsage(n + 14), FF_USAGE_FFT);
    lib->deinitialise();
}

// Whatever a host puts in the frame record, a source draws the same frame.
TEST_P(SourceKindTest, DrawsWhateverTheInputRecordHolds) {
    const SourceRow& row = GetParam();
    std::unique_ptr<Library> lib = load(row.library);
    ASSERT_TRUE(lib);
    constexpr int kW = 64, kH = 40;

    // An input whose picture is smaller than its texture, sentinel in the padding.
    Texture input = Texture::testCard(kW / 2, kH / 2, 0, kW, kH);
    ASSERT_TRUE(input.valid());
    const FFGLTextureStruct inputRecord = input.record();

    Framebuffer fb = output(kW, kH);
    std::unique_ptr<Instance> reference = instantiate(*lib, kW, kH);
    ASSERT_TRUE(reference);
    const std::vector<float> expected = frameAt(*reference, fb, 0.0);
    expectWrittenPremultiplied(expected, !row.hasBackground);
    finish(reference);

    struct Case {
        const char* what;
        FFUInt32 count;
        bool nullArray;
        std::vector<const FFGLTextureStruct*> inputs;
    };
    const Case cases[] = {
        {"no inputs", 0, true, {}},
        {"null array with a count of 1", 1, true, {}},
        {"one null input", 1, false, {nullptr}},
        {"an input with padding", 1, false, {&inputRecord}},
        {"two inputs", 2, false, {&inputRecord, &inputRecord}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Instance> instance = instantiate(*lib, kW, kH);
        ASSERT_TRUE(instance);
        instance->setTime(0.0);
        kvtest::poison(fb, kPoison);
        glBindFramebuffer(GL_FRAMEBUFFER, fb.fbo());
        glViewport(0, 0, kW, kH);
        std::vector<FFGLTextureStruct*> array;
        for (const FFGLTextureStruct* t : c.inputs) array.push_back(const_cast<FFGLTextureStruct*>(t));
        ProcessOpenGLStruct frame = {c.count, c.nullArray ? nullptr : array.data(), fb.fbo()};
        EXPECT_EQ(instance->process(&frame), FF_SUCCESS);
        EXPECT_TRUE(fb.readRGBA() == expected);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        finish(instance);
    }
}

TEST_P(SourceKindTest, BackgroundBlackIsOpaqueTransparentFollowsBrightness) {
    const SourceRow& row = GetParam();
    if (!row.hasBackground) GTEST_SKIP() << "no Background option";
    std::unique_ptr<Library> lib = load(row.library);
    ASSERT_TRUE(lib);
    const int index = lib->paramIndex("Background");
    ASSERT_GE(index, 0);
    const FFUInt32 bg = static_cast<FFUInt32>(index);
    ASSERT_EQ(lib->paramElementName(bg, 0), "Black");
    ASSERT_EQ(lib->paramElementName(bg, 1), "Transparent");
    constexpr int kW = 64, kH = 40;
    Framebuffer fb = output(kW, kH);

    for (int transparent = 0; transparent < 2; ++transparent) {
        SCOPED_TRACE(transparent ? "Transparent" : "Black");
        std::unique_ptr<Instance> instance = instantiate(*lib, kW, kH);
        ASSERT_TRUE(instance);
        EXPECT_EQ(instance->setParam(bg, lib->paramElementValue(bg, static_cast<FFUInt32>(transparent))), FF_SUCCESS);
        std::vector<float> px;
        for (int k = 0; k < 8; ++k) px = frameAt(*instance, fb, 0.05 * k);
        expectWrittenPremultiplied(px, !transparent);
        if (transparent) {
            int bad = 0;
            for (size_t i = 0; i < px.size(); i += 4) {
                // colour and alpha are rounded to 8 bits separately: 1 LSB
                if (std::fabs(px[i + 3] - std::max({px[i], px[i + 1], px[i + 2]})) > 1.01f * kLsb) ++bad;
            }
            EXPECT_EQ(bad, 0) << "alpha must equal the brightest channel";
        }
        finish(instance);
    }
}

TEST_P(SourceKindTest, FramesAreReproducibleAndReinitialisationRestarts) {
    const SourceRow& row = GetParam();
    std::unique_ptr<Library> lib = load(row.library);
    ASSERT_TRUE(lib);
    constexpr int kW = 64, kH = 40;
    Framebuffer fb = output(kW, kH);

    std::unique_ptr<Instance> a = instantiate(*lib, kW, kH);
    std::unique_ptr<Instance> b = instantiate(*lib, kW, kH);
    ASSERT_TRUE(a && b);
    std::vector<float> first, last;
    // Irregular host steps, one beyond the 0.1 s clamp.
    const double times[] = {5.0, 5.03, 5.1, 5.4, 5.45, 5.5, 5.58, 5.66, 5.7};
    for (double t : times) {
        const std::vector<float> pa = frameAt(*a, fb, t);
        const std::vector<float> pb = frameAt(*b, fb, t);
        EXPECT_TRUE(pa == pb) << "host time " << t;
        if (first.empty()) first = pa;
        last = pa;
    }
    EXPECT_FALSE(first == last) << "the animation did not move";
    finish(b);

    // A new instance starts from time 0 whatever the host clock says.
    std::unique_ptr<Instance> c = instantiate(*lib, kW, kH);
    ASSERT_TRUE(c);
    EXPECT_TRUE(frameAt(*c, fb, 123.0) == first);
    finish(c);
    finish(a);
}

INSTANTIATE_TEST_SUITE_P(Sources, SourceKindTest, ::testing::ValuesIn(sourceRows()), rowName);

// ---------------------------------------------------------------------------
// Plasma: the picture against a C++ evaluation of its field and palettes.

struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

float fract(float x) { return x - std::floor(x); }
float smoothstep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
float mixf(float a, float b, float t) { return a * (1.0f - t) + b * t; }
V3 mix3(V3 a, V3 b, float t) { return {mixf(a.x, b.x, t), mixf(a.y, b.y, t), mixf(a.z, b.z, t)}; }

float triangleWave(float t) { return 1.0f - std::fabs(2.0f * fract(t) - 1.0f); }

V3 cosinePalette(float t, V3 a, V3 b, V3 c, V3 d) {
    const float tau = 6.28318530717959f;
    const V3 arg = c * t + d;
    return a + b * V3{std::cos(tau * arg.x), std::cos(tau * arg.y), std::cos(tau * arg.z)};
}

V3 rampPalette(float s, V3 c0, V3 c1, V3 c2, V3 c3) {
    V3 colour = mix3(c0, c1, smoothstep(0.0f, 0.35f, s));
    colour = mix3(colour, c2, smoothstep(0.35f, 0.7f, s));
    return mix3(colour, c3, smoothstep(0.7f, 1.0f, s));
}

V3 plasmaPalette(float t, int id) {
    switch (id) {
    case 1:
        return rampPalette(triangleWave(t), {0.02f, 0.0f, 0.0f}, {0.75f, 0.05f, 0.0f}, {1.0f, 0.55f, 0.0f},
                           {1.0f, 0.95f, 0.6f});
    case 2:
        return rampPalette(triangleWave(t), {0.0f, 0.02f, 0.08f}, {0.0f, 0.25f, 0.45f}, {0.0f, 0.7f, 0.75f},
                           {0.75f, 1.0f, 1.0f});
    case 3:
        return cosinePalette(t, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {2.0f, 1.0f, 0.0f}, {0.5f, 0.2f, 0.25f});
    case 4: {
        const float g = smoothstep(0.0f, 1.0f, triangleWave(t));
        return {g, g, g};
    }
    default:
        return cosinePalette(t, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.33f, 0.67f});
    }
}

struct PlasmaUniforms {
    int palette = 0;
    float phase = 0.0f;
    float colorPhase = 0.0f;
    float scale = 1.0f;
    float frequency = 2.0f;
    int complexity = 3;
    float brightness = 1.0f;
    float alpha = 1.0f;
};

float plasmaField(const PlasmaUniforms& u, float px, float py) {
    const float t = u.phase;
    float sum = 0.0f, weight = 0.0f, amplitude = 1.0f;
    for (int i = 0; i < 6 && i < u.complexity; ++i) {
        const float fi = static_cast<float>(i);
        const float freq = u.frequency * (1.0f + 0.618f * fi);
        const float angle = fi * 2.399f + t * 0.07f * (1.0f + fi);
        const float c = std::cos(angle), s = std::sin(angle);
        const float qx = c * px - s * py, qy = s * px + c * py;
        const float dx = std::sin(t * 0.31f + fi * 1.3f) * 0.8f, dy = std::cos(t * 0.23f + fi * 2.1f) * 0.8f;
        const float layer = std::sin(qx * freq + t * (0.9f + 0.17f * fi)) +
                            std::sin(std::hypot(qx - dx, qy - dy) * freq * 1.4f - t * (1.1f + 0.13f * fi));
        sum += 0.5f * layer * amplitude;
        weight += amplitude;
        amplitude *= 0.7f;
    }
    return sum / std::max(weight, 1e-4f);
}

// Premultiplied RGBA at the centre of pixel (x, y), y counted from the bottom.
std::array<float, 4> plasmaPixel(const PlasmaUniforms& u, int x, int y, int width, int height) {
    const float aspect = static_cast<float>(width) / std::max(static_cast<float>(height), 1.0f);
    const float uvx = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
    const float uvy = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
    const float k = 4.0f / u.scale;
    const float value = plasmaField(u, (uvx - 0.5f) * aspect * k, (uvy - 0.5f) * k);
    const V3 c = plasmaPalette(value * 0.5f + 0.5f + u.colorPhase, u.palette) * u.brightness;
    const float a = u.alpha;
    return {std::clamp(c.x, 0.0f, 1.0f) * a, std::clamp(c.y, 0.0f, 1.0f) * a, std::clamp(c.z, 0.0f, 1.0f) * a, a};
}

// What the plug-in integrates from the host's times: smoothed values and the
// two accumulators, replayed frame by frame.
struct SmoothedValue {
    float current, target, smoothing, range;
    void step(float dt) {
        if (!(dt > 0.0f)) return;
        const float e = std::exp(-dt / smoothing);
        float next = (1.0f - e) * (target - current) + current;
        if (std::fabs(target - next) <= range * 1e-5f) next = target;
        current = next;
    }
};

struct PlasmaCase {
    const char* what;
    int width, height;
    int palette, complexity;
    float speed, scale, frequency, colorCycle, brightness, alpha;
    int frames;  // rendered at host times 0, 1/16, 2/16, ...
};

class PlasmaTest : public HostFixture {};

TEST_F(PlasmaTest, MatchesTheFieldAndPalettes) {
    std::unique_ptr<Library> lib = load("KelvaroFX_Plasma");
    ASSERT_TRUE(lib);
    const FFUInt32 kPalette = 0, kSpeed = 1, kScale = 2, kFrequency = 3, kComplexity = 4, kColorCycle = 5,
                   kBrightness = 6, kAlpha = 7;

    // Non-square outputs, so a lost aspect factor or a y-flip shows.
    const PlasmaCase cases[] = {
        {"neon, first frame",             80, 48, 0, 3, 1.0f, 1.0f,  2.0f, 0.1f, 1.0f, 1.0f, 1},
        {"fire, one layer",               80, 48, 1, 1, 1.0f, 1.0f,  2.0f, 0.1f, 1.0f, 1.0f, 12},
        {"ocean, six layers",             80, 48, 2, 6, 1.0f, 1.0f,  2.0f, 0.1f, 1.0f, 1.0f, 12},
        {"acid, small features",          80, 48, 3, 3, 1.0f, 0.25f, 8.0f, 0.1f, 1.0f, 1.0f, 20},
        {"mono, large blobs",             80, 48, 4, 4, 1.0f, 4.0f,  2.0f, 0.1f, 1.0f, 1.0f, 20},
        {"portrait output",               48, 80, 0, 3, 1.0f, 1.0f,  2.0f, 0.1f, 1.0f, 1.0f, 6},
        {"fast, palette wraps",           80, 48, 3, 2, 4.0f, 1.0f,  2.0f, 2.0f, 1.0f, 1.0f, 24},
        {"brightness 2 saturates",        80, 48, 1, 3, 1.0f, 1.0f,  2.0f, 0.1f, 2.0f, 1.0f, 24},
        // below alpha 1 the 8-bit output cannot hide a missing clamp
        {"saturated, then alpha",         80, 48, 0, 3, 1.0f, 1.0f,  2.0f, 0.1f, 2.0f, 0.5f, 24},
        {"half alpha is premultiplied",   80, 48, 0, 3, 1.0f, 1.0f,  2.0f, 0.1f, 1.0f, 0.5f, 24},
        {"brightness 0 keeps alpha",      80, 48, 0, 3, 1.0f, 1.0f,  2.0f, 0.1f, 0.0f, 0.5f, 40},
        {"alpha 0 is transparent black",  80, 48, 2, 3, 1.0f, 1.0f,  2.0f, 0.1f, 1.0f, 0.0f, 40},
    };
    constexpr double kStep = 1.0 / 16.0;  // exact in binary, below the 0.1 s clamp

    for (const PlasmaCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Instance> instance = instantiate(*lib, c.width, c.height);
        ASSERT_TRUE(instance);
        Framebuffer fb = output(c.width, c.height);
        const std::pair<FFUInt32, float> settings[] = {
            {kPalette, static_cast<float>(c.palette)}, {kSpeed, c.speed},
            {kScale, c.scale}, {kFrequency, c.frequency}, {kComplexity, static_cast<float>(c.complexity)},
            {kColorCycle, c.colorCycle}, {kBrightness, c.brightness}, {kAlpha, c.alpha},
        };
        for (const auto& [index, value] : settings) ASSERT_EQ(instance->setParam(index, value), FF_SUCCESS);

        SmoothedValue speed{1.0f, c.speed, 0.1f, 4.0f}, scale{1.0f, c.scale, 0.1f, 3.75f},
            frequency{2.0f, c.frequency, 0.1f, 7.5f}, colorCycle{0.1f, c.colorCycle, 0.1f, 2.0f},
            brightness{1.0f, c.brightness, 0.1f, 2.0f}, alpha{1.0f, c.alpha, 0.1f, 1.0f};
        double phase = 0.0, colorPhase = 0.0;
        std::vector<float> px;
        for (int k = 0; k < c.frames; ++k) {
            px = frameAt(*instance, fb, kStep * k);
            const float dt = k == 0 ? 0.0f : static_cast<float>(kStep);
            for (SmoothedValue* v : {&speed, &scale, &frequency, &colorCycle, &brightness, &alpha}) v->step(dt);
            phase = static_cast<double>(speed.current) * dt + phase;
            colorPhase = std::fmod(static_cast<double>(colorCycle.current) * dt + colorPhase, 1.0);
        }

        PlasmaUniforms u;
        u.palette = c.palette;
        u.phase = static_cast<float>(phase);
        u.colorPhase = static_cast<float>(colorPhase);
        u.scale = scale.current;
        u.frequency = frequency.current;
        u.complexity = c.complexity;
        u.brightness = brightness.current;
        u.alpha = alpha.current;

        int bad = 0;
        float worst = 0.0f;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const std::array<float, 4> want = plasmaPixel(u, x, y, c.width, c.height);
                const float* got = &px[(static_cast<size_t>(y) * c.width + x) * 4];
                for (int ch = 0; ch < 4; ++ch) {
                    const float diff = std::fabs(got[ch] - want[ch]);
                    worst = std::max(worst, diff);
                    // llvmpipe: half an LSB from float-to-unorm rounding, the rest of
                    // 1 LSB for its sin/cos at large arguments against the C++ maths
                    if (diff > kLsb) ++bad;
                }
            }
        }
        EXPECT_EQ(bad, 0) << "worst difference " << worst / kLsb << " LSB";
        if (c.alpha == 0.0f || c.brightness == 0.0f) {
            // The ends are exact: nothing of the palette survives.
            for (size_t i = 0; i < px.size(); i += 4) {
                ASSERT_EQ(px[i] + px[i + 1] + px[i + 2], 0.0f);
                // 0.5 lies halfway between two 8-bit steps: either may come out
                ASSERT_LE(std::fabs(px[i + 3] - c.alpha), 0.51f * kLsb);
            }
        }
        finish(instance);
    }
}

TEST_F(PlasmaTest, SpeedAndColorCycleZeroGiveAStillImage) {
    std::unique_ptr<Library> lib = load("KelvaroFX_Plasma");
    ASSERT_TRUE(lib);
    constexpr int kW = 64, kH = 40;
    std::unique_ptr<Instance> instance = instantiate(*lib, kW, kH);
    ASSERT_TRUE(instance);
    Framebuffer fb = output(kW, kH);
    ASSERT_EQ(instance->setParam("Speed", 0.0f), FF_SUCCESS);
    ASSERT_EQ(instance->setParam("Color Cycle", 0.0f), FF_SUCCESS);
    // Two seconds of frames: both smoothed values have landed on 0.
    for (int k = 0; k < 40; ++k) frameAt(*instance, fb, 0.05 * k);
    const std::vector<float> still = frameAt(*instance, fb, 2.0);
    for (int k = 1; k <= 5; ++k) EXPECT_TRUE(frameAt(*instance, fb, 2.0 + 0.09 * k) == still) << "frame " << k;
    finish(instance);
}

}  // namespace
