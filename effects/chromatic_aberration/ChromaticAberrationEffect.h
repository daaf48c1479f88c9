// Lens-like colour separation: nine taps along a separation vector, each
// weighted into red, green and blue by its place in the spectrum; radial
// around an optical centre or one fixed direction.
#pragma once

#include "effects/EffectPluginBase.h"

namespace kelvaro {

class ChromaticAberrationEffect final : public EffectPluginBase {
public:
    explicit ChromaticAberrationEffect(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void setUniforms(ffglex::FFGLShader& shader) override;
};

}  // namespace kelvaro
