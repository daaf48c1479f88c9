/*
 * Turns a host frame for a one-input effect into a single draw of the main shader. renderFrame
 * refuses unusable input, then render binds program, unit and texture, uploads the uniforms shared
 * by effects and lets setUniforms add those of the subclass before the quad is drawn.
 */
#include "effects/EffectPluginBase.h"

#include "ffgl/ffglex/FFGLScopedBindings.h"

namespace kelvaro {

EffectPluginBase::EffectPluginBase(const PluginMetadata* metadata_) : PluginBase(metadata_) {
    SetMinInputs(1);
    SetMaxInputs(1);
}

PluginKind EffectPluginBase::kind() const { return PluginKind::Effect; }

const char* EffectPluginBase::kindPrelude() const { return effectPrelude; }

FFUInt32 EffectPluginBase::renderFrame(ProcessOpenGLStruct* frame) {
    if (!frame || frame->numInputTextures < 1 || !frame->inputTextures) {
        return FF_FAIL;
    }
    const FFGLTextureStruct* input = frame->inputTextures[0];
    if (!input || input->Width == 0 || input->Height == 0) {
        return FF_FAIL;
    }
    return render(*input);
}

namespace {

// A hardware size of 0, or one smaller than the content, is taken as the
// content's own: the fraction never exceeds 1 and never divides by 0.
float contentFraction(FFUInt32 content, FFUInt32 hardware) {
    // Content 1920 in a 2048 texture gives 0.9375.
    return hardware < content ? 1.0f : static_cast<float>(content) / static_cast<float>(hardware);
}

}  // namespace

FFUInt32 EffectPluginBase::render(const FFGLTextureStruct& input) {
    // Bound before the Set calls, since uniforms go to the program in use. The scoped objects undo
    // their bindings in reverse order on return.
    ffglex::ScopedShaderBinding program(mainShader.GetGLID());
    ffglex::ScopedSamplerActivation unit(0);
    ffglex::Scoped2DTextureBinding texture(input.Handle);

    mainShader.Set("uInput", 0);
    mainShader.Set("uInputMaxUV", contentFraction(input.Width, input.HardwareWidth),
                   contentFraction(input.Height, input.HardwareHeight));
    mainShader.Set("uInputSize", static_cast<float>(input.Width), static_cast<float>(input.Height));
    setFrameUniforms();
    setUniforms(mainShader);

    quad.Draw();
    return FF_SUCCESS;
}

}  // namespace kelvaro
