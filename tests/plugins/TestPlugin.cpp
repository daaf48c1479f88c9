// A test-only plug-in that derives from PluginBase directly. One source, many
// libraries: KV_TEST_VARIANT selects a fault so the host-level tests can see
// each refusal of the life cycle with its own log line.
#include "framework/PluginBase.h"

#include "framework/Registration.h"
#include "ffgl/ffglex/FFGLScopedBindings.h"


#ifndef KV_TEST_VARIANT
#define KV_TEST_VARIANT 0
#endif

namespace kelvaro {
namespace {

// The build passes one of these numbers as KV_TEST_VARIANT, so renumbering an entry changes which
// fault a library is built with. BadLayoutAndKind carries two faults at once, so a test can see
// which refusal comes first.
enum Variant {
    Healthy = 0,
    BadLayout = 1,     // duplicate parameter name
    WrongKind = 2,     // metadata says Mixer, class says Source
    CannotInit = 3,    // canInitialise refuses with a reason
    BadShader = 4,     // body does not compile
    BadResources = 5,  // initResources fails
    BadLayoutAndKind = 6,
    BadModTarget = 7,     // target index == number of own parameters
    OptionModTarget = 8,  // target names an Option parameter
    NoModTargets = 9,
    ModTargetOutOfRange = 10,
    EmptyReason = 11,  // canInitialise refuses without a reason
};

constexpr int kVariant = KV_TEST_VARIANT;

const char* const kBody = R"GLSL(
uniform vec3 uColor;
uniform float uLevel;
void main() {
    fragColor = vec4(uColor * uLevel, 1.0);
}
)GLSL";

// The third line is no GLSL statement, so the compiler has to reject it; the lines around it are
// well formed.
const char* const kBrokenBody = "void main() {\n    fragColor = vec4(1.0);\n    this is not glsl;\n}\n";

class TestSource final : public PluginBase {
public:
    explicit TestSource(const PluginMetadata* md) : PluginBase(md) {
        SetMinInputs(0);
        SetMaxInputs(0);
        std::vector<ParamDesc> descs;
        descs.push_back(FloatParam(0, "Level", 1.0f, 0.0f, 1.0f, 0.05f));
        descs.push_back(IntParam(1, "Count", 8, 1, 256));
        descs.push_back(BoolParam(2, "Enabled", true));
        descs.push_back(ParamDesc(3, "Trigger", ParamKind::Event, 0.0f, 0.0f, 1.0f));
        descs.push_back(OptionParam(4, "Mode", {"Alpha", "Beta", "Gamma"}, 2));
        descs.push_back(XPosParam(5, "Center X", 0.5f, 0.0f));
        descs.push_back(YPosParam(6, "Center Y", 0.5f, 0.0f));
        descs.push_back(ColorParam(7, "Red", ParamKind::Red, 1.0f));
        descs.push_back(ColorParam(8, "Green", ParamKind::Green, 0.5f));
        descs.push_back(ColorParam(9, "Blue", ParamKind::Blue, 0.25f));
        descs.push_back(ParamDesc(10, "Opacity Level", ParamKind::Alpha, 1.0f, 0.0f, 1.0f));
        descs.push_back(makeCyclic(FloatParam(11, "Angle", 0.0f, 0.0f, 360.0f, 0.0f)));
        descs.push_back(FloatParam(12, "Scale", 1.0f, 0.25f, 4.0f, 0.0f));
        // 13 is the next free index, so the name is the sole clash: "Level" is already taken by
        // index 0.
        if (kVariant == BadLayout || kVariant == BadLayoutAndKind) {
            descs.push_back(FloatParam(13, "Level", 0.0f, 0.0f, 1.0f, 0.0f));
        }

        ModulationConfig config;
        // Targets are parameter indices: Level, Scale, Angle and Count. mod1Target and mod2Target
        // are positions in this list, so mod2Target = 1 means Scale (index 12), not Count.
        config.targets = {0, 12, 11, 1};
        config.mod1Source = static_cast<int32_t>(ModSource::Bass);
        config.mod1Target = 0;
        config.mod1Depth = 0.5f;
        config.mod2Source = static_cast<int32_t>(ModSource::LFO);
        config.mod2Target = 1;
        config.mod2Depth = 0.25f;
        // The table holds 13 entries here, so 13 is one past the last valid index, 12. The size
        // must be read before setupParameters, which is handed the table by move.
        if (kVariant == BadModTarget) config.targets = {0, static_cast<uint32_t>(descs.size())};
        if (kVariant == OptionModTarget) config.targets = {0, 4};
        if (kVariant == NoModTargets) config.targets.clear();
        // With four targets the valid positions are 0 to 3, so 4 is the first one outside.
        if (kVariant == ModTargetOutOfRange) config.mod2Target = config.targets.size();
        setupParameters(std::move(descs), config);
    }

    const char* fragmentBody() override { return kVariant == BadShader ? kBrokenBody : kBody; }

    void setUniforms(ffglex::FFGLShader& shader) override {
        // The arguments are the indices given in the constructor, so moving a parameter there
        // means changing it here too. With the defaults the shader gets the colour (1, 0.5, 0.25)
        // at level 1.
        shader.Set("uColor", paramValue(7), paramValue(8), paramValue(9));
        shader.Set("uLevel", paramValue(0));
    }

    void update(float dt) override { elapsed += dt; }

    bool initResources() override { return kVariant != BadResources; }

    PluginKind kind() const override { return PluginKind::Source; }
    const char* kindPrelude() const override { return "// test prelude\n"; }

    FFUInt32 renderFrame(ProcessOpenGLStruct*) override {
        // Must come before the uniforms, because GL writes uniform values to the program currently
        // in use.
        ffglex::ScopedShaderBinding program(mainShader.GetGLID());
        setFrameUniforms();
        setUniforms(mainShader);
        quad.Draw();
        return FF_SUCCESS;
    }

    bool canInitialise(std::string* reason) override {
        if (kVariant == CannotInit) {
            // The caller may pass null when it does not want the text.
            if (reason) *reason = "test refuses to initialise";
            return false;
        }
        // Leaves the reason untouched, so the host side has to cope with a refusal that explains
        // nothing.
        if (kVariant == EmptyReason) return false;
        return true;
    }

private:
    double elapsed = 0.0;
};

// The kind is switched here alone; kind() answers Source in each variant, and that makes the
// mismatch.
const PluginMetadata kMetadata = {
    "KT01",
    "KV Test Source",
    (kVariant == WrongKind || kVariant == BadLayoutAndKind) ? PluginKind::Mixer : PluginKind::Source,
    1,
    0,
    "A test-only source that draws one colour.",
    nullptr,
};

// A namespace-scope object, so its initialiser registers the plug-in while the library is being
// loaded.
CFFGLPluginInfo pluginInfo = registerPlugin<TestSource, kMetadata>();

}  // namespace
}  // namespace kelvaro
