/*
 * Drives a falling-glyph picture from two running clocks, one for the fall and one for glyph
 * changes. update advances the clocks from the current controls, setUniforms narrows them to float
 * and uploads them with the other values, and initResources sets them back to zero. Because the
 * clocks accumulate, moving a speed control changes the rate from then on and not the position
 * already reached.
 */
#include "sources/digital_rain/DigitalRainSource.h"

#include "framework/Registration.h"

namespace kelvaro {

extern const char* const digitalRainBody;

namespace {

enum Param : uint32_t {
    Density, Speed, CharSize, TrailLength, Brightness, ColorRed, ColorGreen, ColorBlue,
    HeadHighlight, GlyphChange, Background,
};

// The index is uploaded directly as uTransparent, so Black has to stay 0 and Transparent 1.
std::vector<std::string> backgroundNames() { return {"Black", "Transparent"}; }

}  // namespace

DigitalRainSource::DigitalRainSource(const PluginMetadata* metadata_) : SourcePluginBase(metadata_) {
    std::vector<ParamDesc> descs;
    descs.push_back(FloatParam (Density,       "Density",        0.7f, 0.0f, 1.0f, 0.1f));
    descs.push_back(FloatParam (Speed,         "Speed",          1.0f, 0.0f, 4.0f, 0.1f));
    descs.push_back(FloatParam (CharSize,      "Char Size",      0.3f, 0.0f, 1.0f, 0.0f));
    descs.push_back(FloatParam (TrailLength,   "Trail Length",   0.5f, 0.0f, 1.0f, 0.1f));
    descs.push_back(FloatParam (Brightness,    "Brightness",     1.0f, 0.0f, 2.0f, 0.05f));
    // The three channels are separate parameters with neighbouring ids; setUniforms joins them
    // into one uColor vector.
    descs.push_back(ColorParam (ColorRed,      "Color",          ParamKind::Red,   0.2f));
    descs.push_back(ColorParam (ColorGreen,    "Color_Green",    ParamKind::Green, 1.0f));
    descs.push_back(ColorParam (ColorBlue,     "Color_Blue",     ParamKind::Blue,  0.45f));
    descs.push_back(BoolParam  (HeadHighlight, "Head Highlight", true));
    descs.push_back(FloatParam (GlyphChange,   "Glyph Change",   0.3f, 0.0f, 1.0f, 0.1f));
    descs.push_back(OptionParam(Background,    "Background",     backgroundNames(), 0));

    ModulationConfig config;
    // The target numbers below index this list: 3 is Brightness (Param id 4) and 4 is GlyphChange
    // (id 9).
    config.targets = {Density, Speed, TrailLength, Brightness, GlyphChange};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 3;  // Brightness
    config.mod1Depth = 0.4f;
    config.mod2Source = static_cast<int32_t>(ModSource::Treble);
    config.mod2Target = 4;  // Glyph Change
    config.mod2Depth = 0.5f;
    setupParameters(std::move(descs), config);
}

const char* DigitalRainSource::fragmentBody() { return digitalRainBody; }

void DigitalRainSource::update(float dt) {
    const float s = paramValue(Speed);
    const float gc = paramValue(GlyphChange);
    const double d = static_cast<double>(dt);
    // At Speed 1 and a dt of 0.02 the rain falls 14 * 0.02 = 0.28 rows. The sum is kept in double
    // so that small steps still count after a long run.
    fall = static_cast<double>(s * 14.0f) * d + fall;
    // The glyphs change with the rain: a stopped rain keeps its glyphs.
    change = static_cast<double>((gc * s) * 8.0f) * d + change;
}

// Restarts the picture from its first state; it acquires nothing, so it has no failure to report.
bool DigitalRainSource::initResources() {
    fall = 0.0;
    change = 0.0;
    return true;
}

void DigitalRainSource::setUniforms(ffglex::FFGLShader& shader) {
    // Neither clock is periodic in the picture: folding would make it jump.
    shader.Set("uFall", static_cast<float>(fall));
    // The default GlyphChange of 0.3 at Speed 1 advances this by 0.3 * 8 = 2.4 per unit of dt.
    shader.Set("uChange", static_cast<float>(change));
    shader.Set("uDensity", paramValue(Density));
    shader.Set("uCharSize", paramValue(CharSize));
    shader.Set("uTrail", paramValue(TrailLength));
    shader.Set("uBrightness", paramValue(Brightness));
    shader.Set("uColor", paramValue(ColorRed), paramValue(ColorGreen), paramValue(ColorBlue));
    shader.Set("uHead", paramBool(HeadHighlight) ? 1 : 0);
    shader.Set("uTransparent", paramInt(Background));
}

// --- registration ---
namespace {

const PluginMetadata kMetadata = {
    "KS02",
    "KV Digital Rain",
    PluginKind::Source,
    1,
    0,
    "Falling columns of procedural glyphs with trails, density, speed and colour controls.",
    nullptr,
};

CFFGLPluginInfo pluginInfo = registerPlugin<DigitalRainSource, kMetadata>();

}  // namespace
}  // namespace kelvaro
