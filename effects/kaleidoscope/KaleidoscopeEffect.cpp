/*
 * Combines eight host parameters into the uniforms of a kaleidoscope shader and registers the
 * plugin. The constructor declares the parameters and their default modulation, update() adds up
 * the spin over time, and setUniforms() joins that running spin with the fixed rotation into one
 * angle. The spin carries over from frame to frame until initResources() sets it back to zero.
 */
#include "effects/kaleidoscope/KaleidoscopeEffect.h"

#include "framework/Registration.h"

namespace kelvaro {

extern const char* const kaleidoscopeBody;

namespace {

enum Param : uint32_t { Segments, Rotation, Spin, Zoom, CenterX, CenterY, Symmetry, Blend };

// The position in this list is the number sent as uSymmetry, so reordering the names changes what
// the shader receives.
std::vector<std::string> symmetryNames() { return {"Mirrored", "Rotational"}; }

}  // namespace

KaleidoscopeEffect::KaleidoscopeEffect(const PluginMetadata* metadata_) : EffectPluginBase(metadata_) {
    std::vector<ParamDesc> descs;
    descs.push_back(           IntParam   (Segments, "Segments", 6, 2, 24));
    descs.push_back(makeCyclic(FloatParam (Rotation, "Rotation", 0.0f,  0.0f,  360.0f, 0.05f)));
    descs.push_back(           FloatParam (Spin,     "Spin",     0.0f, -1.0f,  1.0f,   0.0f));
    descs.push_back(           FloatParam (Zoom,     "Zoom",     1.0f,  0.25f, 4.0f,   0.05f));
    descs.push_back(           XPosParam  (CenterX,  "Center X", 0.5f, 0.05f));
    descs.push_back(           YPosParam  (CenterY,  "Center Y", 0.5f, 0.05f));
    descs.push_back(           OptionParam(Symmetry, "Symmetry", symmetryNames(), 0));
    descs.push_back(           FloatParam (Blend,    "Blend",    1.0f,  0.0f,  1.0f,   0.05f));

    ModulationConfig config;
    // Modulation targets are positions in this list, not Param values. Symmetry is left out, so
    // Blend sits at position 6 although its Param value is 7.
    config.targets = {Segments, Rotation, Spin, Zoom, CenterX, CenterY, Blend};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 1;  // Rotation
    config.mod1Depth = 0.25f;
    config.mod2Source = static_cast<int32_t>(ModSource::Mid);
    config.mod2Target = 3;  // Zoom
    config.mod2Depth = 0.15f;
    setupParameters(std::move(descs), config);
}

const char* KaleidoscopeEffect::fragmentBody() { return kaleidoscopeBody; }

void KaleidoscopeEffect::update(float dt) {
    // Summing speed times time lets a change of Spin alter the rate without making the angle jump:
    // 0.5 turns per second for 3 s adds 1.5 turns.
    spin += static_cast<double>(paramValue(Spin)) * static_cast<double>(dt);
}

bool KaleidoscopeEffect::initResources() {
    spin = 0.0;
    return true;
}

// A spin of 2.25 turns with Rotation at 90 degrees gives a quarter turn plus another quarter, so
// uAngle is about 3.14 radians.
void KaleidoscopeEffect::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uSegments", paramInt(Segments));
    // Only the fraction of a turn is narrowed, so the angle stays exact
    // however many turns the spin has made.
    shader.Set("uAngle", wrapPhase(spin, 1.0) * 6.2831855f + paramValue(Rotation) * 0.017453292f);
    shader.Set("uZoom", paramValue(Zoom));
    shader.Set("uCenter", paramValue(CenterX), paramValue(CenterY));
    shader.Set("uSymmetry", paramInt(Symmetry));
    shader.Set("uBlend", paramValue(Blend));
}

// --- registration ---
namespace {

const PluginMetadata kMetadata = {
    "KE11",
    "KV Kaleidoscope",
    PluginKind::Effect,
    1,
    0,
    "Kaleidoscope with segment count, rotation, spin, zoom, centre and symmetry mode.",
    nullptr,
};

CFFGLPluginInfo pluginInfo = registerPlugin<KaleidoscopeEffect, kMetadata>();

}  // namespace
}  // namespace kelvaro
