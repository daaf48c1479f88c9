/*
 * Renders a generator as a single quad, with no inputs accepted from the host. Frame-wide uniforms
 * are set before the plugin's own.
 */
#include "sources/SourcePluginBase.h"

#include "ffgl/ffglex/FFGLScopedBindings.h"

namespace kelvaro {

SourcePluginBase::SourcePluginBase(const PluginMetadata* metadata_) : PluginBase(metadata_) {
    SetMinInputs(0);
    SetMaxInputs(0);
}

PluginKind SourcePluginBase::kind() const { return PluginKind::Source; }

const char* SourcePluginBase::kindPrelude() const { return sourcePrelude; }

FFUInt32 SourcePluginBase::renderFrame(ProcessOpenGLStruct* /*frame*/) {
    // Stays bound until return, since uniform uploads and the draw use the current program.
    ffglex::ScopedShaderBinding program(mainShader.GetGLID());
    setFrameUniforms();
    setUniforms(mainShader);
    quad.Draw();
    return FF_SUCCESS;
}

}  // namespace kelvaro
