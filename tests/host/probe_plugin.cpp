// A minimal FFGL library that records what a host sends it, so the host's
// side of each record can be checked without any plug-in framework.
#include "ProbeRecord.h"

#include <GL/gl.h>

#include <cstring>

#ifndef GL_DRAW_FRAMEBUFFER_BINDING
#define GL_DRAW_FRAMEBUFFER_BINDING 0x8CA6
#endif

namespace {
// One record for the whole library, shared by all instances; the tests clear it through the
// pointer from probeRecord().
ProbeRecord probe;
FFGLLogCallback logFunction = nullptr;
// Not part of the record, so clearing that leaves these values alone. They also outlive an
// instance, and a test that raises "Second" should set it back to 0.
float params[2] = {0.25f, 0.0f};
int instanceObject;  // its address is the instance id

FFMixed result(FFUInt32 value) {
    FFMixed m;
    // The members share storage and UIntValue may be narrower than the pointer, so zeroing first
    // leaves no undefined bytes for a reader of the wider member.
    std::memset(&m, 0, sizeof m);
    m.UIntValue = value;
    return m;
}
FFMixed pointer(const void* p) {
    FFMixed m;
    std::memset(&m, 0, sizeof m);
    m.PointerValue = const_cast<void*>(p);
    return m;
}

// A 16-character name fills the field, so the record has no terminator there.
const PluginInfoStruct info = {2, 1, {'K', 'H', 'P', 'R'}, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'}, FF_MIXER};
const char* const names[2] = {"Opacity", "Second"};
}  // namespace

FFGL_EXPORT ProbeRecord* probeRecord() { return &probe; }

FFGL_EXPORT void FFGL_CALL SetLogCallback(FFGLLogCallback callback) { logFunction = callback; }

// Handles calls in two stages. The first switch answers codes that concern the library and ignores
// the instance argument; whatever it does not know falls through to the id check and then to the
// codes that need a live instance.
FFGL_EXPORT FFMixed FFGL_CALL plugMain(FFUInt32 code, FFMixed input, FFInstanceID instance) {
    switch (code) {
        case FF_GET_INFO: return pointer(&info);
        case FF_INITIALISE_V2:
            if (logFunction) logFunction("probe: initialised");
            return result(FF_SUCCESS);
        case FF_DEINITIALISE: return result(FF_SUCCESS);
        case FF_GET_NUM_PARAMETERS: return result(2);
        // An index of 2 or more gives a null name.
        case FF_GET_PARAMETER_NAME: return pointer(input.UIntValue < 2 ? names[input.UIntValue] : nullptr);
        case FF_GET_PARAM_GROUP: {
            auto* query = static_cast<GetStringStruct*>(input.PointerValue);
            if (!query || !query->stringBuffer || query->maxToWrite == 0) return result(FF_FAIL);
            probe.groupMaxToWrite = query->maxToWrite;
            // Index 0: a group exactly as long as the buffer; 1: a short one.
            if (query->parameterNumber == 0) std::memset(query->stringBuffer, 'x', query->maxToWrite);
            // The terminator is left out on purpose, to show whether the host relies on one.
            if (query->parameterNumber == 1) std::memcpy(query->stringBuffer, "Grp", 3);
            return result(FF_SUCCESS);
        }
        case FF_INSTANTIATE_GL: {
            auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
            if (!viewport) return result(FF_FAIL);
            // Copied by value, so the record does not depend on the host's struct after the call.
            // This happens before the refusal below, so a refused viewport is recorded too.
            probe.instantiated = *viewport;
            // Width 13 stands for a plug-in that refuses the instance.
            if (viewport->width == 13) return pointer(reinterpret_cast<void*>(uintptr_t{FF_FAIL}));
            // Every accepted instance gets this same address, so two at once could not be told
            // apart.
            return pointer(&instanceObject);
        }
        default: break;
    }
    if (instance != &instanceObject) return result(FF_FAIL);
    switch (code) {
        case FF_SET_PARAMETER: {
            auto* record = static_cast<const SetParameterStruct*>(input.PointerValue);
            if (!record || record->ParameterNumber >= 2) return result(FF_FAIL);
            // The float travels as raw bits in the integer member: 0.625 arrives as 0x3F200000.
            // Copying the bytes keeps the value exact, where an assignment would convert the
            // integer to a float.
            std::memcpy(&params[record->ParameterNumber], &record->NewParameterValue.UIntValue, 4);
            return result(FF_SUCCESS);
        }
        case FF_GET_PARAMETER: {
            if (input.UIntValue >= 2) return result(FF_FAIL);
            FFUInt32 bits;
            std::memcpy(&bits, &params[input.UIntValue], 4);
            return result(bits);
        }
        case FF_SET_TIME:
            // Time comes through a pointer to a double, unlike the sample rate, which sits in the
            // argument itself.
            probe.time = *static_cast<const double*>(input.PointerValue);
            return result(FF_SUCCESS);
        case FF_SET_SAMPLERATE:
            probe.sampleRate = input.UIntValue;
            return result(FF_SUCCESS);
        case FF_PROCESS_OPENGL: {
            auto* frame = static_cast<const ProcessOpenGLStruct*>(input.PointerValue);
            if (!frame) return result(FF_FAIL);
            probe.inputCount = frame->numInputTextures;
            probe.inputArrayNull = frame->inputTextures == nullptr;
            probe.inputs.assign(frame->numInputTextures, FFGLTextureStruct{});
            // Each entry starts as null and is cleared only once a texture has been copied. For
            // {nullptr, &b} the flags end as true, false, and inputs[0] stays zeroed.
            probe.inputNull.assign(frame->numInputTextures, true);
            for (FFUInt32 i = 0; frame->inputTextures && i < frame->numInputTextures; ++i) {
                if (!frame->inputTextures[i]) continue;
                probe.inputs[i] = *frame->inputTextures[i];
                probe.inputNull[i] = false;
            }
            probe.hostFbo = frame->HostFBO;
            // Asks GL what is really bound, so the test can compare it with the framebuffer the
            // host claims in its record.
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &probe.boundDrawFbo);
            glGetIntegerv(GL_VIEWPORT, probe.viewport);
            // "Second" above 0.5 stands for a plug-in that forgets to disable blending.
            if (params[1] > 0.5f) glEnable(GL_BLEND);
            return result(FF_SUCCESS);
        }
        case FF_DEINSTANTIATE_GL:
            // Counts calls and does not mark the instance as gone, so a repeated call from the
            // host would show as 2.
            ++probe.deinstantiated;
            return result(FF_SUCCESS);
        default: return result(FF_FAIL);
    }
}
