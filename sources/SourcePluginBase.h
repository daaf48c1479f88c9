// Kind base of every generator: no host input, the source prelude, and one
// full-screen pass of the main shader into the host's framebuffer.
#pragma once

#include "framework/PluginBase.h"

namespace kelvaro {

extern const char* const sourcePrelude;

class SourcePluginBase : public PluginBase {
public:
    PluginKind kind() const override;
    const char* kindPrelude() const override;
    // Draws whatever the frame record holds: a source reads no input.
    FFUInt32 renderFrame(ProcessOpenGLStruct* frame) override;

protected:
    explicit SourcePluginBase(const PluginMetadata* metadata);
};

}  // namespace kelvaro
