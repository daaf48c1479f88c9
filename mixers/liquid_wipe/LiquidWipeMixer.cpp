/*
 * Provides the settings of a liquid wipe and passes them to its fragment body, with the transition
 * itself left to the mixer base class. The constructor builds the parameter list and modulation
 * defaults, and setUniforms() sends the current values each time a frame is drawn. The static
 * object at the end makes the mixer known when the library loads.
 */
#include "mixers/liquid_wipe/LiquidWipeMixer.h"

#include "framework/Registration.h"

namespace kelvaro {

// extern is needed: a const pointer at namespace scope would otherwise have internal linkage and
// not refer to the shader text defined elsewhere.
extern const char* const liquidWipeBody;

LiquidWipeMixer::LiquidWipeMixer(const PluginMetadata* md) : MixerPluginBase(md) {
    const std::vector<std::string> directions = {"Left to Right", "Right to Left", "Bottom to Top",
                                                 "Top to Bottom", "From Center",   "To Center"};

    std::vector<ParamDesc> descs;
    descs.push_back(TransitionParam());
    descs.push_back(OptionParam(Direction,  "Direction",  directions, 0));
    descs.push_back(FloatParam (Distortion, "Distortion", 0.5f,  0.0f, 1.0f,  0.0f));
    descs.push_back(FloatParam (Scale,      "Scale",      3.0f,  0.5f, 10.0f, 0.0f));
    descs.push_back(FloatParam (Softness,   "Softness",   0.05f, 0.0f, 0.5f,  0.0f));
    descs.push_back(FloatParam (Speed,      "Speed",      0.3f,  0.0f, 2.0f,  0.0f));

    ModulationConfig config;
    // Direction and Opacity are left out, so modulation can neither switch the wipe's direction
    // nor move its progress. The target numbers below count within this list, which makes 0
    // Distortion.
    config.targets = {Distortion, Scale, Softness, Speed};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 0;
    config.mod1Depth = 0.5f;
    config.mod2Source = static_cast<int32_t>(ModSource::Off);
    config.mod2Target = 0;
    config.mod2Depth = 0.5f;
    setupParameters(std::move(descs), config);
}

const char* LiquidWipeMixer::fragmentBody() { return liquidWipeBody; }

void LiquidWipeMixer::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uDirection", paramInt(Direction));
    shader.Set("uDistortion", paramValue(Distortion));
    shader.Set("uScale", paramValue(Scale));
    shader.Set("uSoftness", paramValue(Softness));
    shader.Set("uSpeed", paramValue(Speed));
}

namespace {

const PluginMetadata kMetadata = {
    "KM02",
    "KV Liquid Wipe",
    PluginKind::Mixer,
    1,
    0,
    "Fluid transition: a flowing wipe front that bends both pictures as it passes.",
    "KV Liquid",
};

CFFGLPluginInfo pluginInfo = registerPlugin<LiquidWipeMixer, kMetadata>();

}  // namespace
}  // namespace kelvaro
