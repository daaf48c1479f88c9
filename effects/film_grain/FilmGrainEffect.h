// Animated photographic grain: two octaves of value noise on a lattice of one
// to four output pixels, grey or per channel, optionally weighted towards the
// midtones. The picture itself is never displaced.
#pragma once

#include "effects/EffectPluginBase.h"

namespace kelvaro {

class FilmGrainEffect final : public EffectPluginBase {
public:
    explicit FilmGrainEffect(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void setUniforms(ffglex::FFGLShader& shader) override;
    void update(float dt) override;
    bool initResources() override;

private:
    double grainFrame = 0.0;  // grain frames, integral of 24 x "Speed"; wrapped only when uploaded
};

}  // namespace kelvaro
