// Digital corruption: bands and blocks that jump along an axis at a steady
// rate of glitch steps, split colour channels and swapped, posterised blocks.
#pragma once

#include "effects/EffectPluginBase.h"

namespace kelvaro {

class RGBGlitchEffect final : public EffectPluginBase {
public:
    explicit RGBGlitchEffect(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void setUniforms(ffglex::FFGLShader& shader) override;
    void update(float dt) override;
    bool initResources() override;

private:
    double step = 0.0;  // glitch steps; wrapped only on upload
};

}  // namespace kelvaro
