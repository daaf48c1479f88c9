// An effect that answers a host like any plug-in until its first frame, then
// crashes the way KV_CRASH_KIND says:
//   1 access violation   (a write through a null pointer)
//   2 C++ exception      (thrown out of plugMain)
//   3 stack overflow     (unbounded recursion)
// The test host has to end with a failure code each time, never hang and
// never report success.
#include "ffgl/FFGL.h"

#include <climits>
#include <cstring>
#include <stdexcept>

#ifndef KV_CRASH_KIND
#error "KV_CRASH_KIND must be 1, 2 or 3"
#endif

namespace {

const PluginInfoStruct kInfo = {2, 1, {'K', 'V', 'C', '0' + KV_CRASH_KIND}, "KV Crash Test", FF_EFFECT};
const PluginExtendedInfoStruct kExtended = {1, 0, "Crashes on its first frame.", "test plug-in", 0, nullptr};

int instanceToken = 0;

// Volatile, so that the compiler can neither prove the fault nor fold it
// into a trap of another kind.
int* volatile nowhere = nullptr;
volatile unsigned neverReached = UINT_MAX;

__attribute__((noinline)) unsigned recurse(unsigned depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth == neverReached) return 0;
    return recurse(depth + 1) + static_cast<unsigned char>(frame[0]);
}

void crash() {
#if KV_CRASH_KIND == 1
    *nowhere = 1;
#elif KV_CRASH_KIND == 2
    throw std::runtime_error("test plug-in: exception out of plugMain");
#elif KV_CRASH_KIND == 3
    neverReached = recurse(0);
#else
#error "KV_CRASH_KIND must be 1, 2 or 3"
#endif
}

FFMixed result(FFUInt32 value) {
    FFMixed m;
    std::memset(&m, 0, sizeof m);
    m.UIntValue = value;
    return m;
}

FFMixed result(const void* pointer) {
    FFMixed m;
    std::memset(&m, 0, sizeof m);
    m.PointerValue = const_cast<void*>(pointer);
    return m;
}

}  // namespace

FFGL_EXPORT FFMixed FFGL_CALL plugMain(FFUInt32 code, FFMixed input, FFInstanceID instance) {
    switch (code) {
        case FF_GET_INFO: return result(&kInfo);
        case FF_GET_EXTENDED_INFO: return result(&kExtended);
        case FF_INITIALISE_V2:
        case FF_DEINITIALISE: return result(FF_SUCCESS);
        case FF_GET_NUM_PARAMETERS: return result(0u);
        case FF_GET_PLUGIN_CAPS:
            switch (input.UIntValue) {
                case FF_CAP_MINIMUM_INPUT_FRAMES:
                case FF_CAP_MAXIMUM_INPUT_FRAMES: return result(1u);
                default: return result(FF_FALSE);
            }
        case FF_INSTANTIATE_GL: return result(&instanceToken);
        case FF_DEINSTANTIATE_GL: return result(instance == &instanceToken ? FF_SUCCESS : FF_FAIL);
        case FF_PROCESS_OPENGL:
            if (instance == &instanceToken) crash();
            return result(FF_FAIL);
        default: return result(FF_FAIL);
    }
}

FFGL_EXPORT void FFGL_CALL SetLogCallback(FFGLLogCallback) {}
