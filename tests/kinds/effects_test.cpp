// Every effect library as a host sees it, loaded through plugMain: identity,
// parameters, the input checks and padding of the effect base, and frames
// that repeat exactly. A new effect joins with one row of effectCases();
// each effect's own pictures are tested in effects/<name>_test.cpp.
#include "EffectTestSupport.h"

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
using namespace kvtest::effects;

// ---------------------------------------------------------------------------
// The table

struct ParamSpec {
    // Compared letter for letter with the host's view. The target menus of the modulation
    // parameters are checked against the same string, so a renamed parameter is changed here once.
    std::string name;
    FFUInt32 type;
    // Compared with ==, so it must be the very float the plugin declares. For an option it is the
    // index of the default entry, not a position within 0..1.
    float defaultValue;
    float min, max;  // as declared; option parameters reach the host as 0..1
    // Menu entries in index order; empty for every type but FF_TYPE_OPTION, the one type whose
    // entries are checked.
    std::vector<std::string> options;
};

// Describes a menu parameter. The declared maximum is the last index, so three entries give 0..2,
// but the parameter test expects the host to see 0..1 for options and does not compare this value.
ParamSpec Option(std::string name, std::vector<std::string> options, int defaultIndex) {
    // Taken before the list is moved into the result below; the size of a moved-from vector could
    // not be relied on.
    const float max = static_cast<float>(options.size()) - 1.0f;
    return {std::move(name), FF_TYPE_OPTION, static_cast<float>(defaultIndex), 0.0f, max, std::move(options)};
}
// Describes a plain slider. Unlike an option's, its range must reach the host as written:
// "Direction" of the liquid warp is expected as 0..360 with default 90, not scaled to 0..1.
ParamSpec Standard(std::string name, float defaultValue, float min, float max) {
    return {std::move(name), FF_TYPE_STANDARD, defaultValue, min, max, {}};
}
// A horizontal position is always declared over 0..1, so only the default is passed. The type is
// checked too, so an XPos row does not match a plugin that declares a plain slider.
ParamSpec XPos(std::string name, float defaultValue) {
    return {std::move(name), FF_TYPE_XPOS, defaultValue, 0.0f, 1.0f, {}};
}
ParamSpec YPos(std::string name, float defaultValue) {
    return {std::move(name), FF_TYPE_YPOS, defaultValue, 0.0f, 1.0f, {}};
}

// Option indices of "Mod 1 Source" and "Mod 2 Source".
enum Source : int { Off = 0, Bass, Mid, Treble, Level, Beat, Tempo, LFO };

// What one effect must preset in the modulation block behind its own parameters. With n own
// parameters, slot 1's source, target and depth are checked at n + 1 to n + 3 and slot 2's at n +
// 4 to n + 6.
struct ModDefaults {
    // Both slots must offer this same menu. RGB Glitch lists 0, 1, 2, 3 and 7, which leaves
    // "Direction", "Seed" and "Freeze" out of its menu.
    std::vector<FFUInt32> targets;  // own parameter indices, in menu order
    int mod1Source;
    int mod1Target;  // position in targets
    // Signed: Pixel Sort presets -0.3 here, the opposite direction to a positive depth.
    float mod1Depth;
    int mod2Source;
    // Also a position in targets, not a parameter index. Chromatic Aberration has 3 here and
    // targets {0, 2, 3, 4, 5, 6, 7}, so it means parameter 4, "Radius", and not parameter 3,
    // "Shift Y".
    int mod2Target;
    float mod2Depth;
};

// One row of the table, from which every test below draws what it expects and what it sets.
// Settings name parameters by their text and give options as an index: {"Direction", 2} picks the
// third entry.
struct EffectCase {
    const char* library;  // file name without ".so"
    const char* id;
    const char* name;
    const char* description;
    // In the plugin's own index order, since entry i is compared with host parameter i. The length
    // counts as well: it is the index at which the modulation block must begin.
    std::vector<ParamSpec> params;
    ModDefaults modulation;
    // No row sets "Blend" here, because the blend test appends its own value of 0.
    Settings busy;     // far from the defaults, reaching the picture's edges
    // The first and last frame of the repeat test must differ under these settings. An effect
    // without a clock of its own gets its motion from the LFO: for Mirror, "Modulation" at 1 is
    // enough, as its second slot already presets the LFO on "Center X".
    Settings animate;  // makes consecutive frames differ
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EffectCase. With it, a parameter is printed as its library's name; without it, as the raw bytes
// of the struct.
void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.library; }

// Builds the table on the first call and hands out the same one afterwards. As a local static it
// is complete whenever a caller gets it, independent of the order in which globals are
// initialised.
const std::vector<EffectCase>& effectCases() {
    static const std::vector<EffectCase> cases = {
        {"KelvaroFX_RGBGlitch", "KE01", "KV RGB Glitch",
         "Digital glitch: RGB channel split, displaced bands and corrupted blocks.",
         {
             Standard("Intensity",  0.5f,  0.0f, 1.0f),
             Standard("RGB Split",  0.4f,  0.0f, 1.0f),
             Standard("Block Size", 0.35f, 0.0f, 1.0f),
             Standard("Speed",      1.0f,  0.0f, 4.0f),
             Option  ("Direction",  {"Horizontal", "Vertical", "Both"}, 0),
             {"Seed", FF_TYPE_INTEGER, 0.0f, 0.0f, 999.0f, {}},
             {"Freeze", FF_TYPE_BOOLEAN, 0.0f, 0.0f, 1.0f, {}},
             Standard("Blend",      1.0f,  0.0f, 1.0f),
         },
         {{0, 1, 2, 3, 7}, Bass, 0, 0.6f, Treble, 1, 0.5f},
         // diagonal jumps and splits that fold past every border
         {{"Intensity", 1.0f}, {"RGB Split", 1.0f}, {"Block Size", 0.9f}, {"Direction", 2}, {"Seed", 417}},
         {{"Speed", 2.0f}}},
        {"KelvaroFX_LiquidWarp", "KE03", "KV Liquid Warp",
         "Animated fluid distortion driven by domain-warped noise.",
         {
             Standard("Intensity",  0.35f, 0.0f,  1.0f),
             Standard("Speed",      0.5f,  0.0f,  4.0f),
             Standard("Scale",      1.0f,  0.25f, 4.0f),
             Standard("Turbulence", 0.5f,  0.0f,  1.0f),
             Standard("Direction",  90.0f, 0.0f,  360.0f),
             Standard("Flow",       0.3f,  0.0f,  2.0f),
             Standard("Blend",      1.0f,  0.0f,  1.0f),
         },
         {{0, 1, 2, 3, 4, 5, 6}, Bass, 0, 0.5f, Mid, 3, 0.4f},
         {{"Intensity", 1.0f}, {"Turbulence", 1.0f}, {"Scale", 0.3f}, {"Direction", 200.0f}, {"Flow", 2.0f}},
         {{"Speed", 2.0f}, {"Flow", 1.0f}}},
        {"KelvaroFX_ChromaticAberration", "KE02", "KV Chromatic",
         "Chromatic aberration with radial (lens) or directional colour separation.",
         {
             Standard("Intensity", 0.4f,  0.0f, 1.0f),
             Option  ("Mode",      {"Radial", "Directional"}, 0),
             Standard("Shift X",   1.0f, -1.0f, 1.0f),
             Standard("Shift Y",   0.0f, -1.0f, 1.0f),
             Standard("Radius",    0.2f,  0.0f, 1.0f),
             XPos    ("Center X",  0.5f),
             YPos    ("Center Y",  0.5f),
             Standard("Blend",     1.0f,  0.0f, 1.0f),
         },
         {{0, 2, 3, 4, 5, 6, 7}, Bass, 0, 0.6f, Treble, 3, -0.3f},
         {{"Intensity", 1.0f}, {"Mode", 1}, {"Shift X", -1.0f}, {"Shift Y", 1.0f}},  // taps fold past left and top
         {{"Modulation", 1.0f}, {"Mod 1 Source", LFO}}},  // no clock of its own: the LFO sways "Intensity"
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
        {"KelvaroFX_Kaleidoscope", "KE11", "KV Kaleidoscope",
         "Kaleidoscope with segment count, rotation, spin, zoom, centre and symmetry mode.",
         {
             {"Segments", FF_TYPE_INTEGER, 6.0f, 2.0f, 24.0f, {}},
             Standard("Rotation", 0.0f,  0.0f,  360.0f),
             Standard("Spin",     0.0f, -1.0f,  1.0f),
             Standard("Zoom",     1.0f,  0.25f, 4.0f),
             XPos    ("Center X", 0.5f),
             YPos    ("Center Y", 0.5f),
             Option  ("Symmetry", {"Mirrored", "Rotational"}, 0),
             Standard("Blend",    1.0f,  0.0f,  1.0f),
         },
         {{0, 1, 2, 3, 4, 5, 7}, Bass, 1, 0.25f, Mid, 3, 0.15f},
         // off-centre and zoomed out: samples fold back past every border
         {{"Segments", 7}, {"Rotation", 100.0f}, {"Zoom", 0.3f}, {"Center X", 0.85f}, {"Center Y", 0.2f},
          {"Symmetry", 1}},
         {{"Spin", 0.5f}}},
        {"KelvaroFX_WaveDistortion", "KE08", "KV Wave",
         "Horizontal, vertical or radial sine-wave distortion.",
         {
             Option  ("Mode",      {"Horizontal", "Vertical", "Both", "Radial"}, 0),
             Standard("Amplitude", 0.3f,  0.0f, 1.0f),
             Standard("Frequency", 6.0f,  0.5f, 40.0f),
             Standard("Speed",     1.0f, -4.0f, 4.0f),
             XPos    ("Center X",  0.5f),
             YPos    ("Center Y",  0.5f),
             Standard("Blend",     1.0f,  0.0f, 1.0f),
         },
         {{1, 2, 3, 4, 5, 6}, Bass, 0, 0.6f, Treble, 1, 0.2f},
         // rings from near a corner push samples past every border
         {{"Mode", 3}, {"Amplitude", 1.0f}, {"Frequency", 23.0f}, {"Center X", 0.95f}, {"Center Y", 0.05f}},
         {{"Speed", -2.5f}}},  // a falling phase, folded from below 0
        {"KelvaroFX_FilmGrain", "KE09", "KV Film Grain",
         "Film grain with size, monochrome/colour mode, animation speed and midtone response.",
         {
             Standard("Intensity",  0.35f, 0.0f, 1.0f),
             Standard("Size",       0.25f, 0.0f, 1.0f),
             {"Monochrome", FF_TYPE_BOOLEAN, 1.0f, 0.0f, 1.0f, {}},
             Standard("Speed",      1.0f,  0.0f, 2.0f),
             Standard("Response",   0.6f,  0.0f, 1.0f),
             Standard("Blend",      1.0f,  0.0f, 1.0f),
         },
         {{0, 1, 3, 4, 5}, Level, 0, 0.5f, Treble, 1, 0.3f},
         {{"Intensity", 1.0f}, {"Size", 1.0f}, {"Monochrome", 0.0f}, {"Speed", 2.0f}, {"Response", 0.0f}},
         {{"Speed", 2.0f}}},
        {"KelvaroFX_DigitalDisplacement", "KE06", "KV Displacement",
         "Random block displacement with adjustable block size, frequency and direction.",
         {
             Standard("Intensity",  0.4f, 0.0f, 1.0f),
             Standard("Block Size", 0.4f, 0.0f, 1.0f),
             Standard("Frequency",  0.4f, 0.0f, 1.0f),
             Standard("Speed",      1.0f, 0.0f, 4.0f),
             Option  ("Direction",  {"Horizontal", "Vertical", "Both"}, 0),
             {"Seed", FF_TYPE_INTEGER, 0.0f, 0.0f, 999.0f, {}},
             {"Freeze", FF_TYPE_BOOLEAN, 0.0f, 0.0f, 1.0f, {}},
             Standard("Blend",      1.0f, 0.0f, 1.0f),
         },
         {{0, 1, 2, 3, 7}, Bass, 0, 0.6f, Beat, 2, 0.5f},
         {{"Intensity", 1.0f}, {"Block Size", 0.8f}, {"Frequency", 1.0f}, {"Direction", 2}, {"Seed", 417}},
         {{"Speed", 4.0f}}},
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
        {"KelvaroFX_RadialZoom", "KE15", "KV Radial Zoom",
         "Radial zoom blur with focal point, direction and pulse speed.",
         {
             Standard("Amount",    0.35f, 0.0f, 1.0f),
             XPos    ("Center X",  0.5f),
             YPos    ("Center Y",  0.5f),
             Option  ("Direction", {"Zoom In", "Zoom Out"}, 0),
             Standard("Speed",     0.0f,  0.0f, 4.0f),
             Standard("Blend",     1.0f,  0.0f, 1.0f),
         },
         {{0, 1, 2, 4, 5}, Bass, 0, 0.6f, Beat, 0, 0.4f},
         {{"Amount", 1.0f}, {"Center X", 0.1f}, {"Center Y", 0.85f}, {"Direction", 1}},  // taps fold past every edge
         {{"Speed", 1.0f}}},
        {"KelvaroFX_VHS", "KE04", "KV VHS",
         "VHS tape emulation: tracking errors, scanlines, colour bleed, noise and jitter.",
         {
             Standard("Strength",    0.6f,  0.0f, 1.0f),
             Standard("Tracking",    0.35f, 0.0f, 1.0f),
             Standard("Scanlines",   0.4f,  0.0f, 1.0f),
             Standard("Color Bleed", 0.5f,  0.0f, 1.0f),
             Standard("Noise",       0.3f,  0.0f, 1.0f),
             Standard("Jitter",      0.25f, 0.0f, 1.0f),
             Standard("Speed",       1.0f,  0.0f, 4.0f),
             Standard("Blend",       1.0f,  0.0f, 1.0f),
         },
         {{0, 1, 2, 3, 4, 5, 6, 7}, Bass, 0, 0.4f, Beat, 5, 0.8f},
         // every artefact at full; bleed taps fold past the left edge
         {{"Strength", 1.0f}, {"Tracking", 1.0f}, {"Scanlines", 1.0f}, {"Color Bleed", 1.0f}, {"Noise", 1.0f},
          {"Jitter", 1.0f}, {"Speed", 4.0f}},
         {{"Speed", 1.0f}}},
        {"KelvaroFX_SpiralVortex", "KE14", "KV Spiral Vortex",
         "Spiral vortex distortion with twist, radius, rotation, spin and zoom.",
         {
             Standard("Intensity", 0.5f, -1.0f,  1.0f),
             Standard("Radius",    0.6f,  0.05f, 1.5f),
             Standard("Rotation",  0.0f,  0.0f,  360.0f),
             Standard("Speed",     0.0f, -2.0f,  2.0f),
             Standard("Zoom",      1.0f,  0.25f, 4.0f),
             XPos    ("Center X",  0.5f),
             YPos    ("Center Y",  0.5f),
             Standard("Blend",     1.0f,  0.0f,  1.0f),
         },
         {{0, 1, 2, 3, 4, 5, 6, 7}, Bass, 0, 0.4f, Mid, 4, 0.1f},
         // a shrunk core off centre: sample points fold past the picture's edges
         {{"Intensity", -1.0f}, {"Radius", 1.5f}, {"Rotation", 270.0f}, {"Zoom", 0.25f},
          {"Center X", 0.2f}, {"Center Y", 0.85f}},
         {{"Speed", 2.0f}}},
    };
    return cases;
}

// ---------------------------------------------------------------------------
// Table-driven tests of every effect library

class EffectLibrary : public kvtest::HostTest, public ::testing::WithParamInterface<EffectCase> {
protected:
    // Loads the row's library afresh for each test, after the base fixture's own set-up. The fatal
    // assertion keeps the test body from running with a null lib.
    void SetUp() override {
        kvtest::HostTest::SetUp();
        lib = kvtest::loadPlugin(GetParam().library);
        ASSERT_TRUE(lib);
    }
    // GoogleTest calls this even when SetUp failed fatally, hence the check for a null lib. The
    // library must report a successful deinitialise before the handle is dropped.
    void TearDown() override {
        if (lib) {
            EXPECT_EQ(lib->deinitialise(), FF_SUCCESS);
        }
        lib.reset();
    }
    static void expectCleanState(const Instance& inst) { kvtest::expectCleanState(inst); }
    // Negative when the effect has no parameter of that name; the blend test relies on this to
    // decide whether it applies.
    int paramIndex(const std::string& name) { return lib->paramIndex(name); }

    // Null until SetUp has loaded it. Instances are made from it and live as locals of the test
    // bodies, so they are gone before TearDown releases it.
    std::unique_ptr<Library> lib;
};

// Compares the row's id, name and description with what the library reports as an effect plugin,
// then the capabilities it claims.
TEST_P(EffectLibrary, IdentityAsTheHostSeesIt) {
    const EffectCase& c = GetParam();
    kvtest::expectIdentity(*lib, c.id, c.name, FF_EFFECT, c.description);
    kvtest::expectAbout(*lib);

    EXPECT_EQ(lib->shortName(), nullptr);
    EXPECT_EQ(lib->caps(FF_CAP_SET_TIME), 1u);
    // Minimum and maximum are both 1: an effect takes exactly one input. Extra inputs handed over
    // all the same are covered by OddRecordsDrawLikeThePlainRecord.
    EXPECT_EQ(lib->caps(FF_CAP_MINIMUM_INPUT_FRAMES), 1u);
    EXPECT_EQ(lib->caps(FF_CAP_MAXIMUM_INPUT_FRAMES), 1u);
    // 0 means the plugin does not claim support for textures whose first row is the top one.
    EXPECT_EQ(lib->caps(FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION), 0u);
}

// Walks the effect's own parameters by index and compares each with the row. The modulation
// parameters behind them are left to the next test.
TEST_P(EffectLibrary, OwnParametersAsTheHostSeesThem) {
    const EffectCase& c = GetParam();
    // Fatal, because everything after it addresses parameters by position: with one too many or
    // too few, the rest would only report follow-up errors.
    ASSERT_EQ(lib->paramCount(), c.params.size() + 15);
    for (FFUInt32 i = 0; i < c.params.size(); ++i) {
        const ParamSpec& p = c.params[i];
        SCOPED_TRACE("parameter " + std::to_string(i) + " \"" + p.name + "\"");
        EXPECT_EQ(lib->paramName(i), p.name);
        EXPECT_EQ(lib->paramType(i), p.type);
        EXPECT_EQ(lib->paramDefault(i), p.defaultValue);
        // Own parameters stand outside any group; the modulation parameters are compared with the
        // groups in kFrameworkParams.
        EXPECT_EQ(lib->paramGroup(i), "");
        const RangeStruct range = lib->paramRange(i);
        if (p.type == FF_TYPE_OPTION) {
            EXPECT_EQ(range.min, 0.0f);
            EXPECT_EQ(range.max, 1.0f);
            // A fatal assertion inside a helper only leaves the helper. This wrapper also ends the
            // test, so the loop does not go on after a broken menu.
            ASSERT_NO_FATAL_FAILURE(kvtest::expectOptions(*lib, i, p.options));
        } else {
            EXPECT_EQ(range.min, p.min);
            EXPECT_EQ(range.max, p.max);
        }
    }
}

// Checks the 15 parameters every effect carries after its own: first names, types and groups
// against the shared list, then the presets that differ by effect. With the 8 own parameters of
// RGB Glitch the block covers indices 8 to 22, its target menus are 10 and 13, and its FFT buffer
// is 22.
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
    // An effect freshly added by a user must not react to modulation, although its sources,
    // targets and depths are already preset.
    EXPECT_EQ(lib->paramDefault(n + 0), 0.0f) << "modulation must start off";

    const ModDefaults& m = c.modulation;
    // The two target menus. Each must hold exactly the effect's listed targets, in the listed
    // order, under the names of its own parameters.
    for (FFUInt32 slot : {n + 2, n + 5}) {
        ASSERT_EQ(lib->paramElementCount(slot), m.targets.size());
        for (FFUInt32 e = 0; e < m.targets.size(); ++e) {
            // at() throws on an index outside the row's parameters, so a mistyped target fails the
            // test instead of reading past the vector.
            EXPECT_EQ(lib->paramElementName(slot, e), c.params.at(m.targets[e]).name) << "target " << e;
        }
    }
    // Menu defaults come back as the index in float form, not scaled to 0..1: Bass is expected as
    // 1.0 and LFO as 7.0.
    EXPECT_EQ(lib->paramDefault(n + 1), static_cast<float>(m.mod1Source));
    EXPECT_EQ(lib->paramDefault(n + 2), static_cast<float>(m.mod1Target));
    EXPECT_EQ(lib->paramDefault(n + 3), m.mod1Depth);
    EXPECT_EQ(lib->paramDefault(n + 4), static_cast<float>(m.mod2Source));
    EXPECT_EQ(lib->paramDefault(n + 5), static_cast<float>(m.mod2Target));
    EXPECT_EQ(lib->paramDefault(n + 6), m.mod2Depth);
    // The last parameter is the buffer through which the host delivers its spectrum: 512 elements,
    // marked with FFT usage so that the host knows what to fill it with.
    EXPECT_EQ(lib->paramElementCount(n + 14), 512u);
    EXPECT_EQ(lib->paramUsage(n + 14), FF_USAGE_FFT);
}

// Blend 0 shows the input exactly, however far the other parameters are
// from their defaults.
TEST_P(EffectLibrary, BlendZeroGivesTheInputExactly) {
    const EffectCase& c = GetParam();
    // A row without "Blend" is reported as skipped rather than passed. The macro returns from the
    // test, so nothing below runs for it.
    if (paramIndex("Blend") < 0) GTEST_SKIP() << c.library << " has no \"Blend\"";
    Texture input = Texture::testCard(kWidth, kHeight, 0, kHardwareWidth, kHardwareHeight);
    ASSERT_TRUE(input.valid());
    Framebuffer out = makeFramebuffer();
    auto inst = instantiate(*lib);
    ASSERT_TRUE(inst);

    // A copy, as the table is shared by all tests and must not change.
    Settings settings = c.busy;
    settings.push_back({"Blend", 0.0f});
    // Parameters are smoothed over several frames, so only a settled frame has "Blend" fully at 0;
    // an earlier one could still hold some of the effect.
    const Bytes picture = settledFrame(*inst, settings, input.record(), out);
    EXPECT_TRUE(samePixels(picture, kvtest::contentOf(input), kWidth));
    expectCleanState(*inst);
}

// The padding of a larger hardware texture never reaches the output, and
// whatever the framebuffer held before is overwritten everywhere: renders
// that differ only in padding and prior content are identical.
TEST_P(EffectLibrary, PaddingAndPriorContentNeverShow) {
    const EffectCase& c = GetParam();
    // The defaults alone could miss a leak, as many of them barely move the sample points. The
    // busy settings push samples to the picture's edges, where padding would be picked up first.
    for (const Settings& settings : {Settings{}, c.busy}) {
        SCOPED_TRACE(settings.empty() ? "defaults" : "busy settings");
        std::vector<Bytes> pictures;
        // Each variant changes the padding colour and the framebuffer's prior colour together and
        // keeps all else equal: same card, same host times and a new instance, so no state carries
        // over from the first run.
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
            // Written out instead of calling runFrames because the framebuffer has to be poisoned
            // again before every frame. Otherwise later frames would be drawn over an earlier
            // picture, and a pixel left unwritten would show that instead of the poison.
            for (int k = 0; k < kSettleFrames; ++k) {
                inst->setTime(kSettleStep * k);
                kvtest::poison(out, poison);
                ASSERT_EQ(inst->process({&record}, out.fbo()), FF_SUCCESS);
            }
            pictures.push_back(toBytes(out.readRGBA()));
            // Looks for the poison directly, which tells unwritten pixels apart from leaked
            // padding; the comparison of the two pictures below would only say that they differ.
            EXPECT_EQ(kvtest::countPixelsEqual(pictures.back(), kvtest::colourBytes(poison)), 0) << "poison left in the output";
            expectCleanState(*inst);
        }
        EXPECT_TRUE(samePixels(pictures[0], pictures[1], kWidth));
    }
}

// Frames the effect base refuses: failure, and the framebuffer untouched.
TEST_P(EffectLibrary, UnusableFramesAreRefusedAndDrawNothing) {
    // Hands hand-made frame structures straight to the plugin. Each must return FF_FAIL and leave
    // every pixel as it was.
    Texture input = Texture::testCard(kWidth, kHeight, 0, kHardwareWidth, kHardwareHeight);
    ASSERT_TRUE(input.valid());
    Framebuffer out = makeFramebuffer();
    auto inst = instantiate(*lib);
    ASSERT_TRUE(inst);

    // Not const, since the frame structure holds pointers to non-const records. The two faulty
    // records are copies of this one with a single field set to 0, so nothing else can be the
    // reason for a refusal.
    FFGLTextureStruct good = input.record();
    FFGLTextureStruct noWidth = good;
    noWidth.Width = 0;
    FFGLTextureStruct noHeight = good;
    noHeight.Height = 0;
    FFGLTextureStruct* goodList[1] = {&good};
    FFGLTextureStruct* nullList[1] = {nullptr};
    FFGLTextureStruct* noWidthList[1] = {&noWidth};
    FFGLTextureStruct* noHeightList[1] = {&noHeight};
    // The count and the array are set independently, so the table can contradict itself on
    // purpose: a count of 0 with a usable array must be refused just like a count of 1 with no
    // array.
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
        // Poisoned anew for each case, so that something drawn in one case is not blamed on the
        // next.
        kvtest::poison(out, kPoison1);
        // The raw structure is passed without the helpers that run ordinary frames, so the target
        // and viewport are set here. A draw that should not happen then lands in out, where it is
        // counted.
        glBindFramebuffer(GL_FRAMEBUFFER, out.fbo());
        glViewport(0, 0, kWidth, kHeight);
        // A copy, because the table is const and process gets a pointer it may write through.
        ProcessOpenGLStruct frame = r.frame;
        EXPECT_EQ(inst->process(&frame), FF_FAIL);
        // Every one of the kWidth * kHeight pixels must still be poison; a single changed one
        // fails the case.
        EXPECT_EQ(kvtest::countPixelsEqual(toBytes(out.readRGBA()), poison), kWidth * kHeight) << "something was drawn";
    }
    // The loop leaves out's framebuffer bound, so it is released before the state check.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    expectCleanState(*inst);
}

// Records that must draw exactly as the plain record of the same texture:
// a hardware size of 0 or below the content is taken as the content's, and
// inputs after the first are ignored.
TEST_P(EffectLibrary, OddRecordsDrawLikeThePlainRecord) {
    // Draws one reference from the plain record and compares each odd record's settled picture
    // with it, pixel for pixel, under the busy settings.
    const EffectCase& c = GetParam();
    Texture input = Texture::testCard(kWidth, kHeight, 0);  // allocation = content
    // Another card than the input's, so an effect that sampled the second input would draw a
    // visibly different picture.
    Texture decoy = Texture::testCard(kWidth, kHeight, 1);
    ASSERT_TRUE(input.valid() && decoy.valid());
    const FFGLTextureStruct plain = input.record();
    // Copies the plain record and changes the hardware size alone; texture and content size stay
    // those of the input.
    auto withHardware = [&](FFUInt32 w, FFUInt32 h) {
        FFGLTextureStruct r = plain;
        r.HardwareWidth = w;
        r.HardwareHeight = h;
        return r;
    };
    // These records are named locals because the table below keeps only their addresses; they have
    // to live as long as it does.
    const FFGLTextureStruct zero = withHardware(0, 0);
    const FFGLTextureStruct zeroWidth = withHardware(0, kHeight);
    // Taken literally, content over hardware size would be about 2 across and 3 up, and sample
    // coordinates would run far outside the texture. The sizes of 0 above would even divide by
    // zero.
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

    // Each call uses its own framebuffer and instance, so no picture depends on the one before.
    // GoogleTest's ASSERT macros need a void function, so a failed instantiation is handled by
    // returning an empty picture.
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
    // Three runs with the animation settings: two from host time 0 and one from 1024. All must
    // agree frame by frame, which holds only if an effect counts time from its instance's first
    // frame and draws no unseeded randomness.
    const EffectCase& c = GetParam();
    constexpr int kFrames = 16;
    Texture input = Texture::testCard(kWidth, kHeight, 0, kHardwareWidth, kHardwareHeight);
    ASSERT_TRUE(input.valid());
    const FFGLTextureStruct record = input.record();
    Framebuffer out = makeFramebuffer();

    // One complete life of an instance, from creation to an explicit deinstantiate that must
    // succeed, with only the starting host time left to vary.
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
    // run gives an empty list when no instance could be made; the fatal size checks keep front(),
    // back() and the indexing below from reaching into it.
    ASSERT_EQ(first.size(), size_t(kFrames));
    ASSERT_EQ(again.size(), size_t(kFrames));
    ASSERT_EQ(later.size(), size_t(kFrames));
    // Guards the comparisons below: an effect standing still would repeat perfectly and prove
    // nothing about its clock.
    EXPECT_GT(compare(first.front(), first.back(), kWidth).maxDelta, 0) << "the animation settings animate nothing";
    for (int k = 0; k < kFrames; ++k) {
        EXPECT_TRUE(samePixels(first[k], again[k], kWidth)) << "frame " << k;
        EXPECT_TRUE(samePixels(first[k], later[k], kWidth)) << "frame " << k;
    }
}

// Runs every test above once for each row. The suffix comes from the library's name, and
// GoogleTest requires suffixes to be unique and made of letters, digits and underscores, so two
// rows cannot share a library name.
INSTANTIATE_TEST_SUITE_P(Effects, EffectLibrary, ::testing::ValuesIn(effectCases()),
                         [](const ::testing::TestParamInfo<EffectCase>& info) { return kvtest::caseName(info.param.library); });

}  // namespace
