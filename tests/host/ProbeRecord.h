// What the probe library saw of the host's calls.
#pragma once

#include "ffgl/FFGL.h"

#include <vector>

struct ProbeRecord {
    FFGLViewportStruct instantiated;
    FFUInt32 inputCount;
    bool inputArrayNull;
    std::vector<FFGLTextureStruct> inputs;  // zeroed entries for null pointers
    std::vector<bool> inputNull;
    FFUInt32 hostFbo;
    int boundDrawFbo;
    int viewport[4];
    double time;
    FFUInt32 sampleRate;
    FFUInt32 groupMaxToWrite;
    int deinstantiated;
};
