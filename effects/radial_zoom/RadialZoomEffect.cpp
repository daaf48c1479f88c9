/*
 * Drives a zoom blur whose strength can pulse. update() integrates Speed into a cycle count, and
 * setUniforms() turns its fraction into a cosine pulse and scales Amount by it, so uAmount already
 * contains the pulse and Speed is not uploaded here. initResources() puts the count back to zero,
 * the point where the pulse is at its lowest.
 */
#include "effects/radial_zoom/RadialZoomEffect.h"

#include "framework/Registration.h"

#include <algorithm>
#include <cmath>

namespace kelvaro {

extern const char* const radialZoomBody;

namespace {

enum Param : uint32_t { Amount, CenterX, CenterY, Direction, Speed, Blend };

std::vector<std::string> directionNames() { return {"Zoom In", "Zoom Out"}; }

}  // namespace

RadialZoomEffect::RadialZoomEffect(const PluginMetadata* metadata_) : EffectPluginBase(metadata_) {
    std::vector<ParamDesc> descs;
    descs.push_back(FloatParam (Amount,    "Amount",    0.35f, 0.0f, 1.0f, 0.05f));
    descs.push_back(XPosParam  (CenterX,   "Center X",  0.5f, 0.05f));
    descs.push_back(YPosParam  (CenterY,   "Center Y",  0.5f, 0.05f));
    descs.push_back(OptionParam(Direction, "Direction", directionNames(), 0));
    descs.push_back(FloatParam (Speed,     "Speed",     0.0f,  0.0f, 4.0f, 0.05f));
    descs.push_back(FloatParam (Blend,     "Blend",     1.0f,  0.0f, 1.0f, 0.05f));

    ModulationConfig config;
    config.targets = {Amount, CenterX, CenterY, Speed, Blend};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 0;  // Amount
    config.mod1Depth = 0.6f;
    config.mod2Source = static_cast<int32_t>(ModSource::Beat);
    config.mod2Target = 0;  // Amount: the two offsets add
    config.mod2Depth = 0.4f;
    setupParameters(std::move(descs), config);
}

const char* RadialZoomEffect::fragmentBody() { return radialZoomBody; }

void RadialZoomEffect::update(float dt) {
    // The increments are summed, so changing Speed in the middle of a pulse carries on from the
    // current point of the cycle.
    pulsePhase = static_cast<double>(paramValue(Speed)) * static_cast<double>(dt) + pulsePhase;
}

bool RadialZoomEffect::initResources() {
    pulsePhase = 0.0;
    return true;
}

void RadialZoomEffect::setUniforms(ffglex::FFGLShader& shader) {
    // Below a quarter pulse per second the pulse also gets shallower, so a
    // slow speed fades in rather than switching the pulse on at full depth.
    const float depth = std::clamp(4.0f * paramValue(Speed), 0.0f, 1.0f);
    // The pulse is 0 at the start of a cycle, 1 halfway through and 0 again at the end.
    const float pulse = 0.5f - 0.5f * std::cos(wrapPhase(pulsePhase, 1.0) * 6.2831855f);
    // Gives the plain Amount at depth 0 and Amount times pulse at depth 1. With Amount 0.5 and
    // Speed 0.1 the depth is 0.4, and the bottom of the pulse gives 0.5 * 0.6 = 0.3.
    shader.Set("uAmount", paramValue(Amount) * (1.0f + (pulse - 1.0f) * depth));
    shader.Set("uCenter", paramValue(CenterX), paramValue(CenterY));
    shader.Set("uDirection", paramInt(Direction));
    shader.Set("uBlend", paramValue(Blend));
}

// --- registration ---
namespace {

const PluginMetadata kMetadata = {
    "KE15",
    "KV Radial Zoom",
    PluginKind::Effect,
    1,
    0,
    "Radial zoom blur with focal point, direction and pulse speed.",
    nullptr,
};

CFFGLPluginInfo pluginInfo = registerPlugin<RadialZoomEffect, kMetadata>();

}  // namespace
}  // namespace kelvaro
