// Every source library as a host sees it, through plugMain in the headless
// host: identity and parameters, frames with any input record, background
// alpha, reproducibility and the GL state left behind. A new source joins
// with one row of sourceRows(); each source's own pictures are tested in
// sources/<name>_test.cpp.
#include "SourceTestSupport.h"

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
using namespace kvtest::sources;

// The expected face of one parameter, compared field by field with what the library reports at the
// same index. For an option the default is the number of the entry, so it may lie outside the
// reported range: "Animation" in the Geometric row defaults to 2, which is "Wave", while its range
// stays 0..1.
struct ParamSpec {
    const char* name;
    FFUInt32 type;
    float defaultValue;
    float min;  // the range the host reads; 0..1 for every type but 10 and 13
    float max;
    // Menu entries in order. They are compared only for FF_TYPE_OPTION and left empty for the
    // other types.
    std::vector<const char*> options;
};

// Everything the shared tests need to know about one library. The strings are literals, so copies
// of a row stay valid for the whole run although only pointers are copied.
struct SourceRow {
    const char* library;  // file name without the extension
    const char* id;
    const char* name;
    const char* description;
    std::vector<ParamSpec> params;
    std::vector<const char*> modTargets;  // names, in menu order
    // Index into the list of modulation sources in ParametersAsTheHostSeesThem, where 0 is "Off",
    // 1 "Bass", 2 "Mid" and so on up to 7, "LFO".
    int mod1Source;
    // Index into modTargets, not into params. In the Plasma row target 4 is "Color Cycle", which
    // is parameter 5, because "Palette" comes first in params but cannot be modulated.
    int mod1Target;
    float mod1Depth;
    int mod2Source;
    int mod2Target;
    float mod2Depth;
    // Decides whether the two background tests run for the row or are skipped. It must agree with
    // params, since those tests look the option up by name.
    bool hasBackground;  // an option "Background" with "Black" and "Transparent"
};

// The expected values are written out here by hand rather than read from the libraries, so a
// changed name, default, range or menu shows as a failure. The order of params is part of the
// expectation: it is the index a host uses, and inserting an entry moves every later parameter,
// including the modulation and audio ones that follow the source's own.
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
        {"KelvaroFX_Geometric", "KS05", "KV Geometric",
         "Animated grids of circles, squares, triangles, polygons and lines.",
         {
             {"Shape",         FF_TYPE_OPTION,   0.0f, 0.0f,  1.0f,
              {"Circles", "Squares", "Triangles", "Hexagons", "Polygons", "Lines"}},
             {"Sides",         FF_TYPE_INTEGER,  5.0f, 3.0f,  12.0f, {}},
             {"Grid",          FF_TYPE_STANDARD, 6.0f, 1.0f,  20.0f, {}},
             {"Size",          FF_TYPE_STANDARD, 0.7f, 0.0f,  1.0f,  {}},
             {"Outline",       FF_TYPE_STANDARD, 0.0f, 0.0f,  1.0f,  {}},
             {"Rotation",      FF_TYPE_STANDARD, 0.0f, 0.0f,  360.0f, {}},
             {"Spin",          FF_TYPE_STANDARD, 0.0f, -1.0f, 1.0f,  {}},
             {"Animation",     FF_TYPE_OPTION,   2.0f, 0.0f,  1.0f,  {"None", "Pulse", "Wave", "Alternate"}},
             {"Speed",         FF_TYPE_STANDARD, 0.5f, 0.0f,  4.0f,  {}},
             {"Color",         FF_TYPE_RED,      1.0f, 0.0f,  1.0f,  {}},
             {"Color_Green",   FF_TYPE_GREEN,    0.8f, 0.0f,  1.0f,  {}},
             {"Color_Blue",    FF_TYPE_BLUE,     0.2f, 0.0f,  1.0f,  {}},
             {"Color 2",       FF_TYPE_RED,      0.2f, 0.0f,  1.0f,  {}},
             {"Color 2_Green", FF_TYPE_GREEN,    0.5f, 0.0f,  1.0f,  {}},
             {"Color 2_Blue",  FF_TYPE_BLUE,     1.0f, 0.0f,  1.0f,  {}},
             {"Brightness",    FF_TYPE_STANDARD, 1.0f, 0.0f,  2.0f,  {}},
             {"Background",    FF_TYPE_OPTION,   0.0f, 0.0f,  1.0f,  {"Black", "Transparent"}},
         },
         {"Grid", "Size", "Outline", "Rotation", "Speed", "Brightness"},
         1, 1, 0.3f,   // Bass -> Size
         5, 3, 0.05f,  // Beat -> Rotation
         true},
        {"KelvaroFX_ProceduralGrid", "KS06", "KV Neon Grid",
         "Animated perspective grid with wave deformation, fog and horizon glow.",
         {
             {"Mode",           FF_TYPE_OPTION,   0.0f,  0.0f,  1.0f,  {"Floor", "Floor + Ceiling", "Flat"}},
             {"Speed",          FF_TYPE_STANDARD, 1.0f,  -4.0f, 4.0f,  {}},
             {"Grid Density",   FF_TYPE_STANDARD, 6.0f,  1.0f,  20.0f, {}},
             {"Horizon",        FF_TYPE_STANDARD, 0.55f, 0.0f,  1.0f,  {}},
             {"Perspective",    FF_TYPE_STANDARD, 0.5f,  0.0f,  1.0f,  {}},
             {"Wave Amount",    FF_TYPE_STANDARD, 0.25f, 0.0f,  1.0f,  {}},
             {"Wave Frequency", FF_TYPE_STANDARD, 2.0f,  0.5f,  10.0f, {}},
             {"Wave Speed",     FF_TYPE_STANDARD, 1.0f,  -4.0f, 4.0f,  {}},
             {"Line Width",     FF_TYPE_STANDARD, 0.3f,  0.0f,  1.0f,  {}},
             {"Glow",           FF_TYPE_STANDARD, 0.5f,  0.0f,  1.0f,  {}},
             {"Color",          FF_TYPE_RED,      1.0f,  0.0f,  1.0f,  {}},
             {"Color_Green",    FF_TYPE_GREEN,    0.2f,  0.0f,  1.0f,  {}},
             {"Color_Blue",     FF_TYPE_BLUE,     0.85f, 0.0f,  1.0f,  {}},
             {"Horizon Glow",   FF_TYPE_STANDARD, 0.5f,  0.0f,  1.0f,  {}},
             {"Fog",            FF_TYPE_STANDARD, 0.4f,  0.0f,  1.0f,  {}},
             {"Brightness",     FF_TYPE_STANDARD, 1.0f,  0.0f,  2.0f,  {}},
             {"Background",     FF_TYPE_OPTION,   0.0f,  0.0f,  1.0f,  {"Black", "Transparent"}},
         },
         {"Speed", "Grid Density", "Horizon", "Perspective", "Wave Amount", "Wave Frequency", "Line Width", "Glow",
          "Horizon Glow", "Fog", "Brightness"},
         1, 4, 0.4f,   // Bass -> Wave Amount
         6, 7, 0.4f,   // Tempo -> Glow
         true},
        {"KelvaroFX_DigitalRain", "KS02", "KV Digital Rain",
         "Falling columns of procedural glyphs with trails, density, speed and colour controls.",
         {
             {"Density",        FF_TYPE_STANDARD, 0.7f,  0.0f, 1.0f, {}},
             {"Speed",          FF_TYPE_STANDARD, 1.0f,  0.0f, 4.0f, {}},
             {"Char Size",      FF_TYPE_STANDARD, 0.3f,  0.0f, 1.0f, {}},
             {"Trail Length",   FF_TYPE_STANDARD, 0.5f,  0.0f, 1.0f, {}},
             {"Brightness",     FF_TYPE_STANDARD, 1.0f,  0.0f, 2.0f, {}},
             {"Color",          FF_TYPE_RED,      0.2f,  0.0f, 1.0f, {}},
             {"Color_Green",    FF_TYPE_GREEN,    1.0f,  0.0f, 1.0f, {}},
             {"Color_Blue",     FF_TYPE_BLUE,     0.45f, 0.0f, 1.0f, {}},
             {"Head Highlight", FF_TYPE_BOOLEAN,  1.0f,  0.0f, 1.0f, {}},
             {"Glyph Change",   FF_TYPE_STANDARD, 0.3f,  0.0f, 1.0f, {}},
             {"Background",     FF_TYPE_OPTION,   0.0f,  0.0f, 1.0f, {"Black", "Transparent"}},
         },
         {"Density", "Speed", "Trail Length", "Brightness", "Glyph Change"},
         1, 3, 0.4f,   // Bass -> Brightness
         3, 4, 0.5f,   // Treble -> Glyph Change
         true},
        {"KelvaroFX_ParticleField", "KS03", "KV Particles",
         "GPU particle field with drift, float, swirl and warp motion, colour and glow.",
         {
             {"Count",           FF_TYPE_STANDARD, 0.5f,  0.0f, 1.0f,   {}},
             {"Size",            FF_TYPE_STANDARD, 0.3f,  0.0f, 1.0f,   {}},
             {"Speed",           FF_TYPE_STANDARD, 1.0f,  0.0f, 4.0f,   {}},
             {"Direction",       FF_TYPE_STANDARD, 90.0f, 0.0f, 360.0f, {}},
             {"Motion",          FF_TYPE_OPTION,   0.0f,  0.0f, 1.0f,   {"Drift", "Float", "Swirl", "Warp"}},
             {"Color",           FF_TYPE_RED,      0.45f, 0.0f, 1.0f,   {}},
             {"Color_Green",     FF_TYPE_GREEN,    0.8f,  0.0f, 1.0f,   {}},
             {"Color_Blue",      FF_TYPE_BLUE,     1.0f,  0.0f, 1.0f,   {}},
             {"Color Variation", FF_TYPE_STANDARD, 0.3f,  0.0f, 1.0f,   {}},
             {"Glow",            FF_TYPE_STANDARD, 0.5f,  0.0f, 1.0f,   {}},
             {"Twinkle",         FF_TYPE_STANDARD, 0.3f,  0.0f, 1.0f,   {}},
             {"Brightness",      FF_TYPE_STANDARD, 1.0f,  0.0f, 2.0f,   {}},
             {"Background",      FF_TYPE_OPTION,   0.0f,  0.0f, 1.0f,   {"Black", "Transparent"}},
         },
         {"Size", "Speed", "Direction", "Color Variation", "Glow", "Twinkle", "Brightness"},
         1, 0, 0.4f,   // Bass -> Size
         3, 5, 0.5f,   // Treble -> Twinkle
         true},
        {"KelvaroFX_NeonTunnel", "KS04", "KV Neon Tunnel",
         "Animated perspective tunnel of neon rings and lines with selectable geometry.",
         {
             {"Geometry",      FF_TYPE_OPTION,   0.0f,  0.0f,  1.0f,
              {"Circle", "Triangle", "Square", "Hexagon", "Octagon"}},
             {"Speed",         FF_TYPE_STANDARD, 1.0f,  -4.0f, 4.0f,   {}},
             {"Rotation",      FF_TYPE_STANDARD, 0.0f,  0.0f,  360.0f, {}},
             {"Spin",          FF_TYPE_STANDARD, 0.05f, -1.0f, 1.0f,   {}},
             {"Zoom",          FF_TYPE_STANDARD, 1.0f,  0.25f, 4.0f,   {}},
             {"Rings",         FF_TYPE_STANDARD, 4.0f,  1.0f,  20.0f,  {}},
             {"Segments",      FF_TYPE_INTEGER,  8.0f,  0.0f,  32.0f,  {}},
             {"Line Width",    FF_TYPE_STANDARD, 0.3f,  0.0f,  1.0f,   {}},
             {"Glow",          FF_TYPE_STANDARD, 0.6f,  0.0f,  1.0f,   {}},
             {"Color",         FF_TYPE_RED,      1.0f,  0.0f,  1.0f,   {}},
             {"Color_Green",   FF_TYPE_GREEN,    0.15f, 0.0f,  1.0f,   {}},
             {"Color_Blue",    FF_TYPE_BLUE,     0.85f, 0.0f,  1.0f,   {}},
             {"Color 2",       FF_TYPE_RED,      0.1f,  0.0f,  1.0f,   {}},
             {"Color 2_Green", FF_TYPE_GREEN,    0.85f, 0.0f,  1.0f,   {}},
             {"Color 2_Blue",  FF_TYPE_BLUE,     1.0f,  0.0f,  1.0f,   {}},
             {"Center X",      FF_TYPE_XPOS,     0.5f,  0.0f,  1.0f,   {}},
             {"Center Y",      FF_TYPE_YPOS,     0.5f,  0.0f,  1.0f,   {}},
             {"Fog",           FF_TYPE_STANDARD, 0.5f,  0.0f,  1.0f,   {}},
             {"Brightness",    FF_TYPE_STANDARD, 1.0f,  0.0f,  2.0f,   {}},
             {"Background",    FF_TYPE_OPTION,   0.0f,  0.0f,  1.0f,   {"Black", "Transparent"}},
         },
         {"Speed", "Rotation", "Zoom", "Rings", "Line Width", "Glow", "Fog", "Brightness"},
         1, 5, 0.4f,   // Bass -> Glow
         6, 7, 0.3f,   // Tempo -> Brightness
         true},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SourceRow. Without it a failing test would print the row as raw bytes instead of the library's
// name.
void PrintTo(const SourceRow& row, std::ostream* os) { *os << row.library; }

// Makes the suffix of each test's name. GoogleTest wants these unique and without punctuation such
// as dashes or spaces, so "KelvaroFX_Plasma" becomes "KelvaroFXPlasma". Two libraries whose names
// differ only in punctuation would therefore clash.
std::string rowName(const ::testing::TestParamInfo<SourceRow>& info) {
    std::string name = info.param.library;
    // The cast matters where char is signed: passing a negative value to isalnum is undefined
    // behaviour.
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }),
               name.end());
    return name;
}

// ---------------------------------------------------------------------------
// Kind-level checks, one row per source library.

class SourceKindTest : public SourceFixture, public ::testing::WithParamInterface<SourceRow> {};

// Looks at the library alone and creates no instance, so it ends by deinitialising the library
// itself. The tests that do create instances hand each of them to finish instead.
TEST_P(SourceKindTest, IdentityAsTheHostSeesIt) {
    const SourceRow& row = GetParam();
    std::unique_ptr<Library> lib = load(row.library);
    ASSERT_TRUE(lib);

    kvtest::expectIdentity(*lib, row.id, row.name, FF_SOURCE, row.description);
    kvtest::expectAbout(*lib);

    // A source is expected to report no short name at all, which is a null pointer and not an
    // empty string.
    EXPECT_EQ(lib->shortName(), nullptr);

    // A source takes host time and declares that it needs and accepts no input frames.
    // DrawsWhateverTheInputRecordHolds then checks that it also copes with a host that passes some
    // anyway.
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

// Builds the full expected list, the row's own parameters followed by the 15 that the sources
// share, and walks it in step with the library's indices.
TEST_P(SourceKindTest, ParametersAsTheHostSeesThem) {
    const SourceRow& row = GetParam();
    std::unique_ptr<Library> lib = load(row.library);
    ASSERT_TRUE(lib);

    const FFUInt32 n = static_cast<FFUInt32>(row.params.size());
    // Fatal on purpose: the loop below asks for every index of the expected list, which makes
    // sense only if the library has that many. Plasma, with 8 parameters of its own, must report
    // 23.
    ASSERT_EQ(lib->paramCount(), n + 15);

    // The position in this list gives mod1Source and mod2Source their meaning, and both source
    // menus must show the same entries.
    std::vector<const char*> sources = {"Off", "Bass", "Mid", "Treble", "Level", "Beat", "Tempo", "LFO"};
    std::vector<ParamSpec> all = row.params;
    // Option defaults are reported as floats, so the row's indices are converted once here. Small
    // whole numbers convert exactly, which lets the comparison below be exact too.
    const float m1 = static_cast<float>(row.mod1Source), t1 = static_cast<float>(row.mod1Target);
    const float m2 = static_cast<float>(row.mod2Source), t2 = static_cast<float>(row.mod2Target);
    // The block is the same for each source except for the target menu and the source, target and
    // depth that the two modulation slots start with. "Modulation" itself defaults to 0 in each of
    // them.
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
    // Appending puts the shared block at index n, and both the group boundaries and the FFT index
    // below are counted from there.
    all.insert(all.end(), block.begin(), block.end());

    for (FFUInt32 i = 0; i < all.size(); ++i) {
        const ParamSpec& p = all[i];
        // Adds the index and name to any failure in this pass, since the checks themselves would
        // only show two differing values.
        SCOPED_TRACE(std::string("parameter ") + std::to_string(i) + " " + p.name);
        EXPECT_EQ(lib->paramName(i), p.name);
        EXPECT_EQ(lib->paramType(i), p.type);
        EXPECT_EQ(lib->paramDefault(i), p.defaultValue);
        const RangeStruct range = lib->paramRange(i);
        EXPECT_EQ(range.min, p.min);
        EXPECT_EQ(range.max, p.max);
        if (p.type == FF_TYPE_OPTION) {
            // A fatal failure inside a helper only leaves the helper. The wrapper makes it end
            // this test as well.
            ASSERT_NO_FATAL_FAILURE(kvtest::expectOptions(*lib, i, p.options));
        }
        // The source's own parameters belong to no group, the next ten are "Modulation" and the
        // last five "Audio". With n = 8 that is 0 to 7, then 8 to 17 ending with "LFO Sync", then
        // 18 to 22 from "Sensitivity" to "FFT".
        const char* group = i < n ? "" : (i < n + 10 ? "Modulation" : "Audio");
        EXPECT_EQ(lib->paramGroup(i), group);
    }
    // Index n + 14 is the last parameter, "FFT". Its type alone does not tell a host what to fill
    // it with, so the size of the buffer and its usage are checked separately.
    EXPECT_EQ(lib->paramElementCount(n + 14), 512u);
    EXPECT_EQ(lib->paramUsage(n + 14), FF_USAGE_FFT);
    lib->deinitialise();
}

// Whatever a host puts in the frame record, a source draws the same frame.
TEST_P(SourceKindTest, DrawsWhateverTheInputRecordHolds) {
    // One frame drawn with an ordinary call serves as the reference. Each case then draws the same
    // moment with a hand-made frame record and must give the same pixels.
    const SourceRow& row = GetParam();
    std::unique_ptr<Library> lib = load(row.library);
    ASSERT_TRUE(lib);
    constexpr int kW = 64, kH = 40;

    // An input whose picture is smaller than its texture, sentinel in the padding.
    Texture input = Texture::testCard(kW / 2, kH / 2, 0, kW, kH);
    ASSERT_TRUE(input.valid());
    // Kept in a local because the cases below store its address, so it must outlive them.
    const FFGLTextureStruct inputRecord = input.record();

    Framebuffer fb = output(kW, kH);
    std::unique_ptr<Instance> reference = instantiate(*lib, kW, kH);
    ASSERT_TRUE(reference);
    const std::vector<float> expected = frameAt(*reference, fb, 0.0);
    // The reference is checked by itself first. Otherwise a source that left the target untouched
    // could agree with itself in each case and pass.
    expectWrittenPremultiplied(expected, !row.hasBackground);
    finish(reference);

    // The count and the null flag are separate from the list of inputs, so that a record can
    // contradict itself, as a count of 1 with no array does.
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
        // A new instance for each case, because an instance carries its animation and smoothing
        // from frame to frame. Only a first frame can be compared with the reference's first
        // frame.
        std::unique_ptr<Instance> instance = instantiate(*lib, kW, kH);
        ASSERT_TRUE(instance);
        instance->setTime(0.0);
        // Filling the target beforehand makes pixels the source fails to write stand out, instead
        // of showing the matching picture left by the previous case.
        kvtest::poison(fb, kPoison);
        glBindFramebuffer(GL_FRAMEBUFFER, fb.fbo());
        glViewport(0, 0, kW, kH);
        std::vector<FFGLTextureStruct*> array;
        // The record's array holds pointers to non-const. The cast only satisfies that type:
        // inputRecord is a const object, so the plug-in may read it but must not write to it.
        for (const FFGLTextureStruct* t : c.inputs) array.push_back(const_cast<FFGLTextureStruct*>(t));
        ProcessOpenGLStruct frame = {c.count, c.nullArray ? nullptr : array.data(), fb.fbo()};
        EXPECT_EQ(instance->process(&frame), FF_SUCCESS);
        // No tolerance is allowed: the same time, size and settings must give equal values in each
        // channel, so even a faint trace of the input would show.
        EXPECT_TRUE(fb.readRGBA() == expected);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        finish(instance);
    }
}

// Draws with each background in turn. Black and Transparent go through the same general check of
// the written pixels, and Transparent must also carry an alpha that follows its colour.
TEST_P(SourceKindTest, BackgroundBlackIsOpaqueTransparentFollowsBrightness) {
    const SourceRow& row = GetParam();
    if (!row.hasBackground) GTEST_SKIP() << "no Background option";
    std::unique_ptr<Library> lib = load(row.library);
    ASSERT_TRUE(lib);
    const int index = lib->paramIndex("Background");
    // Has to come before the cast, which would turn a negative "not found" into a huge index.
    ASSERT_GE(index, 0);
    const FFUInt32 bg = static_cast<FFUInt32>(index);
    // Pins the order of the entries, because the loop below uses 0 and 1 both as element numbers
    // and as the meaning of transparent.
    ASSERT_EQ(lib->paramElementName(bg, 0), "Black");
    ASSERT_EQ(lib->paramElementName(bg, 1), "Transparent");
    constexpr int kW = 64, kH = 40;
    Framebuffer fb = output(kW, kH);

    for (int transparent = 0; transparent < 2; ++transparent) {
        SCOPED_TRACE(transparent ? "Transparent" : "Black");
        std::unique_ptr<Instance> instance = instantiate(*lib, kW, kH);
        ASSERT_TRUE(instance);
        // Sends the value the library reports for the entry, as a host would, instead of assuming
        // that it equals the entry's number.
        EXPECT_EQ(instance->setParam(bg, lib->paramElementValue(bg, static_cast<FFUInt32>(transparent))), FF_SUCCESS);
        std::vector<float> px;
        // Only the last of the eight frames is kept, at 0.35 s of host time, so the check covers a
        // picture in motion and not just the starting state.
        for (int k = 0; k < 8; ++k) px = frameAt(*instance, fb, 0.05 * k);
        expectWrittenPremultiplied(px, !transparent);
        if (transparent) {
            // Mismatches are counted and reported once, as a fault in the shader would otherwise
            // print a message for up to 2560 pixels.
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

// "Brightness" 0 leaves nothing but the background: opaque black with
// "Black", nothing at all with "Transparent", at every pixel.
TEST_P(SourceKindTest, BrightnessZeroGivesExactlyTheBackground) {
    const SourceRow& row = GetParam();
    if (!row.hasBackground) GTEST_SKIP() << "no Background option";
    std::unique_ptr<Library> lib = load(row.library);
    ASSERT_TRUE(lib);
    // A source with a background but no such control is skipped rather than failed.
    if (lib->paramIndex("Brightness") < 0) GTEST_SKIP() << "no Brightness";
    constexpr int kW = 64, kH = 40;
    Framebuffer fb = output(kW, kH);

    for (int transparent = 0; transparent < 2; ++transparent) {
        SCOPED_TRACE(transparent ? "Transparent" : "Black");
        std::unique_ptr<Instance> instance = instantiate(*lib, kW, kH);
        ASSERT_TRUE(instance);
        // Here the option is set by name and by its number, 0 for "Black" and 1 for "Transparent".
        EXPECT_EQ(instance->setParam("Background", static_cast<float>(transparent)), FF_SUCCESS);
        EXPECT_EQ(instance->setParam("Brightness", 0.0f), FF_SUCCESS);
        // Two seconds of host time: smoothing has landed on 0 exactly.
        std::vector<float> px;
        // The steps of 0.05 s stay below the 0.1 s clamp, so the whole host time counts towards
        // the smoothing. Reaching the same time in a few large steps would be cut short and could
        // leave some brightness in the picture. The last frame is at 1.95 s.
        for (int k = 0; k < 40; ++k) px = frameAt(*instance, fb, 0.05 * k);
        const float alpha = transparent ? 0.0f : 1.0f;
        int bad = 0;
        for (size_t i = 0; i < px.size(); i += 4) {
            // Exact comparison works because 0 and 1 are stored without rounding in an 8-bit
            // channel. Transparent expects alpha 0 since its alpha equals the brightest colour
            // channel, which is 0 here.
            if (px[i] != 0.0f || px[i + 1] != 0.0f || px[i + 2] != 0.0f || px[i + 3] != alpha) ++bad;
        }
        EXPECT_EQ(bad, 0) << "pixels other than the background";
        finish(instance);
    }
}

// Covers two properties: equal host times give equal frames in separate instances, and a new
// instance begins at the start of the animation.
TEST_P(SourceKindTest, FramesAreReproducibleAndReinitialisationRestarts) {
    const SourceRow& row = GetParam();
    std::unique_ptr<Library> lib = load(row.library);
    ASSERT_TRUE(lib);
    constexpr int kW = 64, kH = 40;
    Framebuffer fb = output(kW, kH);

    // Both instances are alive together and draw in turns, so state shared between them by
    // mistake, such as a common clock, would make their frames differ.
    std::unique_ptr<Instance> a = instantiate(*lib, kW, kH);
    std::unique_ptr<Instance> b = instantiate(*lib, kW, kH);
    ASSERT_TRUE(a && b);
    std::vector<float> first, last;
    // Irregular host steps, one beyond the 0.1 s clamp.
    const double times[] = {5.0, 5.03, 5.1, 5.4, 5.45, 5.5, 5.58, 5.66, 5.7};
    for (double t : times) {
        // The pixels are copied out before the next call, which is why both instances can draw
        // into one framebuffer.
        const std::vector<float> pa = frameAt(*a, fb, t);
        const std::vector<float> pb = frameAt(*b, fb, t);
        EXPECT_TRUE(pa == pb) << "host time " << t;
        // An empty vector marks that no frame has been kept yet. The frame stored here, at host
        // time 5.0, is also what the new instance is measured against below.
        if (first.empty()) first = pa;
        last = pa;
    }
    // Without this a frozen source would pass all the comparisons. Between the two frames the host
    // clock moves 0.7 s, of which the clamp lets 0.5 s through, as the 0.3 s step counts as 0.1 s.
    EXPECT_FALSE(first == last) << "the animation did not move";
    // Only b ends here. The instance a stays alive, already advanced, while the new one is
    // created, so the restart is shown not to depend on the library being empty.
    finish(b);

    // A new instance starts from time 0 whatever the host clock says.
    std::unique_ptr<Instance> c = instantiate(*lib, kW, kH);
    ASSERT_TRUE(c);
    // The first call only sets the starting point of the instance's clock, so host time 123.0
    // gives the same picture as 5.0 did.
    EXPECT_TRUE(frameAt(*c, fb, 123.0) == first);
    finish(c);
    finish(a);
}

// Runs the six tests above for each of the six rows, 36 in total, of which the two background
// tests skip for Plasma. A new row is picked up from sourceRows() without any change here.
INSTANTIATE_TEST_SUITE_P(Sources, SourceKindTest, ::testing::ValuesIn(sourceRows()), rowName);

}  // namespace
