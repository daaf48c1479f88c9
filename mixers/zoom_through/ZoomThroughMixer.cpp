/*
 * Defines the controls of a zooming, twisting transition and forwards them to its shader. The
 * constructor builds the parameter list and the modulation defaults for setupParameters, and
 * setUniforms reads the values back by Param id. Twist is passed on in the units of its control,
 * with no conversion on this side.
 */
#include "mixers/zoom_through/ZoomThroughMixer.h"

#include "framework/Registration.h"

namespace kelvaro {

extern const char* const zoomThroughBody;

ZoomThroughMixer::ZoomThroughMixer(const PluginMetadata* md) : MixerPluginBase(md) {
    std::vector<ParamDesc> descs;
    descs.push_back(TransitionParam());
    // The menu index is the uMode value: 0 zooms in, 1 zooms out.
    descs.push_back(OptionParam(Mode,       "Mode",        {"Zoom In", "Zoom Out"}, 0));
    descs.push_back(FloatParam (Zoom,       "Zoom",        3.0f,     0.0f,   8.0f, 0.0f));
    // Not cyclic: a full turn either way is the limit, not a wrap.
    descs.push_back(FloatParam (Twist,      "Twist",       90.0f, -360.0f, 360.0f, 0.0f));
    descs.push_back(XPosParam  (FocalX,     "Focal X",     0.5f, 0.0f));
    descs.push_back(YPosParam  (FocalY,     "Focal Y",     0.5f, 0.0f));
    descs.push_back(FloatParam (MotionBlur, "Motion Blur", 0.5f,     0.0f,   1.0f, 0.0f));
    // The range starts at 0.05, not 0, so the control cannot shrink the cross-fade window to
    // nothing.
    descs.push_back(FloatParam (Crossfade,  "Crossfade",   0.4f,    0.05f,   1.0f, 0.0f));

    ModulationConfig config;
    // Target 0 is the first entry, Zoom, not the parameter with id 0. Mode and Crossfade are left
    // out of the list.
    config.targets = {Zoom, Twist, MotionBlur, FocalX, FocalY};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 0;  // Zoom
    config.mod1Depth = 0.3f;
    config.mod2Source = static_cast<int32_t>(ModSource::Off);
    config.mod2Target = 0;
    config.mod2Depth = 0.5f;
    setupParameters(std::move(descs), config);
}

const char* ZoomThroughMixer::fragmentBody() { return zoomThroughBody; }

void ZoomThroughMixer::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uMode", paramInt(Mode));
    shader.Set("uZoom", paramValue(Zoom));
    shader.Set("uTwist", paramValue(Twist));
    // Both focal coordinates go up in one call, as a single two-component uniform.
    shader.Set("uFocal", paramValue(FocalX), paramValue(FocalY));
    shader.Set("uBlur", paramValue(MotionBlur));
    shader.Set("uCrossfade", paramValue(Crossfade));
}

namespace {

const PluginMetadata kMetadata = {
    "KM06",
    "KV Zoom Through",
    PluginKind::Mixer,
    1,
    0,
    "Zoom transition: fly through one clip into the next, with twist and zoom blur.",
    "KV Zoom",
};

CFFGLPluginInfo pluginInfo = registerPlugin<ZoomThroughMixer, kMetadata>();

}  // namespace
}  // namespace kelvaro
