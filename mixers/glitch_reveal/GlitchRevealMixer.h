// Glitch reveal: B replaces A block by block along a jagged front, while
// bands slide sideways, blocks near the front flicker and red and blue split
// apart, all of it only mid-transition. The glitch pattern follows the
// instance time; there is no other state.
#pragma once

#include "mixers/MixerPluginBase.h"

namespace kelvaro {

class GlitchRevealMixer final : public MixerPluginBase {
public:
    enum Param : uint32_t { Opacity = 0, Direction, BlockSize, RGBSplit, Intensity, Speed, Seed };

    explicit GlitchRevealMixer(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void setUniforms(ffglex::FFGLShader& shader) override;
};

}  // namespace kelvaro
