// Kind base of every effect: one host input, the effect prelude, and the
// default single-pass render of the main shader over the input.
#pragma once

#include "framework/PluginBase.h"

namespace kelvaro {

extern const char* const effectPrelude;

class EffectPluginBase : public PluginBase {
public:
    PluginKind kind() const override;
    const char* kindPrelude() const override;
    // Refuses a frame without a usable first input, else calls render.
    FFUInt32 renderFrame(ProcessOpenGLStruct* frame) override;

    // One pass into the host's framebuffer with the input on unit 0. An
    // override must leave program 0, unit 0 active, no 2D texture bound on
    // any unit it used, vertex array 0, and the host's framebuffer and
    // viewport.
    virtual FFUInt32 render(const FFGLTextureStruct& input);

protected:
    explicit EffectPluginBase(const PluginMetadata* metadata);
};

}  // namespace kelvaro
