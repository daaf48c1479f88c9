// Columns of falling procedural dot-matrix glyphs with fading trails and an
// optional near-white leading glyph.
#pragma once

#include "sources/SourcePluginBase.h"

namespace kelvaro {

class DigitalRainSource final : public SourcePluginBase {
public:
    explicit DigitalRainSource(const PluginMetadata* metadata);

    const char* fragmentBody() override;
    void update(float dt) override;
    bool initResources() override;
    void setUniforms(ffglex::FFGLShader& shader) override;

private:
    double fall = 0.0;    // character rows fallen; never folded
    double change = 0.0;  // glyph-change clock; never folded
};

}  // namespace kelvaro
