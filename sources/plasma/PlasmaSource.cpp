/*
 * Animates a plasma field with one clock for its movement and another for its colours. update
 * advances both from their own controls, so the colours can cycle while the field stands still.
 * setUniforms narrows the clocks to float and sends them with the other controls, and
 * initResources resets them.
 */
#include "sources/plasma/PlasmaSource.h"

#include "framework/Registration.h"

#include <cmath>

namespace kelvaro {

extern const char* const plasmaBody;

namespace {

enum Param : uint32_t { Palette, Speed, Scale, Frequency, Complexity, ColorCycle, Brightness, Alpha };

std::vector<std::string> paletteNames() { return {"Neon", "Fire", "Ocean", "Acid", "Mono"}; }

}  // namespace

PlasmaSource::PlasmaSource(const PluginMetadata* metadata_) : SourcePluginBase(metadata_) {
    std::vector<ParamDesc> descs;
    descs.push_back(OptionParam(Palette,    "Palette",     paletteNames(), 0));
    descs.push_back(FloatParam (Speed,      "Speed",       1.0f, 0.0f,  4.0f, 0.1f));
    descs.push_back(FloatParam (Scale,      "Scale",       1.0f, 0.25f, 4.0f, 0.1f));
    descs.push_back(FloatParam (Frequency,  "Frequency",   2.0f, 0.5f,  8.0f, 0.1f));
    // A whole number from 1 to 6. It is also a modulation target, and setUniforms reads it with
    // paramInt so that the shader gets an integer.
    descs.push_back(IntParam   (Complexity, "Complexity",  3,    1,     6));
    descs.push_back(FloatParam (ColorCycle, "Color Cycle", 0.1f, 0.0f,  2.0f, 0.1f));
    descs.push_back(FloatParam (Brightness, "Brightness",  1.0f, 0.0f,  2.0f, 0.1f));
    descs.push_back(FloatParam (Alpha,      "Alpha",       1.0f, 0.0f,  1.0f, 0.1f));

    ModulationConfig config;
    // Targets are numbered within this list: 4 is ColorCycle and 2 is Frequency. The ids run one
    // higher, because Palette holds id 0 and is not listed.
    config.targets = {Speed, Scale, Frequency, Complexity, ColorCycle, Brightness, Alpha};
    config.mod1Source = static_cast<int32_t>(ModSource::Mid);
    config.mod1Target = 4;  // Color Cycle
    config.mod1Depth = 0.5f;
    config.mod2Source = static_cast<int32_t>(ModSource::Treble);
    config.mod2Target = 2;  // Frequency
    config.mod2Depth = 0.3f;
    setupParameters(std::move(descs), config);
}

const char* PlasmaSource::fragmentBody() { return plasmaBody; }

void PlasmaSource::update(float dt) {
    const double d = static_cast<double>(dt);
    // Summing the steps means a new Speed affects only later frames; multiplying total time by
    // Speed would throw the field to another moment.
    phase = static_cast<double>(paramValue(Speed)) * d + phase;
    // Every palette has period 1, so the remainder never shows as a jump.
    colorPhase = std::fmod(static_cast<double>(paramValue(ColorCycle)) * d + colorPhase, 1.0);
}

bool PlasmaSource::initResources() {
    phase = 0.0;
    colorPhase = 0.0;
    return true;
}

void PlasmaSource::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uPalette", paramInt(Palette));
    // The field is not periodic in time: folding the phase would make it jump.
    shader.Set("uPhase", static_cast<float>(phase));
    // A double just under 1 can round up to 1.0 in this conversion, which is the same colour as 0
    // because the palettes repeat with period 1.
    shader.Set("uColorPhase", static_cast<float>(colorPhase));
    shader.Set("uScale", paramValue(Scale));
    shader.Set("uFrequency", paramValue(Frequency));
    shader.Set("uComplexity", paramInt(Complexity));
    shader.Set("uBrightness", paramValue(Brightness));
    shader.Set("uAlpha", paramValue(Alpha));
}

// --- registration ---
namespace {

const PluginMetadata kMetadata = {
    "KS01",
    "KV Plasma",
    PluginKind::Source,
    1,
    0,
    "Animated plasma generator with palettes, frequency, scale and complexity controls.",
    nullptr,
};

CFFGLPluginInfo pluginInfo = registerPlugin<PlasmaSource, kMetadata>();

}  // namespace
}  // namespace kelvaro
