// Videotape look: frame hops, a rolling tear band with line wobble, chroma
// smeared sideways under sharp luma, grain, dropouts and scanlines.
#pragma once

#include "effects/EffectPluginBase.h"

namespace kelvaro {

class VHSEffect final : public EffectPluginBase {
public:
    explicit VHSEffect(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void update(float dt) override;
    bool initResources() override;
    void setUniforms(ffglex::FFGLShader& shader) override;

private:
    double tapeTime = 0.0;  // seconds of tape, integral of "Speed"; folded only at upload
};

}  // namespace kelvaro
