/*
 * Moves a wave through the picture by integrating Speed into a phase counted in cycles. update()
 * adds to the phase, which runs backwards while Speed is negative, and setUniforms() uploads its
 * fraction with the mode, amplitude, frequency, centre and blend. Frequency takes no part in the
 * integration, so changing it leaves the phase alone. initResources() resets the phase to 0.
 */
#include "effects/wave_distortion/WaveDistortionEffect.h"

#include "framework/Registration.h"

namespace kelvaro {

extern const char* const waveDistortionBody;

namespace {

enum Param : uint32_t { Mode, Amplitude, Frequency, Speed, CenterX, CenterY, Blend };

// The shader receives the position in this list as uMode, 0 to 3, so a new mode belongs at the end
// if the existing numbers are to keep their meaning.
std::vector<std::string> modeNames() { return {"Horizontal", "Vertical", "Both", "Radial"}; }

}  // namespace

WaveDistortionEffect::WaveDistortionEffect(const PluginMetadata* metadata_) : EffectPluginBase(metadata_) {
    std::vector<ParamDesc> descs;
    descs.push_back(OptionParam(Mode,      "Mode",      modeNames(), 0));
    descs.push_back(FloatParam (Amplitude, "Amplitude", 0.3f,  0.0f, 1.0f,  0.05f));
    descs.push_back(FloatParam (Frequency, "Frequency", 6.0f,  0.5f, 40.0f, 0.05f));
    descs.push_back(FloatParam (Speed,     "Speed",     1.0f, -4.0f, 4.0f,  0.0f));
    descs.push_back(XPosParam  (CenterX,   "Center X",  0.5f, 0.05f));
    descs.push_back(YPosParam  (CenterY,   "Center Y",  0.5f, 0.05f));
    descs.push_back(FloatParam (Blend,     "Blend",     1.0f,  0.0f, 1.0f,  0.05f));

    ModulationConfig config;
    config.targets = {Amplitude, Frequency, Speed, CenterX, CenterY, Blend};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 0;  // Amplitude
    config.mod1Depth = 0.6f;
    config.mod2Source = static_cast<int32_t>(ModSource::Treble);
    config.mod2Target = 1;  // Frequency
    config.mod2Depth = 0.2f;
    setupParameters(std::move(descs), config);
}

const char* WaveDistortionEffect::fragmentBody() { return waveDistortionBody; }

void WaveDistortionEffect::update(float dt) {
    // Scaling by dt keeps the pace independent of the frame rate: Speed 1.5 held for 2 s adds 3
    // cycles at 30 or at 60 frames per second.
    phase = phase + static_cast<double>(paramValue(Speed)) * static_cast<double>(dt);
}

bool WaveDistortionEffect::initResources() {
    phase = 0.0;
    return true;
}

void WaveDistortionEffect::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uMode", paramInt(Mode));
    shader.Set("uAmplitude", paramValue(Amplitude));
    shader.Set("uFrequency", paramValue(Frequency));
    // The wave repeats every cycle, so only the fraction travels as a float.
    shader.Set("uPhase", wrapPhase(phase, 1.0));
    shader.Set("uCenter", paramValue(CenterX), paramValue(CenterY));
    shader.Set("uBlend", paramValue(Blend));
}

// --- registration ---
namespace {

// FFGL stores the id in four characters and the name in sixteen, so both strings have to fit.
const PluginMetadata kMetadata = {
    "KE08",
    "KV Wave",
    PluginKind::Effect,
    1,
    0,
    "Horizontal, vertical or radial sine-wave distortion.",
    nullptr,
};

CFFGLPluginInfo pluginInfo = registerPlugin<WaveDistortionEffect, kMetadata>();

}  // namespace
}  // namespace kelvaro
