/*
 * Describes a cell-by-cell dissolve to the framework: parameters, modulation defaults, uniforms
 * and plug-in metadata. Values flow from the parameter layout through setUniforms() into the
 * shader, once per drawn frame and after the base class has set the inputs and the progress.
 * Loading the library registers the mixer.
 */
#include "mixers/pixel_dissolve/PixelDissolveMixer.h"

#include "framework/Registration.h"

namespace kelvaro {

extern const char* const pixelDissolveBody;

PixelDissolveMixer::PixelDissolveMixer(const PluginMetadata* md) : MixerPluginBase(md) {
    // Random first: the directions are the reveal orders shifted by one.
    const std::vector<std::string> orders = {"Random",        "Left to Right", "Right to Left", "Bottom to Top",
                                             "Top to Bottom", "From Center",   "To Center"};

    std::vector<ParamDesc> descs;
    descs.push_back(TransitionParam());
    // The lower limit of 0.002 keeps the unmodulated cell size above zero.
    descs.push_back(FloatParam (PixelSize, "Pixel Size", 0.03f, 0.002f, 0.2f, 0.0f));
    descs.push_back(OptionParam(Order,     "Order",      orders, 0));
    descs.push_back(FloatParam (Softness,  "Softness",   0.2f,  0.0f,   1.0f, 0.0f));
    descs.push_back(FloatParam (Pixelate,  "Pixelate",   0.5f,  0.0f,   1.0f, 0.0f));
    descs.push_back(IntParam   (Seed,      "Seed",       1,     0,      999));

    ModulationConfig config;
    // Order and Seed are absent, so modulation cannot reshuffle the cells during a transition.
    // Target 0 below is Pixelate, the first entry here, although its parameter id is 4.
    config.targets = {Pixelate, PixelSize, Softness};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 0;
    config.mod1Depth = 0.5f;
    config.mod2Source = static_cast<int32_t>(ModSource::Off);
    config.mod2Target = 0;
    config.mod2Depth = 0.5f;
    setupParameters(std::move(descs), config);
}

const char* PixelDissolveMixer::fragmentBody() { return pixelDissolveBody; }

void PixelDissolveMixer::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uPixelSize", paramValue(PixelSize));
    // Random is sent as 0 and the directions as 1 to 6, one above their place in the other mixers'
    // lists: "From Center" is 5 here and 4 there.
    shader.Set("uOrder", paramInt(Order));
    shader.Set("uSoftness", paramValue(Softness));
    shader.Set("uPixelate", paramValue(Pixelate));
    shader.Set("uSeed", static_cast<float>(paramInt(Seed)));
}

namespace {

const PluginMetadata kMetadata = {
    "KM03",
    "KV Dissolve",
    PluginKind::Mixer,
    1,
    0,
    "Pixel dissolve: the next clip appears cell by cell, randomly or along a direction.",
    "KV Dissolve",
};

CFFGLPluginInfo pluginInfo = registerPlugin<PixelDissolveMixer, kMetadata>();

}  // namespace
}  // namespace kelvaro
