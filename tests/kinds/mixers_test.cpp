// Every mixer library as a host sees it, loaded through plugMain: identity,
// parameters, the exact ends of the transition, refused frames, the check of
// parameter 0, reproducible frames and the GL state each call leaves. A new
// mixer joins with one entry in kMixers. Then the mixer base's uniforms and
// the prelude's helpers through a probe mixer; each mixer's own behaviour is
// tested in mixers/<name>_test.cpp.
#include "MixerTestSupport.h"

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
using namespace kvtest::mixers;

// --- the table ---

struct ParamSpec {
    const char* name;
    FFUInt32 type;
    // Compared with == against what the host reads, so the literal here must round to the same
    // float as the plug-in's own, 0.05f and not a nearby value.
    float defaultValue;
    // Checked for parameters that are not menus. For an FF_TYPE_OPTION row the test compares the
    // entries instead, so these two only document the span of option values, such as 0 to 4 for
    // five shapes.
    float min, max;
    // Menu entries in order, the position being the option's value; left empty and not read for
    // other types.
    std::vector<const char*> options;
};

// One row of the table, filled by position: a field added or moved here means changing the rows of
// kMixers in the same order.
struct MixerCase {
    const char* library;  // file name without the extension
    const char* id;
    const char* name;  // the whole 16-byte name field
    const char* shortName;
    const char* description;
    // Index i here is also the host's index i, as the framework's block of 15 parameters comes
    // after these. Entry 0 has to be "Opacity".
    std::vector<ParamSpec> params;        // own parameters, index order
    // Mod1Target and mod2Target index this list, not params. In the circle reveal target 2 is
    // "Softness", which is parameter 3.
    std::vector<const char*> modTargets;  // "Mod 1/2 Target" menu
    // Default menu positions, not parameter indices. Going by the remarks in the rows, source 0 is
    // Off, 1 Bass and 3 Treble.
    FFUInt32 mod1Source, mod1Target;
    float mod1Depth;
    FFUInt32 mod2Source, mod2Target;
    float mod2Depth;
    // Parameter sets the drawing tests run through one after another on a single instance. They
    // leave out "Opacity", which the tests drive themselves. The list must not be empty, and its
    // last entry has a second role: the reproducible-frames test uses settings.back(), so a mixer
    // with a speed should end on a set that animates.
    std::vector<Settings> settings;
};

// Each row starts its settings with an empty set, then goes to the ends of the parameter ranges
// and through the menu's less ordinary entries, where a wipe is likeliest to miss an exact 0 or 1.
// A value put here is applied by parameter name, so renaming a parameter means changing params,
// modTargets and settings together.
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
    {"KelvaroFX_ShapeWipe",
     "KM07",
     "KV Shape Wipe",
     "KV Shapes",
     "Geometric wipe: a grid of growing circles, squares, diamonds, triangles or hexagons.",
     {
         {"Opacity",   FF_TYPE_STANDARD, 0.0f,  0.0f, 1.0f,   {}},
         {"Shape",     FF_TYPE_OPTION,   0.0f,  0.0f, 4.0f,   {"Circles", "Squares", "Diamonds", "Triangles", "Hexagons"}},
         {"Density",   FF_TYPE_STANDARD, 8.0f,  1.0f, 40.0f,  {}},
         {"Direction", FF_TYPE_OPTION,   0.0f,  0.0f, 6.0f,
          {"Left to Right", "Right to Left", "Bottom to Top", "Top to Bottom", "From Center", "To Center", "Random"}},
         {"Spread",    FF_TYPE_STANDARD, 1.0f,  0.0f, 3.0f,   {}},
         {"Rotation",  FF_TYPE_STANDARD, 0.0f,  0.0f, 360.0f, {}},
         {"Softness",  FF_TYPE_STANDARD, 0.02f, 0.0f, 0.5f,   {}},
         {"Seed",      FF_TYPE_INTEGER,  1.0f,  0.0f, 999.0f, {}},
     },
     {"Rotation", "Spread", "Density", "Softness"},
     1, 0, 0.25f,  // Bass -> Rotation
     0, 0, 0.5f,   // Off -> Rotation
     {
         {},
         {{"Shape", 4}, {"Density", 40}, {"Direction", 6}, {"Spread", 3}, {"Rotation", 360}, {"Softness", 0.5f},
          {"Seed", 999}},
         {{"Shape", 3}, {"Density", 1}, {"Direction", 3}, {"Spread", 0}, {"Rotation", 90}, {"Softness", 0}},
         {{"Shape", 2}, {"Density", 1}, {"Direction", 5}, {"Spread", 3}, {"Softness", 0.5f}, {"Seed", 0}},
         {{"Shape", 1}, {"Density", 23.5f}, {"Direction", 4}, {"Spread", 0.5f}, {"Rotation", 45}},
     }},
    {"KelvaroFX_GlitchReveal",
     "KM01",
     "KV Glitch Reveal",
     "KV Glitch",
     "Glitch transition: a blocky wipe with sliding bands, flicker and RGB separation.",
     {
         {"Opacity",    FF_TYPE_STANDARD, 0.0f,  0.0f,  1.0f,   {}},
         {"Direction",  FF_TYPE_OPTION,   0.0f,  0.0f,  5.0f,
          {"Left to Right", "Right to Left", "Bottom to Top", "Top to Bottom", "From Center", "To Center"}},
         {"Block Size", FF_TYPE_STANDARD, 0.06f, 0.01f, 0.25f,  {}},
         {"RGB Split",  FF_TYPE_STANDARD, 0.5f,  0.0f,  1.0f,   {}},
         {"Intensity",  FF_TYPE_STANDARD, 0.7f,  0.0f,  1.0f,   {}},
         {"Speed",      FF_TYPE_STANDARD, 12.0f, 0.0f,  30.0f,  {}},
         {"Seed",       FF_TYPE_INTEGER,  1.0f,  0.0f,  999.0f, {}},
     },
     {"Intensity", "RGB Split", "Block Size", "Speed"},
     1, 0, 0.5f,  // Bass -> Intensity
     3, 1, 0.4f,  // Treble -> RGB Split
     {
         {},
         {{"Direction", 5}, {"Block Size", 0.01f}, {"RGB Split", 1}, {"Intensity", 1}, {"Speed", 30}, {"Seed", 999}},
         {{"Direction", 3}, {"Block Size", 0.25f}, {"RGB Split", 0}, {"Intensity", 0}, {"Speed", 0}, {"Seed", 0}},
         {{"Direction", 4}, {"RGB Split", 1}, {"Intensity", 1}, {"Speed", 0}},
         {{"Direction", 1}, {"Block Size", 0.1f}, {"RGB Split", 1}, {"Intensity", 1}, {"Speed", 30}},
     }},
    {"KelvaroFX_ZoomThrough",
     "KM06",
     "KV Zoom Through",
     "KV Zoom",
     "Zoom transition: fly through one clip into the next, with twist and zoom blur.",
     {
         {"Opacity",     FF_TYPE_STANDARD, 0.0f,  0.0f,    1.0f,   {}},
         {"Mode",        FF_TYPE_OPTION,   0.0f,  0.0f,    1.0f,   {"Zoom In", "Zoom Out"}},
         {"Zoom",        FF_TYPE_STANDARD, 3.0f,  0.0f,    8.0f,   {}},
         {"Twist",       FF_TYPE_STANDARD, 90.0f, -360.0f, 360.0f, {}},
         {"Focal X",     FF_TYPE_XPOS,     0.5f,  0.0f,    1.0f,   {}},
         {"Focal Y",     FF_TYPE_YPOS,     0.5f,  0.0f,    1.0f,   {}},
         {"Motion Blur", FF_TYPE_STANDARD, 0.5f,  0.0f,    1.0f,   {}},
         {"Crossfade",   FF_TYPE_STANDARD, 0.4f,  0.05f,   1.0f,   {}},
     },
     {"Zoom", "Twist", "Motion Blur", "Focal X", "Focal Y"},
     1, 0, 0.3f,  // Bass -> Zoom
     0, 0, 0.5f,  // Off -> Zoom
     {
         {},
         {{"Mode", 1}, {"Zoom", 8}, {"Twist", -360}, {"Focal X", 0}, {"Focal Y", 0}, {"Motion Blur", 1},
          {"Crossfade", 0.05f}},
         {{"Zoom", 8}, {"Twist", 360}, {"Focal X", 1}, {"Focal Y", 1}, {"Motion Blur", 1}, {"Crossfade", 1}},
         {{"Zoom", 0}, {"Twist", 0}, {"Motion Blur", 0}},
         {{"Mode", 1}, {"Zoom", 0.5f}, {"Twist", 360}, {"Focal X", 1}, {"Focal Y", 0}, {"Crossfade", 0.05f}},
     }},
    {"KelvaroFX_LiquidWipe",
     "KM02",
     "KV Liquid Wipe",
     "KV Liquid",
     "Fluid transition: a flowing wipe front that bends both pictures as it passes.",
     {
         {"Opacity",    FF_TYPE_STANDARD, 0.0f,  0.0f, 1.0f,  {}},
         {"Direction",  FF_TYPE_OPTION,   0.0f,  0.0f, 5.0f,
          {"Left to Right", "Right to Left", "Bottom to Top", "Top to Bottom", "From Center", "To Center"}},
         {"Distortion", FF_TYPE_STANDARD, 0.5f,  0.0f, 1.0f,  {}},
         {"Scale",      FF_TYPE_STANDARD, 3.0f,  0.5f, 10.0f, {}},
         {"Softness",   FF_TYPE_STANDARD, 0.05f, 0.0f, 0.5f,  {}},
         {"Speed",      FF_TYPE_STANDARD, 0.3f,  0.0f, 2.0f,  {}},
     },
     {"Distortion", "Scale", "Softness", "Speed"},
     1, 0, 0.5f,  // Bass -> Distortion
     0, 0, 0.5f,  // Off -> Distortion
     {
         {},
         {{"Direction", 3}, {"Distortion", 0}, {"Softness", 0}},
         {{"Direction", 4}, {"Distortion", 1}, {"Scale", 0.5f}, {"Softness", 0}, {"Speed", 0}},
         {{"Direction", 2}, {"Distortion", 1}, {"Scale", 10}, {"Softness", 0.5f}, {"Speed", 2}},
         {{"Direction", 5}, {"Distortion", 1}, {"Scale", 10}, {"Softness", 0}, {"Speed", 2}},
     }},
    {"KelvaroFX_PixelDissolve",
     "KM03",
     "KV Dissolve",
     "KV Dissolve",
     "Pixel dissolve: the next clip appears cell by cell, randomly or along a direction.",
     {
         {"Opacity",    FF_TYPE_STANDARD, 0.0f,  0.0f,   1.0f,   {}},
         {"Pixel Size", FF_TYPE_STANDARD, 0.03f, 0.002f, 0.2f,   {}},
         {"Order",      FF_TYPE_OPTION,   0.0f,  0.0f,   6.0f,
          {"Random", "Left to Right", "Right to Left", "Bottom to Top", "Top to Bottom", "From Center", "To Center"}},
         {"Softness",   FF_TYPE_STANDARD, 0.2f,  0.0f,   1.0f,   {}},
         {"Pixelate",   FF_TYPE_STANDARD, 0.5f,  0.0f,   1.0f,   {}},
         {"Seed",       FF_TYPE_INTEGER,  1.0f,  0.0f,   999.0f, {}},
     },
     {"Pixelate", "Pixel Size", "Softness"},
     1, 0, 0.5f,  // Bass -> Pixelate
     0, 0, 0.5f,  // Off -> Pixelate
     {
         {},
         {{"Order", 1}, {"Pixel Size", 0.002f}, {"Softness", 0}, {"Pixelate", 1}, {"Seed", 0}},
         {{"Order", 4}, {"Pixel Size", 0.2f}, {"Softness", 1}, {"Pixelate", 0}},
         {{"Order", 5}, {"Pixel Size", 0.2f}, {"Softness", 0}, {"Pixelate", 1}, {"Seed", 999}},
         {{"Order", 6}, {"Pixel Size", 0.002f}, {"Softness", 1}, {"Pixelate", 1}, {"Seed", 500}},
     }},
    {"KelvaroFX_RGBWipe",
     "KM05",
     "KV RGB Wipe",
     "KV RGB Wipe",
     "RGB wipe: red, green and blue sweep across one after another.",
     {
         {"Opacity",   FF_TYPE_STANDARD, 0.0f,  0.0f, 1.0f, {}},
         {"Direction", FF_TYPE_OPTION,   0.0f,  0.0f, 3.0f,
          {"Left to Right", "Right to Left", "Bottom to Top", "Top to Bottom"}},
         {"Intensity", FF_TYPE_STANDARD, 0.5f,  0.0f, 1.0f, {}},
         {"Softness",  FF_TYPE_STANDARD, 0.08f, 0.0f, 0.5f, {}},
     },
     {"Intensity", "Softness"},
     1, 0, 0.5f,  // Bass -> Intensity
     0, 0, 0.5f,  // Off -> Intensity
     {
         {},
         {{"Direction", 1}, {"Intensity", 1}, {"Softness", 0}},
         {{"Direction", 2}, {"Intensity", 0}, {"Softness", 0.5f}},
         {{"Direction", 3}, {"Intensity", 1}, {"Softness", 0.5f}},
     }},
};

// gtest names a failing case by its library instead of dumping its bytes.
void PrintTo(const MixerCase& c, std::ostream* os) { *os << c.library; }

// The library of the row, loaded for every test.
class MixerKind : public MixerEnv, public ::testing::WithParamInterface<MixerCase> {
protected:
    // The base runs first because the tests draw with its pictures and output framebuffer. A
    // failed ASSERT in SetUp makes gtest skip the test body, which is why the bodies use lib
    // without a null check.
    void SetUp() override {
        MixerEnv::SetUp();
        lib = kvtest::loadPlugin(GetParam().library);
        ASSERT_NE(lib, nullptr);
    }

    // Has to outlive the instances made from it. The tests hold those as locals, so they are gone
    // before the fixture and this member are destroyed.
    std::unique_ptr<Library> lib;
};

// Gtest wants a distinct name per row, so two rows must not share a library.
std::string caseName(const ::testing::TestParamInfo<MixerCase>& info) { return kvtest::caseName(info.param.library); }

// --- identity and parameters ---

TEST_P(MixerKind, IdentityAsTheHostSeesIt) {
    const MixerCase& c = GetParam();

    kvtest::expectIdentity(*lib, c.id, c.name, FF_MIXER, c.description);

    EXPECT_EQ(lib->caps(FF_CAP_SET_TIME), FF_TRUE);
    // Minimum and maximum are both 2: the host is told to supply exactly two inputs, and the
    // refusal test below covers a host that does not.
    EXPECT_EQ(lib->caps(FF_CAP_MINIMUM_INPUT_FRAMES), 2u);
    EXPECT_EQ(lib->caps(FF_CAP_MAXIMUM_INPUT_FRAMES), 2u);
    // False means rows run from the bottom up, which agrees with the probe tests, where y grows
    // upwards.
    EXPECT_EQ(lib->caps(FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION), FF_FALSE);
    ASSERT_NE(lib->shortName(), nullptr);
    EXPECT_STREQ(lib->shortName(), c.shortName);
}

TEST_P(MixerKind, ParametersAsTheHostSeesThem) {
    const MixerCase& c = GetParam();
    const FFUInt32 n = static_cast<FFUInt32>(c.params.size());
    // The total is the mixer's own parameters plus the framework's 15. The circle reveal has 5 of
    // its own, so it reports 20 and the framework block sits at 5 to 19. A wrong count ends the
    // test here, since the indices below are worked out from n.
    ASSERT_EQ(lib->paramCount(), n + 15);

    for (FFUInt32 i = 0; i < n; ++i) {
        const ParamSpec& p = c.params[i];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(lib->paramName(i), p.name);
        EXPECT_EQ(lib->paramType(i), p.type);
        EXPECT_EQ(lib->paramDefault(i), p.defaultValue);
        // The mixer's own parameters sit outside any group; the framework's are compared with the
        // group named in their table.
        EXPECT_EQ(lib->paramGroup(i), "");
        if (p.type == FF_TYPE_OPTION) {
            // A fatal failure inside a helper only leaves the helper. The wrapper passes it on and
            // stops this test as well.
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

    // Walks the shared block at its offset: framework parameter k is host parameter n + k for each
    // mixer, whatever n is.
    for (FFUInt32 k = 0; k < 15; ++k) {
        SCOPED_TRACE(kFrameworkParams[k].name);
        EXPECT_EQ(lib->paramName(n + k), kFrameworkParams[k].name);
        EXPECT_EQ(lib->paramType(n + k), kFrameworkParams[k].type);
        EXPECT_EQ(lib->paramGroup(n + k), kFrameworkParams[k].group);
    }
    // The block's last entry is the spectrum input: 512 elements, marked as FFT so that the host
    // knows what to fill it with.
    EXPECT_EQ(lib->paramElementCount(n + 14), 512u);
    EXPECT_EQ(lib->paramUsage(n + 14), FF_USAGE_FFT);

    // The plug-in's own share of the block: target menus and default slots.
    for (FFUInt32 menu : {n + 2, n + 5}) {
        // Both slots offer the same menu. The size is asserted first so that the loop does not ask
        // for names beyond the menu's end.
        ASSERT_EQ(lib->paramElementCount(menu), c.modTargets.size());
        for (FFUInt32 e = 0; e < c.modTargets.size(); ++e) {
            EXPECT_EQ(lib->paramElementName(menu, e), c.modTargets[e]);
        }
    }
    // Modulation never moves the transition itself.
    for (const char* t : c.modTargets) EXPECT_STRNE(t, "Opacity");
    // Offsets from n: 0 is the overall amount, 1 to 3 are source, target and depth of the first
    // slot, 4 to 6 those of the second. For the glitch reveal n is 7, so the second slot starts at
    // 11 with source 3 (Treble), target 1 (RGB Split) and depth 0.4.
    EXPECT_EQ(lib->paramDefault(n), 0.0f) << "modulation is off until the host raises it";
    EXPECT_EQ(lib->paramDefault(n + 1), static_cast<float>(c.mod1Source));
    EXPECT_EQ(lib->paramDefault(n + 2), static_cast<float>(c.mod1Target));
    EXPECT_EQ(lib->paramDefault(n + 3), c.mod1Depth);
    EXPECT_EQ(lib->paramDefault(n + 4), static_cast<float>(c.mod2Source));
    EXPECT_EQ(lib->paramDefault(n + 5), static_cast<float>(c.mod2Target));
    EXPECT_EQ(lib->paramDefault(n + 6), c.mod2Depth);
}

// --- the ends of the transition ---

TEST_P(MixerKind, EndsShowExactlyOneInput) {
    const MixerCase& c = GetParam();
    auto inst = instantiate(*lib);
    ASSERT_NE(inst, nullptr);

    // A NaN slips through a clamp built from plain comparisons, since each of them is false. The
    // table below expects it to be stored as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // (value sent, value the host reads back, input expected)
    const struct {
        float sent, stored;
        bool showsB;
    } ends[] = {{0.0f, 0.0f, false}, {1.0f, 1.0f, true}, {1.5f, 1.0f, true}, {nan, 0.0f, false},
                {-0.5f, 0.0f, false}};

    // One instance serves all settings and ends, so a value kept over from an earlier frame would
    // show up as a wrong picture. NaN is sent straight after 1.5, for example: input A must come
    // back, so ignoring the NaN and staying at 1 fails.
    for (const Settings& s : c.settings) {
        SCOPED_TRACE(describe(s));
        apply(*inst, s);
        for (const auto& e : ends) {
            SCOPED_TRACE("Opacity sent " + std::to_string(e.sent));
            // Sending an out-of-range value still counts as success; the correction is visible
            // only in what getParam returns and in the picture.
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
        // The target is made anew for each size, as the shared output has the pictures' size only.
        // The instance is created for that same size.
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
                // Repainted before each frame; otherwise pixels drawn by the previous frame would
                // hide those this one misses.
                kvtest::poison(target, kPoison);
                EXPECT_EQ(inst->process({&recordA, &recordB}, target.fbo()), FF_SUCCESS);
                const Bytes px = toBytes(target.readRGBA());
                // Two colour channels act as markers: green above rounding level means padding was
                // sampled, blue above 128 means the poison is still there. This holds while the
                // test pictures carry no green and keep blue at 127 or less, so changing the
                // pictures or kPoison means checking these limits too.
                size_t sentinel = 0, poisoned = 0;
                // Steps through RGBA pixels, four bytes each; every comparison adds 0 or 1 to its
                // count.
                for (size_t i = 0; i < px.size(); i += 4) {
                    sentinel += px[i + 1] > 1;    // llvmpipe: 1 LSB from filtering and rounding
                    poisoned += px[i + 2] > 128;  // likewise, above the inputs' 127
                }
                EXPECT_EQ(sentinel, 0u) << "padding of an input reached the output";
                EXPECT_EQ(poisoned, 0u) << "pixels left undrawn";
            }
        }
        expectCleanState(*inst);
        // Destroyed here and not at the end of the scope, so that the bind below comes after
        // anything the instance does while it is torn down.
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

    // Made without padding, so the picture really fills the texture. Taking the picture's size as
    // the hardware size is then correct, and the whole picture must appear; with the padded inputs
    // the same fallback would bring padding into view.
    const Texture tightA = kvtest::paddedInput(pixelsA, kW, kH, 0, 0, kSentinel);
    const Texture tightB = kvtest::paddedInput(pixelsB, kW, kH, 0, 0, kSentinel);
    ASSERT_TRUE(tightA.valid() && tightB.valid());

    const struct {
        FFUInt32 hardwareWidth, hardwareHeight;
    } reported[] = {{0, 0}, {0, kH}, {kW, 0}, {kW / 2, kH / 3}};
    // The mixed pairs {0, kH} and {kW, 0} check that width and height fall back independently of
    // each other.
    for (const auto& r : reported) {
        SCOPED_TRACE("hardware size reported as " + std::to_string(r.hardwareWidth) + "x" +
                     std::to_string(r.hardwareHeight));
        // These are copies of the records. Only what the host claims is changed; the GL textures
        // keep their true size.
        FFGLTextureStruct a = tightA.record(), b = tightB.record();
        a.HardwareWidth = b.HardwareWidth = r.hardwareWidth;
        a.HardwareHeight = b.HardwareHeight = r.hardwareHeight;
        // The two ends show one input each, so both inputs are checked for the fallback against an
        // exact picture.
        for (float p : {0.0f, 1.0f}) {
            SCOPED_TRACE("Opacity " + std::to_string(p));
            inst->setParam(0u, p);
            expectShows(*inst, {&a, &b}, p == 0.0f ? pixelsA : pixelsB);
        }
    }

    {
        SCOPED_TRACE("input A reported empty");
        // Only the content size becomes 0, the hardware size stays. At Opacity 1 the result is
        // known exactly: B in full, undisturbed by the empty A.
        FFGLTextureStruct a = recordA;
        a.Width = a.Height = 0;
        inst->setParam(0u, 1.0f);
        expectShows(*inst, {&a, &recordB}, pixelsB);
    }
    expectCleanState(*inst);
}

// Inputs are premultiplied and half transparent in places; whatever a mixer
// does between the ends, no channel of its output may exceed the alpha.
TEST_P(MixerKind, MidTransitionOutputStaysPremultiplied) {
    const MixerCase& c = GetParam();
    auto inst = instantiate(*lib);
    ASSERT_NE(inst, nullptr);
    for (const Settings& s : c.settings) {
        apply(*inst, s);
        // The ends are left out, as EndsShowExactlyOneInput already compares them exactly.
        for (float p : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
            SCOPED_TRACE(describe(s) + " Opacity " + std::to_string(p));
            inst->setParam(0u, p);
            // Moves the host clock along with the transition, so animated mixers are sampled in
            // different phases. The clock falls back from 0.9 to 0.1 when the next settings begin.
            inst->setTime(p);
            const Bytes px = draw(*inst);
            size_t bad = 0;
            // Premultiplied colour cannot exceed its alpha: with alpha 128 a channel may reach
            // 128, and 129 is allowed for rounding, while 130 counts as bad. The addition is done
            // in int, so alpha 255 plus 1 does not wrap to 0.
            for (size_t i = 0; i < px.size(); i += 4) {
                // llvmpipe: colour and alpha round to 8 bits separately, 1 LSB
                bad += std::max({px[i], px[i + 1], px[i + 2]}) > px[i + 3] + 1;
            }
            EXPECT_EQ(bad, 0u) << "pixels with a channel above their alpha";
        }
    }
    expectCleanState(*inst);
}

// --- refused frames ---

TEST_P(MixerKind, FramesWithoutTwoInputsAreRefusedAndDrawNothing) {
    auto inst = instantiate(*lib);
    ASSERT_NE(inst, nullptr);
    // Half-way both inputs are needed, so no single picture would be a reasonable answer to a
    // missing one.
    inst->setParam(0u, 0.5f);

    // Read back once as the reference, through the same poison and readback as the frames below,
    // so the comparison can be exact. A refused frame has to leave the framebuffer just like this.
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
        // Preset to the opposite of what is expected, so a result that is never written fails the
        // check.
        FFUInt32 result = FF_SUCCESS;
        const Bytes px = draw(*inst, k.inputs, &result);
        EXPECT_EQ(result, FF_FAIL);
        EXPECT_TRUE(samePixels(px, poisonBytes, kW));
    }

    // A count of two with no array at all.
    {
        SCOPED_TRACE("null input array");
        // The draw helper takes a vector and so always has an array to pass. This case fills the
        // host's struct by hand and therefore does the preparation itself: poison, bind the
        // output, set the viewport.
        poison();
        // Captured before the bind and viewport below, and put back after the call, so that this
        // hand-made frame does not alter the state the later checks start from.
        const kvhost::HostState before = kvhost::captureHostState();
        glBindFramebuffer(GL_FRAMEBUFFER, output.fbo());
        glViewport(0, 0, kW, kH);
        // The count promises two inputs while the pointer is null. The plug-in has to test the
        // pointer itself, not just the count.
        ProcessOpenGLStruct frame{2, nullptr, output.fbo()};
        EXPECT_EQ(inst->process(&frame), FF_FAIL);
        kvhost::resetGLState(before);
        EXPECT_TRUE(samePixels(toBytes(output.readRGBA()), poisonBytes, kW));
    }

    // Inputs beyond the second are never read.
    {
        SCOPED_TRACE("three inputs");
        // At the B end the expected picture is exact. The third entry is null, so treating it as a
        // required input would refuse the frame.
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
        // One vector entry per frame. It is returned empty if no instance could be made.
        std::vector<Bytes> frames;
        auto inst = instantiate(*lib);
        // Not an ASSERT: gtest's fatal macros return without a value and do not compile in a
        // lambda that returns one. Hence the separate check and early return.
        EXPECT_NE(inst, nullptr);
        if (!inst) return frames;
        // The last settings of the row, chosen there so that mixers with a speed really move
        // between these frames.
        apply(*inst, c.settings.back());
        inst->setParam(0u, 0.4f);
        // Uneven steps of 20, 30 and 40 ms, so an animation that advances by a fixed amount per
        // frame could not pass for one that follows the clock.
        for (double t : {0.0, 0.02, 0.05, 0.09}) {
            inst->setTime(start + t);
            frames.push_back(draw(*inst));
        }
        expectCleanState(*inst);
        return frames;
    };
    // The two starts lie far apart on purpose. Near 1000 a float resolves only about 0.00006 s, so
    // cutting the host time to float before subtracting the start would give slightly different
    // deltas, and the frames are compared pixel for pixel.
    const std::vector<Bytes> first = run(5.0);
    const std::vector<Bytes> second = run(1000.0);
    // If just one run failed to make an instance, its list is empty; stopping here keeps the loop
    // from indexing past it.
    ASSERT_EQ(first.size(), second.size());
    for (size_t f = 0; f < first.size(); ++f) {
        EXPECT_TRUE(samePixels(second[f], first[f], kW)) << "frame " << f;
    }
}

// Runs every TEST_P above once for each row, which is why a new mixer needs no test code of its
// own here.
INSTANTIATE_TEST_SUITE_P(Mixers, MixerKind, ::testing::ValuesIn(kMixers), caseName);

// --- the check of parameter 0 ---

const char* const kTransitionReason =
    "[Kelvaro FX] error: KV Bad Mixer: mixers must declare MixerPluginBase::TransitionParam() as parameter 0";

// Uses MixerEnv directly, since the libraries are small test plug-ins and not rows of kMixers.
// Each is one variation of parameter 0, and the test pins down which variations are tolerated as
// well as which are refused.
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
        // The library itself must load even in the refused cases: the check happens when an
        // instance is created, and that is where it has to fail.
        ASSERT_NE(lib, nullptr);
        auto inst = instantiate(*lib);
        // The whole log is compared, not searched. An accepted variant must say nothing, a refused
        // one exactly one line, so lines left over from an earlier case would fail this too.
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
    // Both odd, so the pixel (32, 20) has its centre exactly in the middle: 32.5 / 65 = 20.5 / 41
    // = 0.5. The sides differ so that a distance computed without the aspect ratio gives visibly
    // wrong values.
    static constexpr int kPW = 65, kPH = 41;  // aspect ~1.59

    void SetUp() override {
        MixerEnv::SetUp();
        // A float format stores values unclamped. The tests read back -1 from wipe vectors and
        // picture sizes such as 1280, which an 8-bit target would cut to 0 and 1.
        target = kvtest::makeFramebuffer(kPW, kPH, GL_RGBA32F);
        ASSERT_TRUE(target.valid());
        open(kvtest::loadTestPlugin("kv_test_mixer_probe"), kPW, kPH);
    }

    // Draws one frame with the chosen helper and returns it as four floats per pixel. Function 0
    // gives the bell, 1 the reveal order, 2 the wipe vector, 3 the sweep, 4 and 5 the uniforms of
    // inputs A and B. Parameters set earlier stay in force, so a test sets what its helper depends
    // on before calling.
    std::vector<float> probe(float function, const FFGLTextureStruct& a, const FFGLTextureStruct& b) {
        inst->setParam("Function", function);
        EXPECT_EQ(inst->process({&a, &b}, target.fbo()), FF_SUCCESS);
        return target.readRGBA();
    }
    std::vector<float> probe(float function) { return probe(function, recordA, recordB); }

    // The pixel's first of four floats, rows counted from the bottom: (32, 20) is at (20 * 65 +
    // 32) * 4 = 5328. The pointer goes into px, so px must still exist when it is read; a
    // temporary lasts only to the end of the full expression.
    static const float* at(const std::vector<float>& px, int x, int y) { return &px[(size_t(y) * kPW + x) * 4]; }

    Framebuffer target;
};

TEST_F(MixerPrelude, InputUniformsAreContentFractionsAndContentSizes) {
    const struct {
        // Content size, then the hardware size reported for it. The expected fractions are their
        // quotients, 1280 / 2048 = 0.625 and 720 / 1024 = 0.703125, which a float holds exactly,
        // so the checks need no tolerance.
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
        // Only the record claims these sizes; the texture behind it stays as it was. That is
        // enough, since the probe returns uniforms here and not picture content.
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
            // Red and green carry the content fraction, blue and alpha the content size in pixels.
            // The size is the reported one even when the hardware size is missing.
            EXPECT_EQ(v[0], k.maxU) << "input " << (function == 4 ? "A" : "B");
            EXPECT_EQ(v[1], k.maxV);
            EXPECT_EQ(v[2], float(k.w));
            EXPECT_EQ(v[3], float(k.h));
        }
    }
}

TEST_F(MixerPrelude, BellAndSweepAreExactAtBothEnds) {
    // The values fit 4p(1 - p): 0.25 gives 4 * 0.25 * 0.75 = 0.75. The zeros must be exact,
    // because an effect scaled by the bell has to vanish completely at both ends.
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
                // Each pixel holds four sweeps: red just inside -margin, green at 0.5, blue just
                // inside 1 + margin, alpha at the pixel's own centre. The first three are the same
                // across the row, the fourth is why x runs over all of it.
                const auto px = probe(3);
                size_t bad = 0;
                for (int x = 0; x < kPW; ++x) {
                    // At the ends the mask equals the progress itself, 0 for all A and 1 for all
                    // B, whatever the position, so progress serves as the expected value.
                    for (int c = 0; c < 4; ++c) bad += at(px, x, 0)[c] != progress;
                }
                EXPECT_EQ(bad, 0u) << "progress " << progress;
            }
        }
    }
    // Half-way a narrow front stands at 0.5: B behind it, A ahead.
    inst->setParam("Softness", 0.05f);
    // The loops above leave softness 0.5, margin 0.2 and progress 1 behind, so all three are set
    // again for this case.
    inst->setParam("Margin", 0.0f);
    inst->setParam(0u, 0.5f);
    const auto px = probe(3);
    EXPECT_EQ(at(px, 0, 0)[0], 1.0f);
    EXPECT_NEAR(at(px, 0, 0)[1], 0.5f, 1e-6f);  // float rounding of the front's position
    EXPECT_EQ(at(px, 0, 0)[2], 0.0f);
}

TEST_F(MixerPrelude, RevealOrdersAndWipeVectors) {
    const double aspect = double(kPW) / kPH;
    // Distance from the centre to a corner in units of the picture's height, here about 0.937.
    // Dividing by it makes the radial order run from 0 in the centre to 1 in the corners.
    const double reach = std::hypot(aspect, 1.0) * 0.5;
    // Goes past the defined orders 0 to 5 on both sides, to fix what an unknown value does.
    for (int order = -1; order <= 7; ++order) {
        SCOPED_TRACE("order " + std::to_string(order));
        inst->setParam("Order", float(order));
        const auto px = probe(1);
        size_t bad = 0;
        for (int y = 0; y < kPH; ++y) {
            for (int x = 0; x < kPW; ++x) {
                const double u = (x + 0.5) / kPW, v = (y + 0.5) / kPH;  // y grows upwards
                const double d = std::min(std::hypot((u - 0.5) * aspect, v - 0.5) / reach, 1.0);
                // Left, right, bottom, top, outwards, and inwards for everything else. The last
                // branch therefore also expects -1, 6 and 7 to behave like 5.
                const double expected = order == 0 ? u : order == 1 ? 1 - u : order == 2 ? v : order == 3 ? 1 - v
                                        : order == 4 ? d : 1 - d;
                // float arithmetic in the shader
                bad += std::abs(at(px, x, y)[0] - expected) > 1e-5;
            }
        }
        EXPECT_EQ(bad, 0u);
    }

    const struct {
        // Only 0 to 3 have a direction of their own. The radial 4 and 5 and the unknown -1 fall
        // back to (1, 0), so a caller gets a unit vector and not zero.
        int direction;
        float x, y;
    } wipes[] = {{0, 1, 0}, {1, -1, 0}, {2, 0, 1}, {3, 0, -1}, {4, 1, 0}, {5, 1, 0}, {-1, 1, 0}};
    for (const auto& w : wipes) {
        // The probe has no separate direction parameter; "Order" feeds kvWipeVector as well when
        // function 2 is selected.
        inst->setParam("Order", float(w.direction));
        const auto px = probe(2);
        EXPECT_EQ(at(px, 0, 0)[0], w.x) << "kvWipeVector(" << w.direction << ")";
        EXPECT_EQ(at(px, 0, 0)[1], w.y) << "kvWipeVector(" << w.direction << ")";
    }
}

}  // namespace
