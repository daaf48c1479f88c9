/*
 * Drives a film grain shader from its controls and a running grain frame count. update adds to the
 * count at a rate set by Speed, setUniforms uploads only its whole part, and initResources starts
 * it again from zero. The constructor supplies the parameters and the default modulation, which
 * reaches Speed as well.
 */
#include "effects/film_grain/FilmGrainEffect.h"

#include "framework/Registration.h"

#include <cmath>

namespace kelvaro {

extern const char* const filmGrainBody;

namespace {

enum Param : uint32_t { Intensity, Size, Monochrome, Speed, Response, Blend };

constexpr float kGrainFramesPerSecond = 24.0f;  // at "Speed" 1, as film runs

}  // namespace

FilmGrainEffect::FilmGrainEffect(const PluginMetadata* metadata_) : EffectPluginBase(metadata_) {
    std::vector<ParamDesc> descs;
    descs.push_back(FloatParam(Intensity,  "Intensity",  0.35f, 0.0f, 1.0f, 0.05f));
    descs.push_back(FloatParam(Size,       "Size",       0.25f, 0.0f, 1.0f, 0.05f));
    descs.push_back(BoolParam (Monochrome, "Monochrome", true));
    descs.push_back(FloatParam(Speed,      "Speed",      1.0f,  0.0f, 2.0f, 0.0f));
    descs.push_back(FloatParam(Response,   "Response",   0.6f,  0.0f, 1.0f, 0.05f));
    descs.push_back(FloatParam(Blend,      "Blend",      1.0f,  0.0f, 1.0f, 0.05f));

    ModulationConfig config;
    config.targets = {Intensity, Size, Speed, Response, Blend};
    config.mod1Source = static_cast<int32_t>(ModSource::Level);
    config.mod1Target = 0;  // Intensity
    config.mod1Depth = 0.5f;
    config.mod2Source = static_cast<int32_t>(ModSource::Treble);
    // Counts along config.targets, which skips Monochrome: Speed is therefore position 2 there,
    // though its Param id is 3.
    config.mod2Target = 1;  // Size
    config.mod2Depth = 0.3f;
    setupParameters(std::move(descs), config);
}

const char* FilmGrainEffect::fragmentBody() { return filmGrainBody; }

void FilmGrainEffect::update(float dt) {
    const float rate = paramValue(Speed) * kGrainFramesPerSecond;
    // At Speed 1 and a dt of 0.25 the count grows by 6. The sum is kept in double so that small
    // increments still register once it is large.
    grainFrame = static_cast<double>(rate) * static_cast<double>(dt) + grainFrame;
}

bool FilmGrainEffect::initResources() {
    grainFrame = 0.0;
    return true;
}

void FilmGrainEffect::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uIntensity", paramValue(Intensity));
    shader.Set("uSize", paramValue(Size));
    // Sent as the integer 1 or 0 in place of a bool.
    shader.Set("uMonochrome", paramBool(Monochrome) ? 1 : 0);
    // Whole frames only: the pattern holds still between two grain frames.
    shader.Set("uFrame", std::floor(wrapPhase(grainFrame, 1000000.0)));
    shader.Set("uResponse", paramValue(Response));
    shader.Set("uBlend", paramValue(Blend));
}

// --- registration ---
namespace {

const PluginMetadata kMetadata = {
    "KE09",
    "KV Film Grain",
    PluginKind::Effect,
    1,
    0,
    "Film grain with size, monochrome/colour mode, animation speed and midtone response.",
    nullptr,
};

// Initialised when the library is loaded, so registration needs no explicit call.
CFFGLPluginInfo pluginInfo = registerPlugin<FilmGrainEffect, kMetadata>();

}  // namespace
}  // namespace kelvaro
