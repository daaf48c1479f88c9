/*
 * Clocks a glitch shader in whole steps instead of smooth time. update() runs a step counter at a
 * rate set by Speed, unless Freeze is on, and setUniforms() uploads the counter rounded down
 * beside the seed and the look parameters. Frames that fall within one step therefore send the
 * same uStep. initResources() restarts the counter at 0.
 */
#include "effects/rgb_glitch/RGBGlitchEffect.h"

#include "framework/Registration.h"

#include <cmath>

namespace kelvaro {

extern const char* const rgbGlitchBody;

namespace {

// Names such as Blend and Speed recur in the Param enums of other effects, so the unnamed
// namespace is needed to keep this enum local to its translation unit.
enum Param : uint32_t { Intensity, Split, BlockSize, Speed, Direction, Seed, Freeze, Blend };

std::vector<std::string> directionNames() { return {"Horizontal", "Vertical", "Both"}; }

}  // namespace

RGBGlitchEffect::RGBGlitchEffect(const PluginMetadata* metadata_) : EffectPluginBase(metadata_) {
    std::vector<ParamDesc> descs;
    descs.push_back(FloatParam (Intensity, "Intensity",  0.5f,  0.0f, 1.0f, 0.05f));
    descs.push_back(FloatParam (Split,     "RGB Split",  0.4f,  0.0f, 1.0f, 0.05f));
    descs.push_back(FloatParam (BlockSize, "Block Size", 0.35f, 0.0f, 1.0f, 0.05f));
    descs.push_back(FloatParam (Speed,     "Speed",      1.0f,  0.0f, 4.0f, 0.0f));
    descs.push_back(OptionParam(Direction, "Direction",  directionNames(), 0));
    descs.push_back(IntParam   (Seed,      "Seed",       0, 0, 999));
    descs.push_back(BoolParam  (Freeze,    "Freeze",     false));
    descs.push_back(FloatParam (Blend,     "Blend",      1.0f,  0.0f, 1.0f, 0.05f));

    ModulationConfig config;
    config.targets = {Intensity, Split, BlockSize, Speed, Blend};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 0;  // Intensity
    config.mod1Depth = 0.6f;
    config.mod2Source = static_cast<int32_t>(ModSource::Treble);
    config.mod2Target = 1;  // RGB Split
    config.mod2Depth = 0.5f;
    setupParameters(std::move(descs), config);
}

const char* RGBGlitchEffect::fragmentBody() { return rgbGlitchBody; }

void RGBGlitchEffect::update(float dt) {
    // Freezing stops the counter but not the uploads: the other controls still act, and unfreezing
    // goes on from the held step.
    if (paramBool(Freeze)) return;
    // Speed 1 means ten steps per second, so at 60 frames per second uStep changes about every
    // sixth frame.
    const float rate = paramValue(Speed) * 10.0f;
    step += static_cast<double>(rate) * static_cast<double>(dt);
}

bool RGBGlitchEffect::initResources() {
    step = 0.0;
    return true;
}

void RGBGlitchEffect::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uIntensity", paramValue(Intensity));
    shader.Set("uSplit", paramValue(Split));
    shader.Set("uBlockSize", paramValue(BlockSize));
    shader.Set("uDirection", paramInt(Direction));
    // Whole steps only: the pattern changes when a step completes, and every
    // whole number below the period is exact in a float.
    shader.Set("uStep", std::floor(wrapPhase(step, 1000000.0)));
    // The cast picks the float overload; OpenGL rejects an integer upload to a float uniform.
    shader.Set("uSeed", static_cast<float>(paramInt(Seed)));
    shader.Set("uBlend", paramValue(Blend));
}

// --- registration ---
namespace {

const PluginMetadata kMetadata = {
    "KE01",
    "KV RGB Glitch",
    PluginKind::Effect,
    1,
    0,
    "Digital glitch: RGB channel split, displaced bands and corrupted blocks.",
    nullptr,
};

CFFGLPluginInfo pluginInfo = registerPlugin<RGBGlitchEffect, kMetadata>();

}  // namespace
}  // namespace kelvaro
