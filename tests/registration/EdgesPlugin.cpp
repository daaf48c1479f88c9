// A test-only source whose parameters sit where registration and display
// texts have edges the healthy test plug-in cannot reach: standard defaults
// outside 0..1 (which the SDK would clamp), a negative integer range, a range
// of exactly 10, a value whose text is longer than 15 characters and an option
// text longer than 15 characters.
#include "framework/PluginBase.h"

#include "framework/Registration.h"
#include "ffgl/ffglex/FFGLScopedBindings.h"


namespace kelvaro {
namespace {

class EdgesSource final : public PluginBase {
public:
    explicit EdgesSource(const PluginMetadata* md) : PluginBase(md) {
        SetMinInputs(0);
        SetMaxInputs(0);
        std::vector<ParamDesc> descs;
        descs.push_back(FloatParam (0, "Zoom",     2.5f,  0.25f, 4.0f,  0.0f));
        descs.push_back(FloatParam (1, "Offset",   -0.5f, -1.0f, 1.0f,  0.0f));
        descs.push_back(FloatParam (2, "Distance", 0.0f,  0.0f,  1e20f, 0.0f));
        descs.push_back(FloatParam (3, "Span",     0.0f,  0.0f,  10.0f, 0.0f));
        descs.push_back(IntParam   (4, "Steps",    -5,    -1000, 1000));
        descs.push_back(OptionParam(5, "Style", {"Plain", "A Very Long Option Name"}, 1));

        ModulationConfig config;
        config.targets = {0, 1};
        config.mod1Source = static_cast<int32_t>(ModSource::Off);
        config.mod1Target = 1;
        config.mod1Depth = -0.5f;
        config.mod2Source = static_cast<int32_t>(ModSource::Off);
        config.mod2Target = 0;
        config.mod2Depth = -1.0f;
        setupParameters(std::move(descs), config);
    }

    const char* fragmentBody() override { return "void main() {\n    fragColor = vec4(0.0);\n}\n"; }
    void setUniforms(ffglex::FFGLShader&) override {}
    PluginKind kind() const override { return PluginKind::Source; }
    const char* kindPrelude() const override { return "// edges prelude\n"; }

    FFUInt32 renderFrame(ProcessOpenGLStruct*) override {
        ffglex::ScopedShaderBinding program(mainShader.GetGLID());
        quad.Draw();
        return FF_SUCCESS;
    }
};

const PluginMetadata kMetadata = {
    "KT02", "KV Test Edges", PluginKind::Source, 1, 0, "A test-only source with edge-case parameters.", nullptr,
};

CFFGLPluginInfo pluginInfo = registerPlugin<EdgesSource, kMetadata>();

}  // namespace
}  // namespace kelvaro
