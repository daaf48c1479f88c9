/*
 * Declares the parameters of a circular wipe, hands their values to its shader and registers the
 * mixer with the FFGL entry code. The constructor fixes the layout and the default modulation
 * once; after that the base class's renderFrame() binds both inputs, sets the progress and calls
 * setUniforms() before each draw. No picture is computed here, as that is the fragment body's
 * work.
 */
#include "mixers/circular_reveal/CircularRevealMixer.h"

#include "framework/Registration.h"

namespace kelvaro {

extern const char* const circularRevealBody;

CircularRevealMixer::CircularRevealMixer(const PluginMetadata* md) : MixerPluginBase(md) {
    std::vector<ParamDesc> descs;
    descs.push_back(TransitionParam());
    descs.push_back(XPosParam  (CenterX,   "Center X",  0.5f,  0.0f));
    descs.push_back(YPosParam  (CenterY,   "Center Y",  0.5f,  0.0f));
    descs.push_back(FloatParam (Softness,  "Softness",  0.05f, 0.0f, 0.5f, 0.0f));
    descs.push_back(OptionParam(Direction, "Direction", {"Open", "Close"}, 0));

    // "Opacity" and "Direction" are no targets: modulation never moves the
    // transition itself.
    ModulationConfig config;
    config.targets = {CenterX, CenterY, Softness};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    // An index into targets, not a parameter id: 2 is Softness here, whereas parameter 2 is Center
    // Y. Reordering targets changes what this default drives.
    config.mod1Target = 2;
    config.mod1Depth = 0.3f;
    config.mod2Source = static_cast<int32_t>(ModSource::Off);
    config.mod2Target = 0;
    config.mod2Depth = 0.5f;
    setupParameters(std::move(descs), config);
}

const char* CircularRevealMixer::fragmentBody() { return circularRevealBody; }

void CircularRevealMixer::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uCenter", paramValue(CenterX), paramValue(CenterY));
    shader.Set("uSoftness", paramValue(Softness));
    shader.Set("uDirection", paramInt(Direction));
}

namespace {

const PluginMetadata kMetadata = {
    "KM04",
    "KV Circle Reveal",
    PluginKind::Mixer,
    1,
    0,
    "Circular wipe transition with adjustable centre, edge softness and direction.",
    "KV Circle",
};

CFFGLPluginInfo pluginInfo = registerPlugin<CircularRevealMixer, kMetadata>();

}  // namespace
}  // namespace kelvaro
