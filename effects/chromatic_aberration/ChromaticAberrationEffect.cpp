/*
 * Declares the controls of a colour separation effect and feeds their values to its shader. The
 * constructor hands the parameter descriptors and a default modulation to setupParameters; after
 * that setUniforms reads the values by Param id and uploads them. The class adds no state that
 * lasts between frames, so the picture work rests with the fragment body.
 */
#include "effects/chromatic_aberration/ChromaticAberrationEffect.h"

#include "framework/Registration.h"

namespace kelvaro {

extern const char* const chromaticAberrationBody;

namespace {

// Numbered from 0 in the order in which the constructor pushes the descriptors; a new id needs the
// same place in both.
enum Param : uint32_t { Intensity, Mode, ShiftX, ShiftY, Radius, CenterX, CenterY, Blend };

std::vector<std::string> modeNames() { return {"Radial", "Directional"}; }

}  // namespace

ChromaticAberrationEffect::ChromaticAberrationEffect(const PluginMetadata* metadata_)
    : EffectPluginBase(metadata_) {
    std::vector<ParamDesc> descs;
    descs.push_back(FloatParam (Intensity, "Intensity", 0.4f,  0.0f, 1.0f, 0.05f));
    descs.push_back(OptionParam(Mode,      "Mode",      modeNames(), 0));
    descs.push_back(FloatParam (ShiftX,    "Shift X",   1.0f, -1.0f, 1.0f, 0.05f));
    descs.push_back(FloatParam (ShiftY,    "Shift Y",   0.0f, -1.0f, 1.0f, 0.05f));
    descs.push_back(FloatParam (Radius,    "Radius",    0.2f,  0.0f, 1.0f, 0.05f));
    descs.push_back(XPosParam  (CenterX,   "Center X",  0.5f, 0.05f));
    descs.push_back(YPosParam  (CenterY,   "Center Y",  0.5f, 0.05f));
    descs.push_back(FloatParam (Blend,     "Blend",     1.0f,  0.0f, 1.0f, 0.05f));

    ModulationConfig config;
    config.targets = {Intensity, ShiftX, ShiftY, Radius, CenterX, CenterY, Blend};
    // Modulation targets are positions in config.targets, not Param ids: Radius is id 4 but
    // position 3, because Mode is left out of the list. Reordering the list silently redirects
    // both slots.
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 0;  // Intensity
    config.mod1Depth = 0.6f;
    config.mod2Source = static_cast<int32_t>(ModSource::Treble);
    config.mod2Target = 3;  // Radius: the treble shrinks the clear core
    config.mod2Depth = -0.3f;
    setupParameters(std::move(descs), config);
}

const char* ChromaticAberrationEffect::fragmentBody() { return chromaticAberrationBody; }

void ChromaticAberrationEffect::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uIntensity", paramValue(Intensity));
    shader.Set("uMode", paramInt(Mode));
    shader.Set("uShift", paramValue(ShiftX), paramValue(ShiftY));
    shader.Set("uRadius", paramValue(Radius));
    shader.Set("uCenter", paramValue(CenterX), paramValue(CenterY));
    shader.Set("uBlend", paramValue(Blend));
}

// --- registration ---
namespace {

const PluginMetadata kMetadata = {
    "KE02",
    "KV Chromatic",
    PluginKind::Effect,
    1,
    0,
    "Chromatic aberration with radial (lens) or directional colour separation.",
    nullptr,
};

CFFGLPluginInfo pluginInfo = registerPlugin<ChromaticAberrationEffect, kMetadata>();

}  // namespace
}  // namespace kelvaro
