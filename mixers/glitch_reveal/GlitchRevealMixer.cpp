/*
 * Sets up a blocky glitch transition: its parameters, its default modulation and the uniforms its
 * shader reads. The parameter ids given to the constructor are the ones setUniforms() reads back
 * on each frame, when the base class has already bound the program and both inputs. Registration
 * happens through a static object when the library is loaded.
 */
#include "mixers/glitch_reveal/GlitchRevealMixer.h"

#include "framework/Registration.h"

namespace kelvaro {

extern const char* const glitchRevealBody;

namespace {

// The kvRevealOrder numbering.
std::vector<std::string> directionNames() {
    return {"Left to Right", "Right to Left", "Bottom to Top", "Top to Bottom", "From Center", "To Center"};
}

}  // namespace

GlitchRevealMixer::GlitchRevealMixer(const PluginMetadata* md) : MixerPluginBase(md) {
    std::vector<ParamDesc> descs;
    descs.push_back(TransitionParam());
    // The list index is what uDirection receives, so the order of the names is part of the
    // shader's contract: "From Center" is sent as 4.
    descs.push_back(OptionParam(Direction, "Direction",  directionNames(), 0));
    // The minimum is 0.01 and not 0, so the unmodulated block size never vanishes.
    descs.push_back(FloatParam (BlockSize, "Block Size", 0.06f, 0.01f, 0.25f, 0.0f));
    descs.push_back(FloatParam (RGBSplit,  "RGB Split",  0.5f,  0.0f,  1.0f,  0.0f));
    descs.push_back(FloatParam (Intensity, "Intensity",  0.7f,  0.0f,  1.0f,  0.0f));
    descs.push_back(FloatParam (Speed,     "Speed",      12.0f, 0.0f,  30.0f, 0.0f));
    descs.push_back(IntParam   (Seed,      "Seed",       1, 0, 999));

    ModulationConfig config;
    config.targets = {Intensity, RGBSplit, BlockSize, Speed};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 0;  // Intensity
    config.mod1Depth = 0.5f;
    config.mod2Source = static_cast<int32_t>(ModSource::Treble);
    config.mod2Target = 1;  // RGB Split
    config.mod2Depth = 0.4f;
    setupParameters(std::move(descs), config);
}

const char* GlitchRevealMixer::fragmentBody() { return glitchRevealBody; }

void GlitchRevealMixer::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uDirection", paramInt(Direction));
    shader.Set("uBlockSize", paramValue(BlockSize));
    shader.Set("uRGBSplit", paramValue(RGBSplit));
    shader.Set("uIntensity", paramValue(Intensity));
    shader.Set("uSpeed", paramValue(Speed));
    // The cast selects the float overload, while uDirection goes out as an integer. OpenGL rejects
    // a uniform call of the wrong type; values up to 999 are exact in a float.
    shader.Set("uSeed", static_cast<float>(paramInt(Seed)));
}

namespace {

const PluginMetadata kMetadata = {
    "KM01",
    "KV Glitch Reveal",
    PluginKind::Mixer,
    1,
    0,
    "Glitch transition: a blocky wipe with sliding bands, flicker and RGB separation.",
    "KV Glitch",
};

CFFGLPluginInfo pluginInfo = registerPlugin<GlitchRevealMixer, kMetadata>();

}  // namespace
}  // namespace kelvaro
