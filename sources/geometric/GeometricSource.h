// Animated grid of anti-aliased shapes or stripes from signed distances, in
// two colours that alternate like a checkerboard.
#pragma once

#include "sources/SourcePluginBase.h"

namespace kelvaro {

class GeometricSource final : public SourcePluginBase {
public:
    explicit GeometricSource(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void update(float dt) override;
    bool initResources() override;
    void setUniforms(ffglex::FFGLShader& shader) override;

private:
    double phase = 0.0;  // animation cycles, integral of "Speed"
    double spin = 0.0;   // turns, integral of "Spin" (signed)
};

}  // namespace kelvaro
