#include "sources/procedural_grid/ProceduralGridSource.h"

#include "framework/FrameClock.h"
#include "framework/Registration.h"

namespace kelvaro {

// The extern is required: a const at namespace scope has internal linkage by default and would
// need an initialiser here.
extern const char* const proceduralGridBody;

namespace {

// The constructor pushes its descriptors in this same order, so each value is also the position of
// its descriptor. Insert or move an entry in both places together.
enum Param : uint32_t {
    Mode, Speed, GridDensity, Horizon, Perspective, WaveAmount, WaveFrequency, WaveSpeed, LineWidth, Glow,
    ColorR, ColorG, ColorB, HorizonGlow, Fog, Brightness, Background,
};

// The position in the list is the number the shader receives in uMode, so reordering the names
// changes what each choice draws.
std::vector<std::string> modeNames() { return {"Floor", "Floor + Ceiling", "Flat"}; }
std::vector<std::string> backgroundNames() { return {"Black", "Transparent"}; }

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

ProceduralGridSource::ProceduralGridSource(const PluginMetadata* metadata_) : SourcePluginBase(metadata_) {
    std::vector<ParamDesc> descs;
    descs.push_back(OptionParam(Mode,          "Mode",           modeNames(), 0));
    descs.push_back(FloatParam (Speed,         "Speed",          1.0f,  -4.0f, 4.0f,  0.1f));
    descs.push_back(FloatParam (GridDensity,   "Grid Density",   6.0f,   1.0f, 20.0f, 0.1f));
    descs.push_back(FloatParam (Horizon,       "Horizon",        0.55f,  0.0f, 1.0f,  0.05f));
    descs.push_back(FloatParam (Perspective,   "Perspective",    0.5f,   0.0f, 1.0f,  0.05f));
    descs.push_back(FloatParam (WaveAmount,    "Wave Amount",    0.25f,  0.0f, 1.0f,  0.05f));
    descs.push_back(FloatParam (WaveFrequency, "Wave Frequency", 2.0f,   0.5f, 10.0f, 0.05f));
    descs.push_back(FloatParam (WaveSpeed,     "Wave Speed",     1.0f,  -4.0f, 4.0f,  0.0f));
    descs.push_back(FloatParam (LineWidth,     "Line Width",     0.3f,   0.0f, 1.0f,  0.05f));
    descs.push_back(FloatParam (Glow,          "Glow",           0.5f,   0.0f, 1.0f,  0.05f));
    descs.push_back(ColorParam (ColorR,        "Color",          ParamKind::Red,   1.0f));
    descs.push_back(ColorParam (ColorG,        "Color_Green",    ParamKind::Green, 0.2f));
    descs.push_back(ColorParam (ColorB,        "Color_Blue",     ParamKind::Blue,  0.85f));
    descs.push_back(FloatParam (HorizonGlow,   "Horizon Glow",   0.5f,   0.0f, 1.0f,  0.05f));
    descs.push_back(FloatParam (Fog,           "Fog",            0.4f,   0.0f, 1.0f,  0.05f));
    descs.push_back(FloatParam (Brightness,    "Brightness",     1.0f,   0.0f, 2.0f,  0.05f));
    descs.push_back(OptionParam(Background,    "Background",     backgroundNames(), 0));

    ModulationConfig config;
    // Wave Speed is left out of the targets, so modulation cannot be routed to it.
    config.targets = {Speed, GridDensity, Horizon, Perspective, WaveAmount, WaveFrequency,
                      LineWidth, Glow, HorizonGlow, Fog, Brightness};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    // Targets are positions in config.targets, not Param values: 4 counts Speed, GridDensity,
    // Horizon, Perspective, WaveAmount from zero, whereas Param 4 is Perspective. Editing the list
    // above shifts these numbers.
    config.mod1Target = 4;  // Wave Amount
    config.mod1Depth = 0.4f;
    config.mod2Source = static_cast<int32_t>(ModSource::Tempo);
    config.mod2Target = 7;  // Glow
    config.mod2Depth = 0.4f;
    setupParameters(std::move(descs), config);
}

const char* ProceduralGridSource::fragmentBody() { return proceduralGridBody; }

void ProceduralGridSource::update(float dt) {
    const double d = static_cast<double>(dt);
    const double speed = static_cast<double>(paramValue(Speed));
    scroll = speed * d + scroll;
    // The floor moves by the products the body would otherwise take of the
    // whole distance, so "Grid Density" and "Wave Frequency" change the floor
    // only by what they change at the current depth, however far it has run.
    linePhase = speed * static_cast<double>(paramValue(GridDensity)) * 0.25 * d + linePhase;
    waveScroll = speed * static_cast<double>(paramValue(WaveFrequency)) * 0.5 * d + waveScroll;
    wavePhase = static_cast<double>(paramValue(WaveSpeed)) * d + wavePhase;
}

bool ProceduralGridSource::initResources() {
    scroll = 0.0;
    linePhase = 0.0;
    waveScroll = 0.0;
    wavePhase = 0.0;
    return true;
}

void ProceduralGridSource::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uMode", paramInt(Mode));
    // Whole cells of the flat grid, whole lines and turns of the floor: each
    // folds where the picture repeats, so it keeps its precision.
    shader.Set("uScroll", wrapPhase(scroll, 1.0));
    shader.Set("uLinePhase", wrapPhase(linePhase, 1.0));
    shader.Set("uWaveScroll", wrapPhase(waveScroll, kTwoPi));
    shader.Set("uCells", paramValue(GridDensity));
    shader.Set("uHorizon", paramValue(Horizon));
    shader.Set("uPerspective", paramValue(Perspective));
    shader.Set("uWaveAmount", paramValue(WaveAmount));
    shader.Set("uWaveFrequency", paramValue(WaveFrequency));
    // Ten cycles: the flat grid's second wave term runs at 1.3 times the
    // phase, and 13 whole turns keep it as seamless as the first at the fold.
    shader.Set("uWavePhase", wrapPhase(wavePhase, 10.0) * 6.2831855f);
    shader.Set("uLineWidth", paramValue(LineWidth));
    shader.Set("uGlow", paramValue(Glow));
    shader.Set("uColor", paramValue(ColorR), paramValue(ColorG), paramValue(ColorB));
    shader.Set("uHorizonGlow", paramValue(HorizonGlow));
    shader.Set("uFog", paramValue(Fog));
    shader.Set("uBrightness", paramValue(Brightness));
    shader.Set("uTransparent", paramInt(Background));
}

// --- registration ---
namespace {

const PluginMetadata kMetadata = {
    "KS06",
    "KV Neon Grid",
    PluginKind::Source,
    1,
    0,
    "Animated perspective grid with wave deformation, fog and horizon glow.",
    nullptr,
};

// The metadata is a template argument, so it has to stay an object with static storage.
// Registration happens during static initialisation, before any call from the host.
CFFGLPluginInfo pluginInfo = registerPlugin<ProceduralGridSource, kMetadata>();

}  // namespace
}  // namespace kelvaro
