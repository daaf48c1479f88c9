/*
 * Feeds a block displacement shader with its controls and a pattern counter. The constructor sets
 * up parameters and default modulation, initResources zeroes the counter, update advances it by
 * the elapsed time, and setUniforms uploads its whole part, so the pattern changes in jumps rather
 * than gliding.
 */
#include "effects/digital_displacement/DigitalDisplacementEffect.h"

#include "framework/Registration.h"

#include <cmath>

namespace kelvaro {

extern const char* const digitalDisplacementBody;

namespace {

enum Param : uint32_t { Intensity, BlockSize, Frequency, Speed, Direction, Seed, Freeze, Blend };

std::vector<std::string> directionNames() { return {"Horizontal", "Vertical", "Both"}; }

}  // namespace

DigitalDisplacementEffect::DigitalDisplacementEffect(const PluginMetadata* metadata_)
    : EffectPluginBase(metadata_) {
    std::vector<ParamDesc> descs;
    descs.push_back(FloatParam (Intensity, "Intensity",  0.4f, 0.0f, 1.0f, 0.05f));
    descs.push_back(FloatParam (BlockSize, "Block Size", 0.4f, 0.0f, 1.0f, 0.05f));
    descs.push_back(FloatParam (Frequency, "Frequency",  0.4f, 0.0f, 1.0f, 0.05f));
    descs.push_back(FloatParam (Speed,     "Speed",      1.0f, 0.0f, 4.0f, 0.0f));
    descs.push_back(OptionParam(Direction, "Direction",  directionNames(), 0));
    descs.push_back(IntParam   (Seed,      "Seed",       0,    0,    999));
    descs.push_back(BoolParam  (Freeze,    "Freeze",     false));
    descs.push_back(FloatParam (Blend,     "Blend",      1.0f, 0.0f, 1.0f, 0.05f));

    ModulationConfig config;
    config.targets = {Intensity, BlockSize, Frequency, Speed, Blend};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 0;  // Intensity
    config.mod1Depth = 0.6f;
    config.mod2Source = static_cast<int32_t>(ModSource::Beat);
    // A position in config.targets, not a Param id. The two agree for Frequency but part further
    // on: Blend is id 7 and position 4.
    config.mod2Target = 2;  // Frequency
    config.mod2Depth = 0.5f;
    setupParameters(std::move(descs), config);
}

const char* DigitalDisplacementEffect::fragmentBody() { return digitalDisplacementBody; }

void DigitalDisplacementEffect::update(float dt) {
    const bool frozen = paramBool(Freeze);
    const float v = paramValue(Speed);
    if (!frozen) {
        // At Speed 1 a dt of 0.5 adds 3, so six patterns pass in a second, and 24 at Speed 4.
        // Summing increments means that a change of Speed affects only later steps and never makes
        // the counter leap. Freeze merely stops the sum; the other uniforms are still uploaded.
        step += static_cast<double>(v * 6.0f) * static_cast<double>(dt);
    }
}

bool DigitalDisplacementEffect::initResources() {
    step = 0.0;
    return true;
}

void DigitalDisplacementEffect::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uIntensity", paramValue(Intensity));
    shader.Set("uBlockSize", paramValue(BlockSize));
    shader.Set("uFrequency", paramValue(Frequency));
    shader.Set("uDirection", paramInt(Direction));
    // A whole number below 2^24, exact as a float.
    shader.Set("uStep", std::floor(wrapPhase(step, 1000000.0)));
    shader.Set("uSeed", static_cast<float>(paramInt(Seed)));
    shader.Set("uBlend", paramValue(Blend));
}

// --- registration ---
namespace {

const PluginMetadata kMetadata = {
    "KE06",
    "KV Displacement",
    PluginKind::Effect,
    1,
    0,
    "Random block displacement with adjustable block size, frequency and direction.",
    nullptr,
};

CFFGLPluginInfo pluginInfo = registerPlugin<DigitalDisplacementEffect, kMetadata>();

}  // namespace
}  // namespace kelvaro
