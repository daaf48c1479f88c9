/*
 * Integrates two motions for a noise-based distortion: a phase that advances at Speed, and a
 * two-dimensional drift that moves at Flow along Direction. update() advances both in double
 * precision, and setUniforms() uploads them beside the plain parameters. Speed, Direction and Flow
 * have no uniform of their own here and act through these two accumulators. initResources() clears
 * both, so a fresh start begins at the origin.
 */
#include "effects/liquid_warp/LiquidWarpEffect.h"

#include "framework/Registration.h"

#include <cmath>

namespace kelvaro {

extern const char* const liquidWarpBody;

namespace {

enum Param : uint32_t { Intensity, Speed, Scale, Turbulence, Direction, Flow, Blend };

}  // namespace

LiquidWarpEffect::LiquidWarpEffect(const PluginMetadata* metadata_) : EffectPluginBase(metadata_) {
    std::vector<ParamDesc> descs;
    descs.push_back(           FloatParam(Intensity,  "Intensity",  0.35f, 0.0f,  1.0f,   0.08f));
    descs.push_back(           FloatParam(Speed,      "Speed",      0.5f,  0.0f,  4.0f,   0.08f));
    descs.push_back(           FloatParam(Scale,      "Scale",      1.0f,  0.25f, 4.0f,   0.08f));
    descs.push_back(           FloatParam(Turbulence, "Turbulence", 0.5f,  0.0f,  1.0f,   0.08f));
    descs.push_back(makeCyclic(FloatParam(Direction,  "Direction",  90.0f, 0.0f,  360.0f, 0.0f)));
    descs.push_back(           FloatParam(Flow,       "Flow",       0.3f,  0.0f,  2.0f,   0.08f));
    descs.push_back(           FloatParam(Blend,      "Blend",      1.0f,  0.0f,  1.0f,   0.08f));

    ModulationConfig config;
    // The list holds every Param in enum order, so a target position equals the Param value here.
    // Dropping an earlier entry would make position 3 mean Direction.
    config.targets = {Intensity, Speed, Scale, Turbulence, Direction, Flow, Blend};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 0;  // Intensity
    config.mod1Depth = 0.5f;
    config.mod2Source = static_cast<int32_t>(ModSource::Mid);
    config.mod2Target = 3;  // Turbulence
    config.mod2Depth = 0.4f;
    setupParameters(std::move(descs), config);
}

const char* LiquidWarpEffect::fragmentBody() { return liquidWarpBody; }

void LiquidWarpEffect::update(float dt) {
    const double d = static_cast<double>(dt);
    phase += static_cast<double>(paramValue(Speed)) * d;
    // Direction 90 and Flow 0.3 over a frame of 1/60 s move flow.y by 0.005 and leave flow.x
    // practically unchanged. Because increments are added, turning Direction bends the path from
    // the current point on instead of swinging the whole drift around.
    const double angle = static_cast<double>(paramValue(Direction) * 0.017453292f);
    const double distance = static_cast<double>(paramValue(Flow)) * d;
    // The drift is uploaded unfolded; the remainder keeps it where a float
    // still resolves a fraction of a noise cell.
    flow.x = std::fmod(flow.x + std::cos(angle) * distance, 4096.0);
    // fmod keeps the sign of its first argument, so a negative drift folds towards zero from
    // below: -4096.5 becomes -0.5.
    flow.y = std::fmod(flow.y + std::sin(angle) * distance, 4096.0);
}

bool LiquidWarpEffect::initResources() {
    phase = 0.0;
    flow.x = 0.0;
    flow.y = 0.0;
    return true;
}

void LiquidWarpEffect::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uIntensity", paramValue(Intensity));
    shader.Set("uPhase", wrapPhase(phase, 4096.0));
    shader.Set("uScale", paramValue(Scale));
    shader.Set("uTurbulence", paramValue(Turbulence));
    shader.Set("uFlow", static_cast<float>(flow.x), static_cast<float>(flow.y));
    shader.Set("uBlend", paramValue(Blend));
}

// --- registration ---
namespace {

const PluginMetadata kMetadata = {
    "KE03",
    "KV Liquid Warp",
    PluginKind::Effect,
    1,
    0,
    "Animated fluid distortion driven by domain-warped noise.",
    nullptr,
};

CFFGLPluginInfo pluginInfo = registerPlugin<LiquidWarpEffect, kMetadata>();

}  // namespace
}  // namespace kelvaro
