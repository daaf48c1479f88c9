/*
 * Sets up the controls of a three-channel wipe and feeds their current values to its shader. The
 * constructor lists the parameters and default modulation and gives both to setupParameters;
 * setUniforms later reads the same ids back as uniforms. The transition parameter, pushed first,
 * is not among the uniforms set here. The object at the end registers the class when the module
 * loads.
 */
#include "mixers/rgb_wipe/RGBWipeMixer.h"

#include "framework/Registration.h"

namespace kelvaro {

extern const char* const rgbWipeBody;

RGBWipeMixer::RGBWipeMixer(const PluginMetadata* md) : MixerPluginBase(md) {
    const std::vector<std::string> directions = {"Left to Right", "Right to Left", "Bottom to Top",
                                                 "Top to Bottom"};

    std::vector<ParamDesc> descs;
    descs.push_back(TransitionParam());
    descs.push_back(OptionParam(Direction, "Direction", directions, 0));
    descs.push_back(FloatParam (Intensity, "Intensity", 0.5f,  0.0f, 1.0f, 0.0f));
    descs.push_back(FloatParam (Softness,  "Softness",  0.08f, 0.0f, 0.5f, 0.0f));

    // A modulation target is a position in this list, not a Param id: target 0 is Intensity, whose
    // id is 2.
    ModulationConfig config;
    config.targets = {Intensity, Softness};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 0;
    config.mod1Depth = 0.5f;
    config.mod2Source = static_cast<int32_t>(ModSource::Off);
    config.mod2Target = 0;
    config.mod2Depth = 0.5f;
    setupParameters(std::move(descs), config);
}

const char* RGBWipeMixer::fragmentBody() { return rgbWipeBody; }

void RGBWipeMixer::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uDirection", paramInt(Direction));
    shader.Set("uIntensity", paramValue(Intensity));
    shader.Set("uSoftness", paramValue(Softness));
}

namespace {

const PluginMetadata kMetadata = {
    "KM05",
    "KV RGB Wipe",
    PluginKind::Mixer,
    1,
    0,
    "RGB wipe: red, green and blue sweep across one after another.",
    "KV RGB Wipe",
};

CFFGLPluginInfo pluginInfo = registerPlugin<RGBWipeMixer, kMetadata>();

}  // namespace
}  // namespace kelvaro
