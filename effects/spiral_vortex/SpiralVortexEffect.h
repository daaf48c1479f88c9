// Twists and zooms the picture around a centre, fading out smoothly to the
// untouched surroundings at a radius; the core can spin continuously.
#pragma once

#include "effects/EffectPluginBase.h"

namespace kelvaro {

class SpiralVortexEffect final : public EffectPluginBase {
public:
    explicit SpiralVortexEffect(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void update(float dt) override;
    bool initResources() override;
    void setUniforms(ffglex::FFGLShader& shader) override;

private:
    double spin = 0.0;  // turns, integral of "Speed"; folded only when uploaded
};

}  // namespace kelvaro
