// A test-only mixer whose parameter 0 is a near miss of the transition
// parameter. One source, one library per variant (KV_BADMIXER_VARIANT), so
// the host-level tests can see the mixer base accept or refuse each.
#include "mixers/MixerPluginBase.h"

#include "framework/Registration.h"

#ifndef KV_BADMIXER_VARIANT
#define KV_BADMIXER_VARIANT 0
#endif

namespace kelvaro {
namespace {

enum Variant {
    LowerCaseName = 0,  // "opacity"
    RangeToTwo = 1,     // 0..2
    Smoothed = 2,       // smoothing 0.05
    IntegerKind = 3,    // Integer 0..1
    HalfDefault = 4,    // default 0.5: accepted
    Cyclic = 5,         // cyclic flag: accepted
};

constexpr int kVariant = KV_BADMIXER_VARIANT;

const char* const kBody = R"GLSL(
void main() {
    fragColor = mix(kvSampleA(vTexCoord), kvSampleB(vTexCoord), clamp(uProgress, 0.0, 1.0));
}
)GLSL";

ParamDesc parameterZero() {
    switch (kVariant) {
        case LowerCaseName: return FloatParam(0, "opacity", 0.0f, 0.0f, 1.0f, 0.0f);
        case RangeToTwo: return FloatParam(0, "Opacity", 0.0f, 0.0f, 2.0f, 0.0f);
        case Smoothed: return FloatParam(0, "Opacity", 0.0f, 0.0f, 1.0f, 0.05f);
        case IntegerKind: return IntParam(0, "Opacity", 0, 0, 1);
        case HalfDefault: return FloatParam(0, "Opacity", 0.5f, 0.0f, 1.0f, 0.0f);
        default: return makeCyclic(MixerPluginBase::TransitionParam());
    }
}

class BadMixer final : public MixerPluginBase {
public:
    explicit BadMixer(const PluginMetadata* md) : MixerPluginBase(md) {
        std::vector<ParamDesc> descs;
        descs.push_back(parameterZero());
        descs.push_back(FloatParam(1, "Amount", 0.5f, 0.0f, 1.0f, 0.0f));
        ModulationConfig config;
        config.targets = {1};
        setupParameters(std::move(descs), config);
    }

    const char* fragmentBody() override { return kBody; }
    void setUniforms(ffglex::FFGLShader&) override {}
};

const PluginMetadata kMetadata = {
    "KTM0", "KV Bad Mixer", PluginKind::Mixer, 1, 0, "A test-only mixer with a near-miss parameter 0.", "KV Bad",
};

CFFGLPluginInfo pluginInfo = registerPlugin<BadMixer, kMetadata>();

}  // namespace
}  // namespace kelvaro
