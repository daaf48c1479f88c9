// Folds the input around a centre into 2 to 24 angular segments, mirrored or
// repeated, with a fixed rotation and a continuous spin of the source wedge.
#pragma once

#include "effects/EffectPluginBase.h"

namespace kelvaro {

class KaleidoscopeEffect final : public EffectPluginBase {
public:
    explicit KaleidoscopeEffect(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void setUniforms(ffglex::FFGLShader& shader) override;
    void update(float dt) override;
    bool initResources() override;

private:
    double spin = 0.0;  // turns; only its fraction is uploaded
};

}  // namespace kelvaro
