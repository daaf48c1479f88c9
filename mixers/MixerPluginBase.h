// Kind base of every mixer: two host inputs (A on unit 0, B on unit 1), the
// transition parameter "Opacity" as parameter 0, and the mixer prelude.
#pragma once

#include "framework/PluginBase.h"

namespace kelvaro {

extern const char* const mixerPrelude;

class MixerPluginBase : public PluginBase {
public:
    // Parameter 0 of every mixer: the host's crossfade, never smoothed and
    // never a modulation target, so both ends of a transition are exact.
    static ParamDesc TransitionParam();

    PluginKind kind() const override;
    const char* kindPrelude() const override;
    // Refuses a frame without two inputs, else draws one pass over both.
    FFUInt32 renderFrame(ProcessOpenGLStruct* frame) override;
    // Refuses a parameter 0 that is not TransitionParam().
    bool canInitialise(std::string* reason) override;

protected:
    explicit MixerPluginBase(const PluginMetadata* metadata);
};

}  // namespace kelvaro
