// Reflects one side of the input across an adjustable axis, or the top-left
// quadrant into the other three.
#pragma once

#include "effects/EffectPluginBase.h"

namespace kelvaro {

class MirrorEffect final : public EffectPluginBase {
public:
    explicit MirrorEffect(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void setUniforms(ffglex::FFGLShader& shader) override;
};

}  // namespace kelvaro
