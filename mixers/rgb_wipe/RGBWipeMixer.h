// Straight wipe in which red leads, green follows and blue trails, each
// behind its own soft front and, mid-transition, sampled offset along the
// wipe. No state: every frame is a function of the two inputs and the
// parameters.
#pragma once

#include "mixers/MixerPluginBase.h"

namespace kelvaro {

class RGBWipeMixer final : public MixerPluginBase {
public:
    enum Param : uint32_t { Opacity = 0, Direction, Intensity, Softness };

    explicit RGBWipeMixer(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void setUniforms(ffglex::FFGLShader& shader) override;
};

}  // namespace kelvaro
