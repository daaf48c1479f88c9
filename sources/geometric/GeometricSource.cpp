/*
 * Animates a grid of shapes from two accumulated quantities, animation cycles and turns. update
 * integrates the Speed and Spin controls into them, and setUniforms uploads just the part within
 * one period together with the remaining controls. Keeping the running sums on this side means a
 * speed change never shifts the picture by itself. initResources returns both sums to zero.
 */
#include "sources/geometric/GeometricSource.h"

#include "framework/FrameClock.h"
#include "framework/Registration.h"

namespace kelvaro {

extern const char* const geometricBody;

namespace {

// The constructor adds its descriptors in this same order, so an id is also the position of its
// entry in descs.
enum Param : uint32_t {
    Shape, Sides, Grid, Size, Outline, Rotation, Spin, Animation, Speed,
    ColorR, ColorG, ColorB, Color2R, Color2G, Color2B, Brightness, Background,
};

// Shape and animation indices reach the shader unchanged as uShape and uAnimation, so reordering
// either menu changes what a number selects there.
std::vector<std::string> shapeNames() { return {"Circles", "Squares", "Triangles", "Hexagons", "Polygons", "Lines"}; }
std::vector<std::string> animationNames() { return {"None", "Pulse", "Wave", "Alternate"}; }
std::vector<std::string> backgroundNames() { return {"Black", "Transparent"}; }

}  // namespace

GeometricSource::GeometricSource(const PluginMetadata* metadata_) : SourcePluginBase(metadata_) {
    std::vector<ParamDesc> descs;
    descs.push_back(OptionParam(Shape,      "Shape",         shapeNames(), 0));
    descs.push_back(IntParam   (Sides,      "Sides",         5, 3, 12));
    descs.push_back(FloatParam (Grid,       "Grid",          6.0f, 1.0f, 20.0f, 0.1f));
    descs.push_back(FloatParam (Size,       "Size",          0.7f, 0.0f, 1.0f,  0.05f));
    descs.push_back(FloatParam (Outline,    "Outline",       0.0f, 0.0f, 1.0f,  0.05f));
    descs.push_back(makeCyclic(FloatParam(Rotation, "Rotation", 0.0f, 0.0f, 360.0f, 0.05f)));
    // Signed: negative values turn the other way, and 0 holds the angle reached so far.
    descs.push_back(FloatParam (Spin,       "Spin",          0.0f, -1.0f, 1.0f, 0.0f));
    descs.push_back(OptionParam(Animation,  "Animation",     animationNames(), 2));
    descs.push_back(FloatParam (Speed,      "Speed",         0.5f, 0.0f, 4.0f,  0.1f));
    descs.push_back(ColorParam (ColorR,     "Color",         ParamKind::Red,   1.0f));
    descs.push_back(ColorParam (ColorG,     "Color_Green",   ParamKind::Green, 0.8f));
    descs.push_back(ColorParam (ColorB,     "Color_Blue",    ParamKind::Blue,  0.2f));
    descs.push_back(ColorParam (Color2R,    "Color 2",       ParamKind::Red,   0.2f));
    descs.push_back(ColorParam (Color2G,    "Color 2_Green", ParamKind::Green, 0.5f));
    descs.push_back(ColorParam (Color2B,    "Color 2_Blue",  ParamKind::Blue,  1.0f));
    descs.push_back(FloatParam (Brightness, "Brightness",    1.0f, 0.0f, 2.0f,  0.05f));
    descs.push_back(OptionParam(Background, "Background",    backgroundNames(), 0));

    ModulationConfig config;
    // Targets count along this list, so 1 is Size and 3 is Rotation. Spin is absent: modulation
    // acts on the Rotation offset, not on the accumulated turn.
    config.targets = {Grid, Size, Outline, Rotation, Speed, Brightness};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 1;  // Size
    config.mod1Depth = 0.3f;
    config.mod2Source = static_cast<int32_t>(ModSource::Beat);
    config.mod2Target = 3;  // Rotation
    config.mod2Depth = 0.05f;
    setupParameters(std::move(descs), config);
}

const char* GeometricSource::fragmentBody() { return geometricBody; }

void GeometricSource::update(float dt) {
    const double d = static_cast<double>(dt);
    // With Speed 0.5 and a dt of 0.02 this adds 0.01 cycles, so 100 such updates complete one
    // animation cycle.
    phase = static_cast<double>(paramValue(Speed)) * d + phase;
    spin = static_cast<double>(paramValue(Spin)) * d + spin;
}

bool GeometricSource::initResources() {
    phase = 0.0;
    spin = 0.0;
    return true;
}

void GeometricSource::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uShape", paramInt(Shape));
    shader.Set("uSides", paramInt(Sides));
    shader.Set("uGrid", paramValue(Grid));
    shader.Set("uSize", paramValue(Size));
    shader.Set("uOutline", paramValue(Outline));
    // Adds the accumulated turn to the fixed offset, both in radians. A spin of 2.25 turns keeps
    // 0.25, giving 1.571; a Rotation of 90 degrees adds another 1.571, for half a turn in total.
    // Dropping whole turns leaves the angle equivalent and the float small.
    shader.Set("uAngle", wrapPhase(spin, 1.0) * 6.2831855f + paramValue(Rotation) * 0.017453292f);
    shader.Set("uAnimation", paramInt(Animation));
    // A phase of 7.3 goes up as 0.3. This relies on the animation repeating after exactly one
    // cycle: a shader term running at half this rate would jump at the fold.
    shader.Set("uPhase", wrapPhase(phase, 1.0));
    shader.Set("uColor1", paramValue(ColorR), paramValue(ColorG), paramValue(ColorB));
    shader.Set("uColor2", paramValue(Color2R), paramValue(Color2G), paramValue(Color2B));
    shader.Set("uBrightness", paramValue(Brightness));
    shader.Set("uTransparent", paramInt(Background));
}

// --- registration ---
namespace {

const PluginMetadata kMetadata = {
    "KS05",
    "KV Geometric",
    PluginKind::Source,
    1,
    0,
    "Animated grids of circles, squares, triangles, polygons and lines.",
    nullptr,
};

CFFGLPluginInfo pluginInfo = registerPlugin<GeometricSource, kMetadata>();

}  // namespace
}  // namespace kelvaro
