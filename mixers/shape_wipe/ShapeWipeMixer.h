// Shape wipe: B shows through a grid of square cells, each growing a shape
// (circle, square, diamond, triangle or hexagon) until it fills the cell; the
// cells start one after another along a direction or in a seeded random
// order. No state: every frame is a function of the inputs and parameters.
#pragma once

#include "mixers/MixerPluginBase.h"

namespace kelvaro {

class ShapeWipeMixer final : public MixerPluginBase {
public:
    enum Param : uint32_t { Opacity = 0, Shape, Density, Direction, Spread, Rotation, Softness, Seed };

    explicit ShapeWipeMixer(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void setUniforms(ffglex::FFGLShader& shader) override;
};

}  // namespace kelvaro
