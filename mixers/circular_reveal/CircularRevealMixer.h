// Circle wipe: B grows from an adjustable centre ("Open"), or A shrinks into
// it ("Close"), with a feathered edge. No state: every frame is a function of
// the two inputs and the parameters.
#pragma once

#include "mixers/MixerPluginBase.h"

namespace kelvaro {

class CircularRevealMixer final : public MixerPluginBase {
public:
    enum Param : uint32_t { Opacity = 0, CenterX, CenterY, Softness, Direction };

    explicit CircularRevealMixer(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void setUniforms(ffglex::FFGLShader& shader) override;
};

}  // namespace kelvaro
