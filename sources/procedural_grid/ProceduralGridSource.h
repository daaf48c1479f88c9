// Glowing neon grid: a floor plane in perspective scrolling towards the
// viewer under a horizon glow (optionally mirrored as a ceiling), or a flat
// grid scrolling vertically, bent by a travelling wave and fading into fog.
#pragma once

#include "sources/SourcePluginBase.h"

namespace kelvaro {

class ProceduralGridSource final : public SourcePluginBase {
public:
    explicit ProceduralGridSource(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void update(float dt) override;
    bool initResources() override;
    void setUniforms(ffglex::FFGLShader& shader) override;

private:
    double scroll = 0.0;      // distance travelled, integral of "Speed" (signed)
    double linePhase = 0.0;   // floor lines passed, integral of Speed x Grid Density / 4
    double waveScroll = 0.0;  // radians the floor's wave has moved, integral of Speed x Wave Frequency / 2
    double wavePhase = 0.0;   // wave cycles, integral of "Wave Speed" (signed)
};

}  // namespace kelvaro
