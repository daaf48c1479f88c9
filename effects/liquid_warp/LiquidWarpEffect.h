// Displaces the input by fractal value noise that is itself warped twice by
// noise, churning with a speed-integrated phase and drifting along an angle.
#pragma once

#include "effects/EffectPluginBase.h"

namespace kelvaro {

class LiquidWarpEffect final : public EffectPluginBase {
public:
    explicit LiquidWarpEffect(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void setUniforms(ffglex::FFGLShader& shader) override;
    void update(float dt) override;
    bool initResources() override;

private:
    double phase = 0.0;  // seconds of noise evolution; folded only on upload
    struct {
        double x = 0.0, y = 0.0;
    } flow;  // drift in noise units, each kept within (-4096, 4096)
};

}  // namespace kelvaro
