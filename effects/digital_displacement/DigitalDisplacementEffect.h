// Cuts the picture into slabs of random-length blocks and shifts a random
// share of them, jumping to a new pattern several times a second.
#pragma once

#include "effects/EffectPluginBase.h"

namespace kelvaro {

class DigitalDisplacementEffect final : public EffectPluginBase {
public:
    explicit DigitalDisplacementEffect(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void update(float dt) override;
    bool initResources() override;
    void setUniforms(ffglex::FFGLShader& shader) override;

private:
    double step = 0.0;  // pattern counter, integral of 6 x "Speed"; folded only when uploaded
};

}  // namespace kelvaro
