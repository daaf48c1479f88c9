/*
 * Runs a tape clock and feeds it to a shader together with seven look parameters. update()
 * advances the clock by Speed times the frame time, so Speed 0 stops it and Speed 2 doubles its
 * pace. setUniforms() derives two values from that one clock, a continuous phase and a whole frame
 * number, which therefore slow down and stop together. initResources() rewinds the clock to 0.
 */
#include "effects/vhs/VHSEffect.h"

#include "framework/Registration.h"

#include <cmath>

namespace kelvaro {

extern const char* const vhsBody;

namespace {

enum Param : uint32_t { Strength, Tracking, Scanlines, ColorBleed, Noise, Jitter, Speed, Blend };

}  // namespace

VHSEffect::VHSEffect(const PluginMetadata* metadata_) : EffectPluginBase(metadata_) {
    std::vector<ParamDesc> descs;
    descs.push_back(FloatParam(Strength,   "Strength",    0.6f,  0.0f, 1.0f, 0.05f));
    descs.push_back(FloatParam(Tracking,   "Tracking",    0.35f, 0.0f, 1.0f, 0.05f));
    descs.push_back(FloatParam(Scanlines,  "Scanlines",   0.4f,  0.0f, 1.0f, 0.05f));
    descs.push_back(FloatParam(ColorBleed, "Color Bleed", 0.5f,  0.0f, 1.0f, 0.05f));
    descs.push_back(FloatParam(Noise,      "Noise",       0.3f,  0.0f, 1.0f, 0.05f));
    descs.push_back(FloatParam(Jitter,     "Jitter",      0.25f, 0.0f, 1.0f, 0.05f));
    descs.push_back(FloatParam(Speed,      "Speed",       1.0f,  0.0f, 4.0f, 0.0f));
    descs.push_back(FloatParam(Blend,      "Blend",       1.0f,  0.0f, 1.0f, 0.05f));

    ModulationConfig config;
    // Every parameter is a target, listed in enum order, so position 5 and Param value 5 both mean
    // Jitter. Removing an earlier entry would turn position 5 into Speed.
    config.targets = {Strength, Tracking, Scanlines, ColorBleed, Noise, Jitter, Speed, Blend};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 0;  // Strength
    config.mod1Depth = 0.4f;
    config.mod2Source = static_cast<int32_t>(ModSource::Beat);
    config.mod2Target = 5;  // Jitter
    config.mod2Depth = 0.8f;
    setupParameters(std::move(descs), config);
}

const char* VHSEffect::fragmentBody() { return vhsBody; }

void VHSEffect::update(float dt) {
    tapeTime = static_cast<double>(paramValue(Speed)) * static_cast<double>(dt) + tapeTime;
}

bool VHSEffect::initResources() {
    tapeTime = 0.0;
    return true;
}

void VHSEffect::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uStrength", paramValue(Strength));
    shader.Set("uTracking", paramValue(Tracking));
    shader.Set("uScanlines", paramValue(Scanlines));
    shader.Set("uBleed", paramValue(ColorBleed));
    shader.Set("uNoise", paramValue(Noise));
    shader.Set("uJitter", paramValue(Jitter));
    // A tapeTime of 2.05 gives a phase of 2.05 and, from 61.5 rounded down, frame 61.
    shader.Set("uPhase", wrapPhase(tapeTime, 4096.0));
    // 30 tape frames per second; the fold keeps the count a whole float.
    shader.Set("uFrame", std::floor(wrapPhase(tapeTime, 100000.0) * 30.0f));
    shader.Set("uBlend", paramValue(Blend));
}

// --- registration ---
namespace {

const PluginMetadata kMetadata = {
    "KE04",
    "KV VHS",
    PluginKind::Effect,
    1,
    0,
    "VHS tape emulation: tracking errors, scanlines, colour bleed, noise and jitter.",
    nullptr,
};

// As a namespace-scope object this registers the effect during static initialisation. kMetadata is
// passed as a template argument, so it has to keep static storage duration.
CFFGLPluginInfo pluginInfo = registerPlugin<VHSEffect, kMetadata>();

}  // namespace
}  // namespace kelvaro
