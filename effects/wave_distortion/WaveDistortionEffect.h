// Displaces the input with a travelling sine wave: rows sway sideways,
// columns up and down, both, or rings ripple out from a centre.
#pragma once

#include "effects/EffectPluginBase.h"

namespace kelvaro {

class WaveDistortionEffect final : public EffectPluginBase {
public:
    explicit WaveDistortionEffect(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void setUniforms(ffglex::FFGLShader& shader) override;
    void update(float dt) override;
    bool initResources() override;

private:
    double phase = 0.0;  // wave cycles, integral of "Speed"; wrapped only when uploaded
};

}  // namespace kelvaro
