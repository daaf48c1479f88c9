#include "mixers/MixerPluginBase.h"

#include "ffgl/ffglex/FFGLScopedBindings.h"

namespace kelvaro {

MixerPluginBase::MixerPluginBase(const PluginMetadata* metadata_) : PluginBase(metadata_) {
    SetMinInputs(2);
    SetMaxInputs(2);
}

ParamDesc MixerPluginBase::TransitionParam() { return FloatParam(0, "Opacity", 0.0f, 0.0f, 1.0f, 0.0f); }

PluginKind MixerPluginBase::kind() const { return PluginKind::Mixer; }

const char* MixerPluginBase::kindPrelude() const { return mixerPrelude; }

namespace {

// A hardware size of 0, or one smaller than the content, is taken as the
// content's own: the fraction never exceeds 1 and never divides by 0. An
// empty content keeps the fraction 0 whatever the host reports.
float contentFraction(FFUInt32 content, FFUInt32 hardware) {
    if (content == 0) return 0.0f;
    return hardware < content ? 1.0f : static_cast<float>(content) / static_cast<float>(hardware);
}

void setMaxUV(ffglex::FFGLShader& shader, const char* name, const FFGLTextureStruct& input) {
    shader.Set(name, contentFraction(input.Width, input.HardwareWidth),
               contentFraction(input.Height, input.HardwareHeight));
}

void setSize(ffglex::FFGLShader& shader, const char* name, const FFGLTextureStruct& input) {
    shader.Set(name, static_cast<float>(input.Width), static_cast<float>(input.Height));
}

}  // namespace

FFUInt32 MixerPluginBase::renderFrame(ProcessOpenGLStruct* frame) {
    if (!frame || frame->numInputTextures < 2 || !frame->inputTextures) {
        return FF_FAIL;
    }
    const FFGLTextureStruct* a = frame->inputTextures[0];
    const FFGLTextureStruct* b = frame->inputTextures[1];
    if (!a || !b) {
        return FF_FAIL;
    }

    // Declared in this order so that they end in reverse: B unbound on unit
    // 1, back to unit 0, A unbound there, then program 0.
    ffglex::ScopedShaderBinding program(mainShader.GetGLID());
    ffglex::ScopedSamplerActivation unitA(0);
    ffglex::Scoped2DTextureBinding textureA(a->Handle);
    ffglex::ScopedSamplerActivation unitB(1);
    ffglex::Scoped2DTextureBinding textureB(b->Handle);

    mainShader.Set("uInputA", 0);
    mainShader.Set("uInputB", 1);
    setMaxUV(mainShader, "uInputAMaxUV", *a);
    setMaxUV(mainShader, "uInputBMaxUV", *b);
    setSize(mainShader, "uInputASize", *a);
    setSize(mainShader, "uInputBSize", *b);
    mainShader.Set("uProgress", paramValue(0));
    setFrameUniforms();
    setUniforms(mainShader);

    quad.Draw();
    return FF_SUCCESS;
}

bool MixerPluginBase::canInitialise(std::string* reason) {
    const ParamDesc* p = layout.get(0);
    if (p && p->name == "Opacity" && p->kind == ParamKind::Float && p->min == 0.0f && p->max == 1.0f &&
        p->smoothing == 0.0f) {
        return true;
    }
    if (reason) {
        *reason = "mixers must declare MixerPluginBase::TransitionParam() as parameter 0";
    }
    return false;
}

}  // namespace kelvaro
