#include "effects/spiral_vortex/SpiralVortexEffect.h"

#include "framework/Registration.h"

#include <cmath>

namespace kelvaro {

extern const char* const spiralVortexBody;

namespace {

enum Param : uint32_t { Intensity, Radius, Rotation, Speed, Zoom, CenterX, CenterY, Blend };

// The twist scales the core angle by the falloff, so a fold of the spin
// shows wherever 0 < falloff < 1: fold once per 4096 turns (over half an
// hour at the fastest speed), which still leaves about 0.002 rad of float
// precision in the angle. The remainder keeps the spin's sign: folded into
// [0, 4096) a spin just below zero would become 4096 turns, which the
// falloff spreads into thousands of turns between centre and radius.
constexpr double kSpinPeriod = 4096.0;

}  // namespace

SpiralVortexEffect::SpiralVortexEffect(const PluginMetadata* metadata_) : EffectPluginBase(metadata_) {
    std::vector<ParamDesc> descs;
    descs.push_back(FloatParam (Intensity, "Intensity", 0.5f, -1.0f,  1.0f,   0.05f));
    descs.push_back(FloatParam (Radius,    "Radius",    0.6f,  0.05f, 1.5f,   0.05f));
    descs.push_back(makeCyclic(FloatParam(Rotation, "Rotation", 0.0f, 0.0f, 360.0f, 0.05f)));
    descs.push_back(FloatParam (Speed,     "Speed",     0.0f, -2.0f,  2.0f,   0.0f));
    descs.push_back(FloatParam (Zoom,      "Zoom",      1.0f,  0.25f, 4.0f,   0.05f));
    descs.push_back(XPosParam  (CenterX,   "Center X",  0.5f, 0.05f));
    descs.push_back(YPosParam  (CenterY,   "Center Y",  0.5f, 0.05f));
    descs.push_back(FloatParam (Blend,     "Blend",     1.0f,  0.0f,  1.0f,   0.05f));

    ModulationConfig config;
    config.targets = {Intensity, Radius, Rotation, Speed, Zoom, CenterX, CenterY, Blend};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 0;  // Intensity
    config.mod1Depth = 0.4f;
    config.mod2Source = static_cast<int32_t>(ModSource::Mid);
    config.mod2Target = 4;  // Zoom
    config.mod2Depth = 0.1f;
    setupParameters(std::move(descs), config);
}

const char* SpiralVortexEffect::fragmentBody() { return spiralVortexBody; }

void SpiralVortexEffect::update(float dt) {
    spin += static_cast<double>(paramValue(Speed)) * static_cast<double>(dt);
}

bool SpiralVortexEffect::initResources() {
    spin = 0.0;
    return true;
}

void SpiralVortexEffect::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uIntensity", paramValue(Intensity));
    shader.Set("uRadius", paramValue(Radius));
    const float turns = static_cast<float>(std::fmod(spin, kSpinPeriod));
    shader.Set("uAngle", turns * 6.2831855f + paramValue(Rotation) * 0.017453292f);
    shader.Set("uZoom", paramValue(Zoom));
    shader.Set("uCenter", paramValue(CenterX), paramValue(CenterY));
    shader.Set("uBlend", paramValue(Blend));
}

// --- registration ---
namespace {

const PluginMetadata kMetadata = {
    "KE14",
    "KV Spiral Vortex",
    PluginKind::Effect,
    1,
    0,
    "Spiral vortex distortion with twist, radius, rotation, spin and zoom.",
    nullptr,
};

CFFGLPluginInfo pluginInfo = registerPlugin<SpiralVortexEffect, kMetadata>();

}  // namespace
}  // namespace kelvaro
