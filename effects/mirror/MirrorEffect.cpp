/*
 * Feeds a mirror shader with a mode, a centre, an offset and a blend amount. Nothing is
 * accumulated between frames: setUniforms() reads the current parameter values, so it needs no
 * update step or reset. The constructor declares those parameters and by default routes bass to
 * the offset and an LFO to the horizontal centre.
 */
#include "effects/mirror/MirrorEffect.h"

#include "framework/Registration.h"

namespace kelvaro {

extern const char* const mirrorBody;

namespace {

enum Param : uint32_t { Mode, CenterX, CenterY, Offset, Blend };

// setUniforms() sends the position in this list as uMode, from 0 to 4, so the order is part of the
// contract with the shader.
std::vector<std::string> modeNames() {
    return {"Left to Right", "Right to Left", "Top to Bottom", "Bottom to Top", "Four-Way"};
}

}  // namespace

MirrorEffect::MirrorEffect(const PluginMetadata* metadata_) : EffectPluginBase(metadata_) {
    std::vector<ParamDesc> descs;
    descs.push_back(OptionParam(Mode,    "Mode",     modeNames(), 0));
    descs.push_back(XPosParam  (CenterX, "Center X", 0.5f, 0.03f));
    descs.push_back(YPosParam  (CenterY, "Center Y", 0.5f, 0.03f));
    descs.push_back(FloatParam (Offset,  "Offset",   0.0f, -0.5f, 0.5f, 0.03f));
    descs.push_back(FloatParam (Blend,   "Blend",    1.0f,  0.0f, 1.0f, 0.03f));

    ModulationConfig config;
    // Mode is not a target, which puts each position one below its Param value: Offset is Param 3
    // but position 2.
    config.targets = {CenterX, CenterY, Offset, Blend};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 2;  // Offset
    config.mod1Depth = 0.3f;
    config.mod2Source = static_cast<int32_t>(ModSource::LFO);
    config.mod2Target = 0;  // Center X
    config.mod2Depth = 0.2f;
    setupParameters(std::move(descs), config);
}

const char* MirrorEffect::fragmentBody() { return mirrorBody; }

void MirrorEffect::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uMode", paramInt(Mode));
    shader.Set("uCenter", paramValue(CenterX), paramValue(CenterY));
    shader.Set("uOffset", paramValue(Offset));
    shader.Set("uBlend", paramValue(Blend));
}

// --- registration ---
namespace {

const PluginMetadata kMetadata = {
    "KE12",
    "KV Mirror",
    PluginKind::Effect,
    1,
    0,
    "Mirrors the image horizontally, vertically or four ways around an adjustable centre.",
    nullptr,
};

CFFGLPluginInfo pluginInfo = registerPlugin<MirrorEffect, kMetadata>();

}  // namespace
}  // namespace kelvaro
