// A perspective tunnel of neon rings and lines along its length around a
// movable vanishing point; circular or polygonal, travelling and turning.
#pragma once

#include "sources/SourcePluginBase.h"

namespace kelvaro {

class NeonTunnelSource final : public SourcePluginBase {
public:
    explicit NeonTunnelSource(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void update(float dt) override;
    bool initResources() override;
    void setUniforms(ffglex::FFGLShader& shader) override;

private:
    double travel = 0.0;     // depth units, signed; folded at 4096 on upload
    double ringPhase = 0.0;  // rings passed, integral of Speed x Rings; folded at 2
    double spin = 0.0;       // turns, signed; only the fraction goes up
};

}  // namespace kelvaro
