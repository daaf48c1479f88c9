/*
 * Offers the controls of a grid-of-shapes wipe and passes their values to its shader. Menu choices
 * travel as plain indices, so the order of the names in the two helper functions is a contract
 * with the shader body. The constructor hands parameters and modulation defaults to
 * setupParameters, and setUniforms reads the values back by the same ids.
 */
#include "mixers/shape_wipe/ShapeWipeMixer.h"

#include "framework/Registration.h"

namespace kelvaro {

extern const char* const shapeWipeBody;

namespace {

std::vector<std::string> shapeNames() { return {"Circles", "Squares", "Diamonds", "Triangles", "Hexagons"}; }

// The kvRevealOrder numbering, then the seeded order.
std::vector<std::string> directionNames() {
    // The index goes out unchanged as uDirection: Left to Right is 0 and Random is 6. Inserting a
    // name in the middle would renumber the ones after it.
    return {"Left to Right", "Right to Left", "Bottom to Top", "Top to Bottom", "From Center", "To Center", "Random"};
}

}  // namespace

ShapeWipeMixer::ShapeWipeMixer(const PluginMetadata* md) : MixerPluginBase(md) {
    std::vector<ParamDesc> descs;
    descs.push_back(TransitionParam());
    descs.push_back(OptionParam(Shape,     "Shape",     shapeNames(), 0));
    descs.push_back(FloatParam (Density,   "Density",   8.0f,  1.0f, 40.0f, 0.0f));
    descs.push_back(OptionParam(Direction, "Direction", directionNames(), 0));
    descs.push_back(FloatParam (Spread,    "Spread",    1.0f,  0.0f, 3.0f, 0.0f));
    // Cyclic since 0 and 360 degrees are the same angle, so a value driven past one end can wrap.
    descs.push_back(makeCyclic(FloatParam(Rotation, "Rotation", 0.0f, 0.0f, 360.0f, 0.0f)));
    descs.push_back(FloatParam (Softness,  "Softness",  0.02f, 0.0f, 0.5f, 0.0f));
    descs.push_back(IntParam   (Seed,      "Seed",      1, 0, 999));

    ModulationConfig config;
    // Target numbers count along this list: 0 is Rotation here, although its Param id is 5.
    config.targets = {Rotation, Spread, Density, Softness};
    config.mod1Source = static_cast<int32_t>(ModSource::Bass);
    config.mod1Target = 0;  // Rotation
    config.mod1Depth = 0.25f;
    config.mod2Source = static_cast<int32_t>(ModSource::Off);
    config.mod2Target = 0;
    config.mod2Depth = 0.5f;
    setupParameters(std::move(descs), config);
}

const char* ShapeWipeMixer::fragmentBody() { return shapeWipeBody; }

void ShapeWipeMixer::setUniforms(ffglex::FFGLShader& shader) {
    shader.Set("uShape", paramInt(Shape));
    shader.Set("uDensity", paramValue(Density));
    shader.Set("uDirection", paramInt(Direction));
    shader.Set("uSpread", paramValue(Spread));
    shader.Set("uRotation", paramValue(Rotation));
    shader.Set("uSoftness", paramValue(Softness));
    // The cast selects the float overload of Set. An integer upload to a float uniform is an error
    // in OpenGL, and whole numbers up to 999 are exact in a float.
    shader.Set("uSeed", static_cast<float>(paramInt(Seed)));
}

namespace {

const PluginMetadata kMetadata = {
    "KM07",
    "KV Shape Wipe",
    PluginKind::Mixer,
    1,
    0,
    "Geometric wipe: a grid of growing circles, squares, diamonds, triangles or hexagons.",
    "KV Shapes",
};

CFFGLPluginInfo pluginInfo = registerPlugin<ShapeWipeMixer, kMetadata>();

}  // namespace
}  // namespace kelvaro
