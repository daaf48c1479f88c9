// Animated plasma: rotated, drifting sine layers summed per pixel and
// coloured through one of five rotating periodic palettes.
#pragma once

#include "sources/SourcePluginBase.h"

namespace kelvaro {

class PlasmaSource final : public SourcePluginBase {
public:
    explicit PlasmaSource(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void update(float dt) override;
    bool initResources() override;
    void setUniforms(ffglex::FFGLShader& shader) override;

private:
    double phase = 0.0;       // field time, integral of "Speed"; never folded
    double colorPhase = 0.0;  // palette turns, kept in [0, 1)
};

}  // namespace kelvaro
