// Zoom through: flies through A into B about a focal point, both pictures
// scaling and twisting, with a zoom blur while they move and a cross-fade in
// a window around the middle. No state: every frame is a function of the
// inputs and parameters.
#pragma once

#include "mixers/MixerPluginBase.h"

namespace kelvaro {

class ZoomThroughMixer final : public MixerPluginBase {
public:
    enum Param : uint32_t { Opacity = 0, Mode, Zoom, Twist, FocalX, FocalY, MotionBlur, Crossfade };

    explicit ZoomThroughMixer(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void setUniforms(ffglex::FFGLShader& shader) override;
};

}  // namespace kelvaro
