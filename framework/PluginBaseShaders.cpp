// Shader assembly and the standard per-frame uniforms of PluginBase.
#include "framework/PluginBase.h"
#include "framework/Shaders.h"

#include <string>

namespace kelvaro {

std::string assembleFragmentText(const char* kindPrelude, const char* body) {
    std::string text = "#version 410 core\n";
    text += commonPrelude;
    text += "\n";
    text += noisePrelude;
    text += "\n";
    if (kindPrelude) {
        text += kindPrelude;
    }
    text += "\n#line 1\n";
    if (body) {
        text += body;
    }
    return text;
}

bool PluginBase::compileShader(ffglex::FFGLShader& shader, const char* body, const char* name) {
    // Assembled once per compile, never per frame.
    const std::string fragment = assembleFragmentText(kindPrelude(), body);
    if (shader.Compile(sharedVertexStage, fragment.c_str())) {
        return true;
    }
    // The wrapper has already written the driver's info log.
    logError(std::string(metadata->name) + ": failed to compile shader '" + (name ? name : "") +
             "' (details above in the host log)");
    return false;
}

void PluginBase::setFrameUniforms() {
    mainShader.Set("uResolution", static_cast<float>(currentViewport.width),
                   static_cast<float>(currentViewport.height));
    mainShader.Set("uTime", static_cast<float>(clock.time));
    mainShader.Set("uDeltaTime", clock.dt);
}

}  // namespace kelvaro
