// Glowing disc particles, at most one per cell of a square grid, hashed per
// cell; three parallax layers drift, float or swirl, or four layers warp.
#pragma once

#include "sources/SourcePluginBase.h"

namespace kelvaro {

class ParticleFieldSource final : public SourcePluginBase {
public:
    explicit ParticleFieldSource(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void update(float dt) override;
    bool initResources() override;
    void setUniforms(ffglex::FFGLShader& shader) override;

private:
    double phase = 0.0;   // time scaled by "Speed"; folded at 4096 on upload
    double driftX = 0.0;  // output heights along "Direction", kept in (-4096, 4096)
    double driftY = 0.0;
};

}  // namespace kelvaro
