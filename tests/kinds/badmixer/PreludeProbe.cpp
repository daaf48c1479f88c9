// A test-only mixer that writes what the mixer base uploads and what the
// mixer prelude's helpers return into the pixels of a float framebuffer, so
// the host-level tests can compare them with their definitions exactly.
#include "mixers/MixerPluginBase.h"

#include "framework/Registration.h"

namespace kelvaro {
namespace {

const char* const kBody = R"GLSL(
uniform int uFunction;
uniform int uOrder;
uniform float uSoftness;
uniform float uMargin;

void main() {
    float p = uProgress;
    vec4 o = vec4(0.0);
    if (uFunction == 0) {
        o = vec4(kvBell(p), p, 0.0, 0.0);
    } else if (uFunction == 1) {
        o = vec4(kvRevealOrder(vTexCoord, uOrder), 0.0, 0.0, 0.0);
    } else if (uFunction == 2) {
        o = vec4(kvWipeVector(uOrder), 0.0, 0.0);
    } else if (uFunction == 3) {
        // Just inside both ends of the band the front may cross, its middle,
        // and every pixel across.
        o = vec4(kvSweep(-uMargin + 1e-4, p, uSoftness, uMargin), kvSweep(0.5, p, uSoftness, uMargin),
                 kvSweep(1.0 + uMargin - 1e-4, p, uSoftness, uMargin), kvSweep(vTexCoord.x, p, uSoftness, uMargin));
    } else if (uFunction == 4) {
        o = vec4(uInputAMaxUV, uInputASize);
    } else {
        o = vec4(uInputBMaxUV, uInputBSize);
    }
    fragColor = o;
}
)GLSL";

class PreludeProbe final : public MixerPluginBase {
public:
    explicit PreludeProbe(const PluginMetadata* md) : MixerPluginBase(md) {
        std::vector<ParamDesc> descs;
        // Takes index 0; the ids below continue from it in the order they are pushed.
        descs.push_back(TransitionParam());
        // The order of the names must match the uFunction branches in kBody: "Bell" is 0, and
        // "Input B" is 5, which falls to the final else.
        descs.push_back(OptionParam(1, "Function", {"Bell", "Reveal Order", "Wipe Vector", "Sweep", "Input A", "Input B"}, 0));
        descs.push_back(IntParam   (2, "Order",    0, -2, 8));
        // Smoothing is 0 here and for "Margin", so a set value is not eased over several frames
        // before the shader sees it.
        descs.push_back(FloatParam (3, "Softness", 0.0f, 0.0f, 1.0f, 0.0f));
        descs.push_back(FloatParam (4, "Margin",   0.0f, 0.0f, 1.0f, 0.0f));
        ModulationConfig config;
        // Index 3 is "Softness"; it has to follow if the parameters are renumbered.
        config.targets = {3};
        setupParameters(std::move(descs), config);
    }

    const char* fragmentBody() override { return kBody; }

    // Sets just the uniforms that kBody declares itself, by the ids given in the constructor;
    // uProgress and the input sizes are not set here.
    void setUniforms(ffglex::FFGLShader& shader) override {
        shader.Set("uFunction", paramInt(1));
        shader.Set("uOrder", paramInt(2));
        shader.Set("uSoftness", paramValue(3));
        shader.Set("uMargin", paramValue(4));
    }
};

const PluginMetadata kMetadata = {
    "KTM1", "KV Mixer Probe", PluginKind::Mixer, 1, 0, "A test-only mixer that shows its uniforms.", "KV Probe",
};

CFFGLPluginInfo pluginInfo = registerPlugin<PreludeProbe, kMetadata>();

}  // namespace
}  // namespace kelvaro
