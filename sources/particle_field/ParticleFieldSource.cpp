/*
 * Moves a particle field using a general phase and a two-dimensional drift offset. Each update
 * derives one step from Speed and dt, adds it to the phase and adds a scaled step along Direction
 * to the drift. setUniforms uploads these with the controls, folding the phase there, whereas the
 * drift is already folded in update. initResources clears all three sums.
 */
#include "sources/particle_field/ParticleFieldSource.h"

#include "framework/Registration.h"

#include <cmath>

namespace kelvaro {

extern const char* const particleFieldBody;

namespace {

enum Param : uint32_t {
    Count, Size, Speed, Direction, Motion, ColorRed, ColorGreen, ColorBlue,
    ColorVariation, Glow, Twinkle, Brightness, Background,
};

// The position in this menu is the uMotion value, from 0 for Drift to 3 for Warp.
std::vector<std::string> motionNames() { return {"Drift", "Float", "Swirl", "Warp"}; }
std::vector<std::string> backgroundNames() { return {"Black", "Transparent"}; }

}  // namespace

ParticleFieldSource::ParticleFieldSource(const PluginMetadata* metadata_) : SourcePluginBase(metadata_) {
    std::vector<ParamDesc> descs;
    descs.push_back(FloatParam (Count,          "Count",           0.5f,  0.0f, 1.0f,   0.0f));
    descs.push_back(FloatParam (Size,           "Size",            0.3f,  0.0f, 1.0f,   0.1f));
    descs.push_back(FloatParam (Speed,          "Speed",           1.0f,  0.0f, 4.0f,   0.1f));
    // A heading in degrees that may wrap: 0 and 360 point the same way.
    descs.push_back(makeCyclic(FloatParam(Direction, "Direction", 90.0f, 0.0f, 360.0f, 0.0f)));
    descs.push_back(OptionParam(Motion,         "Motion",          motionNames(), 0));
    descs.push_back(ColorParam (ColorRed,       "Color",           ParamKind::Red,   0.45f));
    descs.push_back(ColorParam (ColorGreen,     "Color_Green",     ParamKind::Green, 0.8f));
    descs.push_back(ColorParam (ColorBlue,      "Color_Blue",      ParamKind::Blue,  1.0f));
    descs.push_back(FloatParam (ColorVariation, "Color Variation", 0.3f,  0.0f, 1.0f,   0.1f));
    descs.push_back(FloatParam (Glow,           "Glow",            0.5f,  0.0f, 1.0f,   0.1f));
    descs.push_back(FloatParam (Twinkle,        "Twinkle",         0.3f,  0.0f, 1.0f,   0.1f));
    descs.push_back(FloatParam (Brightness,     "Brightness",      1.0f,  0.0f, 2.0f,   0.05f));
    descs.push_back(OptionParam(Background,     "Background",      backgroundNames(), 0));

    ModulationConfig config;
    // Target 0 is Size and target 5 is Twinkle, counted along this list. Count is not offered as a
    // target.
    config.targets = {Size, Speed, Direction, ColorVariation, Glow, Twinkle, Brightness};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 0;  // Size
    config.mod1Depth = 0.4f;
    config.mod2Source = static_cast<int32_t>(ModSource::Treble);
    config.mod2Target = 5;  // Twinkle
    config.mod2Depth = 0.5f;
    setupParameters(std::move(descs), config);
}

const char* ParticleFieldSource::fragmentBody() { return particleFieldBody; }

void ParticleFieldSource::update(float dt) {
    const double step = static_cast<double>(paramValue(Speed)) * static_cast<double>(dt);
    phase += step;
    // Direction is in degrees, while cos and sin take radians.
    const double angle = static_cast<double>(paramValue(Direction) * 0.017453292f);
    // At Speed 1 and a dt of 0.02 the drift step is 0.0024 output heights, about 2.6 pixels of a
    // 1080-line frame. The default heading of 90 degrees puts practically all of it on driftY.
    const double driftStep = step * 0.12;
    // The drift goes up unfolded; below 4096 output heights a float still
    // resolves a quarter of a pixel of a 1080-line frame.
    driftX = std::fmod(driftX + std::cos(angle) * driftStep, 4096.0);
    // fmod keeps the sign of its first argument, so -4096.5 becomes -0.5 and not a positive
    // remainder. Adding steps, instead of multiplying elapsed time by the heading, lets a turn of
    // Direction bend the path without moving the field. The sum runs whichever Motion is selected.
    driftY = std::fmod(driftY + std::sin(angle) * driftStep, 4096.0);
}

bool ParticleFieldSource::initResources() {
    phase = 0.0;
    driftX = 0.0;
    driftY = 0.0;
    return true;
}

void ParticleFieldSource::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uCount", paramValue(Count));
    shader.Set("uSize", paramValue(Size));
    // The member itself keeps growing in double; only the uploaded copy is folded, so 4097.5
    // arrives as 1.5.
    shader.Set("uPhase", wrapPhase(phase, 4096.0));
    shader.Set("uDrift", static_cast<float>(driftX), static_cast<float>(driftY));
    shader.Set("uMotion", paramInt(Motion));
    shader.Set("uColor", paramValue(ColorRed), paramValue(ColorGreen), paramValue(ColorBlue));
    shader.Set("uVariation", paramValue(ColorVariation));
    shader.Set("uGlow", paramValue(Glow));
    shader.Set("uTwinkle", paramValue(Twinkle));
    shader.Set("uBrightness", paramValue(Brightness));
    shader.Set("uTransparent", paramInt(Background));
}

// --- registration ---
namespace {

const PluginMetadata kMetadata = {
    "KS03",
    "KV Particles",
    PluginKind::Source,
    1,
    0,
    "GPU particle field with drift, float, swirl and warp motion, colour and glow.",
    nullptr,
};

CFFGLPluginInfo pluginInfo = registerPlugin<ParticleFieldSource, kMetadata>();

}  // namespace
}  // namespace kelvaro
