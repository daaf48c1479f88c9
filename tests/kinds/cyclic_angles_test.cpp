// The 0..360 angles are cyclic (makeCyclic): modulation carries them past
// 360 and round to the start, where other parameters stop at their end.
// The host cannot see the flag, so every cyclic angle of the suite, and one
// angle that is not cyclic, is driven past its end here and its picture
// compared with the picture at the value it must land on.
#include "EffectTestSupport.h"
#include "HostTestSupport.h"
#include "MixerTestSupport.h"
#include "PixelCompare.h"
#include "host/Host.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using kvtest::Bytes;
using kvtest::samePixels;

// The effects' picture size; the sources and mixers draw at it too.
constexpr int kW = kvtest::effects::kWidth, kH = kvtest::effects::kHeight;
// 24 frames of a sixteenth of a second: smoothing of 0.05 s lands exactly
// on its target within ten, and anything that travels has travelled.
constexpr int kFrames = 24;
constexpr double kStep = 0.0625;
// No premultiplied output has green above alpha.
constexpr std::array<float, 4> kPoison = {0.0f, 1.0f, 0.0f, 0.2f};

enum class Kind { Effect, Source, Mixer };

using Settings = std::vector<std::pair<const char*, float>>;

struct Row {
    const char* library;
    Kind kind;
    const char* param;
    int target;         // the parameter's entry in "Mod 1 Target"
    float base;         // the value the host sets
    float depth;        // of slot 1; the offset is depth x the parameter's range
    float lands;        // base + offset, wrapped when cyclic, clamped when not
    float otherwise;    // where the other behaviour would land
    Settings settings;  // under which the angle shows in the picture
};

// The offset is 0.25 x 360 = 90 degrees on a 0..360 angle: 300 + 90 wraps
// to 30 and would stop at 360 (the same as 0).
const Row kRows[] = {
    // The drift's heading: it shows once the flow has carried the noise.
    {"KelvaroFX_LiquidWarp", Kind::Effect, "Direction", 4, 300, 0.25f, 30, 360,
     {{"Intensity", 1.0f}, {"Flow", 2.0f}}},
    {"KelvaroFX_Kaleidoscope", Kind::Effect, "Rotation", 1, 300, 0.25f, 30, 360, {}},
    {"KelvaroFX_SpiralVortex", Kind::Effect, "Rotation", 2, 300, 0.25f, 30, 360, {}},
    // Only "Drift" moves along "Direction", and only after some travel.
    {"KelvaroFX_ParticleField", Kind::Source, "Direction", 2, 300, 0.25f, 30, 360,
     {{"Motion", 0.0f}, {"Speed", 4.0f}}},
    // Triangles, still: a turn of 30 degrees is not one of their symmetries.
    {"KelvaroFX_Geometric", Kind::Source, "Rotation", 3, 300, 0.25f, 30, 360,
     {{"Shape", 2.0f}, {"Animation", 0.0f}}},
    {"KelvaroFX_NeonTunnel", Kind::Source, "Rotation", 1, 300, 0.25f, 30, 360, {{"Geometry", 1.0f}}},
    // Triangles, all at one stage: 350 + 90 wraps to 80.
    {"KelvaroFX_ShapeWipe", Kind::Mixer, "Rotation", 0, 350, 0.25f, 80, 360,
     {{"Shape", 3.0f}, {"Density", 4.0f}, {"Spread", 0.0f}, {"Softness", 0.05f}, {"Opacity", 0.4f}}},
    // Not cyclic: -360..360, so 0.25 x 720 = 180 takes 300 to a full turn
    // and no further; wrapped it would be -240.
    {"KelvaroFX_ZoomThrough", Kind::Mixer, "Twist", 1, 300, 0.25f, 360, -240,
     {{"Zoom", 2.0f}, {"Motion Blur", 0.0f}, {"Crossfade", 0.05f}, {"Opacity", 0.3f}}},
};

// Slot 1 from a square LFO, which starts at 1 and at its slowest rate
// holds 1 for 50 s, on the row's parameter with the full amount; slot 2
// off, as some plug-ins preset it to the tempo pulse, which needs no audio.
Settings modulation(const Row& row) {
    return {{"Mod 2 Source", 0.0f},
            {"Mod 1 Source", 7.0f},  // LFO
            {"Mod 1 Target", float(row.target)},
            {"Mod 1 Depth", row.depth},
            {"LFO Shape", 3.0f},  // Square
            {"LFO Rate", 0.01f},
            {"Modulation", 1.0f}};
}

class CyclicAngles : public kvtest::HostTest {
protected:
    void SetUp() override {
        kvtest::HostTest::SetUp();
        // Pictures with no rotational symmetry, in padded textures.
        effectInput = kvtest::paddedInput(kvtest::effects::rampPicture(), kW, kH, kvtest::effects::kHardwareWidth,
                                          kvtest::effects::kHardwareHeight);
        inputA = kvtest::paddedInput(kvtest::mixers::smoothPicture(kW, kH, 0), kW, kH, kW + 24, kH + 8);
        inputB = kvtest::paddedInput(kvtest::mixers::smoothPicture(kW, kH, 1), kW, kH);
        ASSERT_TRUE(effectInput.valid() && inputA.valid() && inputB.valid());
        recordEffect = effectInput.record();
        recordA = inputA.record();
        recordB = inputB.record();
        output = kvtest::makeFramebuffer(kW, kH);
        ASSERT_TRUE(output.valid());
        // As a host calls with its own framebuffer bound (see MixerEnv).
        glBindFramebuffer(GL_FRAMEBUFFER, output.fbo());
    }

    std::vector<const FFGLTextureStruct*> inputs(Kind kind) const {
        switch (kind) {
        case Kind::Effect: return {&recordEffect};
        case Kind::Mixer: return {&recordA, &recordB};
        default: return {};
        }
    }

    static void apply(kvhost::Instance& inst, const Settings& settings) {
        for (const auto& [name, value] : settings) EXPECT_EQ(inst.setParam(name, value), FF_SUCCESS) << name;
    }

    // The last of the frames of a fresh instance with the row's settings
    // and the parameter at value, modulated or not.
    Bytes picture(kvhost::Library& lib, const Row& row, float value, bool modulated) {
        auto inst = kvtest::instantiate(lib, kW, kH);
        if (!inst) return {};
        apply(*inst, row.settings);
        apply(*inst, {{row.param, value}});
        if (modulated) apply(*inst, modulation(row));
        for (int k = 0; k < kFrames; ++k) {
            inst->setTime(kStep * k);
            kvtest::poison(output, kPoison);
            EXPECT_EQ(inst->process(inputs(row.kind), output.fbo()), FF_SUCCESS) << "frame " << k;
        }
        kvtest::expectCleanState(*inst);
        inst.reset();
        glBindFramebuffer(GL_FRAMEBUFFER, output.fbo());  // see MixerEnv
        return kvtest::toBytes(output.readRGBA());
    }

    kvhost::Texture effectInput, inputA, inputB;
    FFGLTextureStruct recordEffect{}, recordA{}, recordB{};
    kvhost::Framebuffer output;
};

TEST_F(CyclicAngles, ModulationWrapsCyclicAnglesAndClampsTheRest) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.library) + " \"" + row.param + "\"");
        auto lib = kvtest::loadPlugin(row.library);
        ASSERT_NE(lib, nullptr);
        const int targetMenu = lib->paramIndex("Mod 1 Target");
        ASSERT_GE(targetMenu, 0);
        ASSERT_EQ(lib->paramElementName(FFUInt32(targetMenu), FFUInt32(row.target)), row.param);

        const Bytes expected = picture(*lib, row, row.lands, false);
        if (samePixels(picture(*lib, row, row.otherwise, false), expected, kW)) {
            ADD_FAILURE() << "the case cannot tell " << row.lands << " from " << row.otherwise;
        } else {
            EXPECT_TRUE(samePixels(picture(*lib, row, row.base, true), expected, kW))
                << row.base << " modulated by " << row.depth << " of its range should show " << row.lands;
        }
        lib->deinitialise();
    }
}

}  // namespace
