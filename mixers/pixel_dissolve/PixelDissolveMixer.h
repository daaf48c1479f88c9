// Brings B in cell by cell: each square cell fades from A to B when the
// progress passes its threshold, taken from a seeded random value or from a
// reveal direction with some randomness. Mid-transition both pictures may
// collapse into blocks of the cell size. No state: every frame is a function
// of the two inputs and the parameters.
#pragma once

#include "mixers/MixerPluginBase.h"

namespace kelvaro {

class PixelDissolveMixer final : public MixerPluginBase {
public:
    enum Param : uint32_t { Opacity = 0, PixelSize, Order, Softness, Pixelate, Seed };

    explicit PixelDissolveMixer(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void setUniforms(ffglex::FFGLShader& shader) override;
};

}  // namespace kelvaro
