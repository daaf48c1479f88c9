// Wipe with a liquid front: flowing noise bends the front, and near it both
// pictures are refracted in opposite directions. The flow follows the
// instance time, so the middle of a transition keeps moving at a fixed
// progress; the ends are exactly A and B.
#pragma once

#include "mixers/MixerPluginBase.h"

namespace kelvaro {

class LiquidWipeMixer final : public MixerPluginBase {
public:
    enum Param : uint32_t { Opacity = 0, Direction, Distortion, Scale, Softness, Speed };

    explicit LiquidWipeMixer(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void setUniforms(ffglex::FFGLShader& shader) override;
};

}  // namespace kelvaro
