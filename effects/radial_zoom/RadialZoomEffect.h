// Zoom blur: each pixel averages samples along its ray through the focal
// point, towards it or away from it, with a blur length that can pulse.
#pragma once

#include "effects/EffectPluginBase.h"

namespace kelvaro {

class RadialZoomEffect final : public EffectPluginBase {
public:
    explicit RadialZoomEffect(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void update(float dt) override;
    bool initResources() override;
    void setUniforms(ffglex::FFGLShader& shader) override;

private:
    double pulsePhase = 0.0;  // cycles, integral of "Speed"; wrapped only when used
};

}  // namespace kelvaro
