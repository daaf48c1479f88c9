// Sorts runs of pixels along rows or columns by brightness: a copy pass, sort
// passes that ping-pong between two input-sized targets, and a composite.
#pragma once

#include "effects/EffectPluginBase.h"
#include "framework/RenderTarget.h"

namespace kelvaro {

class PixelSortEffect final : public EffectPluginBase {
public:
    explicit PixelSortEffect(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void setUniforms(ffglex::FFGLShader& shader) override;
    void update(float dt) override;
    bool initResources() override;
    void releaseResources() override;
    FFUInt32 render(const FFGLTextureStruct& input) override;

private:
    ffglex::FFGLShader copyShader;
    ffglex::FFGLShader sortShader;
    RenderTarget targets[2] = {};
    double animPhase = 0.0;  // cycles; wrapped only when used
};

}  // namespace kelvaro
