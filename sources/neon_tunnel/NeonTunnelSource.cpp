/*
 * Builds a source plug-in whose travel, ring movement and turning are running sums, not functions
 * of elapsed time. The constructor declares the parameters and the default modulation, and
 * initResources() puts the sums back to zero. From then on update() adds one step to each sum, and
 * setUniforms() folds them and sends them with the parameters to the shader whose body
 * fragmentBody() returns. A static object at the end registers the class with its metadata.
 */
#include "sources/neon_tunnel/NeonTunnelSource.h"

#include "framework/Registration.h"

namespace kelvaro {

extern const char* const neonTunnelBody;

namespace {

// The constructor pushes its descriptors in this same order, so each value is both the index
// passed to a descriptor and its position in the list. Insert a parameter at the same place in
// both.
enum Param : uint32_t {
    Geometry, Speed, Rotation, Spin, Zoom, Rings, Segments, LineWidth, Glow,
    Color1Red, Color1Green, Color1Blue, Color2Red, Color2Green, Color2Blue,
    CenterX, CenterY, Fog, Brightness, Background,
};

// The position in this menu indexes sidesTable: "Hexagon" is option 3 and reads 6 sides. A new
// name needs an entry at the same position there.
std::vector<std::string> geometryNames() { return {"Circle", "Triangle", "Square", "Hexagon", "Octagon"}; }
std::vector<std::string> backgroundNames() { return {"Black", "Transparent"}; }

// Polygon sides per "Geometry" option; 0 draws circles.
constexpr int32_t sidesTable[5] = {0, 3, 4, 6, 8};

}  // namespace

NeonTunnelSource::NeonTunnelSource(const PluginMetadata* metadata_) : SourcePluginBase(metadata_) {
    std::vector<ParamDesc> descs;
    descs.push_back(OptionParam(Geometry,    "Geometry",      geometryNames(), 0));
    descs.push_back(FloatParam (Speed,       "Speed",         1.0f,   -4.0f,  4.0f,   0.1f));
    descs.push_back(makeCyclic(FloatParam(Rotation, "Rotation", 0.0f, 0.0f, 360.0f, 0.05f)));
    descs.push_back(FloatParam (Spin,        "Spin",          0.05f,  -1.0f,  1.0f,   0.0f));
    descs.push_back(FloatParam (Zoom,        "Zoom",          1.0f,   0.25f,  4.0f,   0.05f));
    descs.push_back(FloatParam (Rings,       "Rings",         4.0f,   1.0f,   20.0f,  0.1f));
    descs.push_back(IntParam   (Segments,    "Segments",      8,      0,      32));
    descs.push_back(FloatParam (LineWidth,   "Line Width",    0.3f,   0.0f,   1.0f,   0.05f));
    descs.push_back(FloatParam (Glow,        "Glow",          0.6f,   0.0f,   1.0f,   0.05f));
    descs.push_back(ColorParam (Color1Red,   "Color",         ParamKind::Red,   1.0f));
    descs.push_back(ColorParam (Color1Green, "Color_Green",   ParamKind::Green, 0.15f));
    descs.push_back(ColorParam (Color1Blue,  "Color_Blue",    ParamKind::Blue,  0.85f));
    descs.push_back(ColorParam (Color2Red,   "Color 2",       ParamKind::Red,   0.1f));
    descs.push_back(ColorParam (Color2Green, "Color 2_Green", ParamKind::Green, 0.85f));
    descs.push_back(ColorParam (Color2Blue,  "Color 2_Blue",  ParamKind::Blue,  1.0f));
    descs.push_back(XPosParam  (CenterX,     "Center X",      0.5f, 0.05f));
    descs.push_back(YPosParam  (CenterY,     "Center Y",      0.5f, 0.05f));
    descs.push_back(FloatParam (Fog,         "Fog",           0.5f,   0.0f,   1.0f,   0.05f));
    descs.push_back(FloatParam (Brightness,  "Brightness",    1.0f,   0.0f,   2.0f,   0.05f));
    descs.push_back(OptionParam(Background,  "Background",    backgroundNames(), 0));

    ModulationConfig config;
    // The two mod targets below are positions in this list, not Param values: 5 selects Glow,
    // whose Param value is 8, while Param value 5 is Rings. Reordering the list changes what the
    // defaults modulate.
    config.targets = {Speed, Rotation, Zoom, Rings, LineWidth, Glow, Fog, Brightness};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 5;  // Glow
    config.mod1Depth = 0.4f;
    config.mod2Source = static_cast<int32_t>(ModSource::Tempo);
    config.mod2Target = 7;  // Brightness
    config.mod2Depth = 0.3f;
    setupParameters(std::move(descs), config);
}

const char* NeonTunnelSource::fragmentBody() { return neonTunnelBody; }

void NeonTunnelSource::update(float dt) {
    const double d = static_cast<double>(dt);
    const double speed = static_cast<double>(paramValue(Speed));
    // Summing steps keeps the position continuous when "Speed" changes, and a negative speed runs
    // it backwards. With Speed 1, Rings 4 and dt 0.5, travel gains 0.5 and ringPhase gains 2.
    travel += speed * d;
    // The rings move by the product itself, so a change of "Rings" moves
    // them only by what it changes at the current depth, however far the
    // view has travelled.
    ringPhase += speed * static_cast<double>(paramValue(Rings)) * d;
    spin += static_cast<double>(paramValue(Spin)) * d;
}

bool NeonTunnelSource::initResources() {
    travel = 0.0;
    ringPhase = 0.0;
    spin = 0.0;
    return true;
}

void NeonTunnelSource::setUniforms(ffglex::FFGLShader& shader) {
    // An option's value is rounded and clamped to its menu, and modulation
    // never moves an option, so the index is always inside the table.
    shader.Set("uSides", sidesTable[paramInt(Geometry)]);
    shader.Set("uTravel", wrapPhase(travel, 4096.0));
    // Two rings: the ring colours alternate.
    shader.Set("uRingPhase", wrapPhase(ringPhase, 2.0));
    // Turns and degrees both become radians here. A spin of 1.25 folds to 0.25 turn, or about
    // 1.571, and a Rotation of 90 adds as much again, giving half a turn. Dropping whole turns
    // leaves the direction unchanged.
    shader.Set("uAngle", wrapPhase(spin, 1.0) * 6.2831855f + paramValue(Rotation) * 0.017453292f);
    shader.Set("uZoom", paramValue(Zoom));
    shader.Set("uRings", paramValue(Rings));
    shader.Set("uSegments", paramInt(Segments));
    shader.Set("uLineWidth", paramValue(LineWidth));
    shader.Set("uGlow", paramValue(Glow));
    shader.Set("uColor1", paramValue(Color1Red), paramValue(Color1Green), paramValue(Color1Blue));
    shader.Set("uColor2", paramValue(Color2Red), paramValue(Color2Green), paramValue(Color2Blue));
    shader.Set("uCenter", paramValue(CenterX), paramValue(CenterY));
    shader.Set("uFog", paramValue(Fog));
    shader.Set("uBrightness", paramValue(Brightness));
    // The option index itself is the flag, 0 for "Black" and 1 for "Transparent", so the order in
    // backgroundNames() matters.
    shader.Set("uTransparent", paramInt(Background));
}

// --- registration ---
namespace {

const PluginMetadata kMetadata = {
    "KS04",
    "KV Neon Tunnel",
    PluginKind::Source,
    1,
    0,
    "Animated perspective tunnel of neon rings and lines with selectable geometry.",
    nullptr,
};

// Initialising this namespace-scope object is what runs the registration, so it matters even
// though nothing here reads it.
CFFGLPluginInfo pluginInfo = registerPlugin<NeonTunnelSource, kMetadata>();

}  // namespace
}  // namespace kelvaro
