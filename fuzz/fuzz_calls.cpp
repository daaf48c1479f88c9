// libFuzzer target: arbitrary sequences of the calls a host makes outside
// the GL ones (queries, set parameter, set element, beat information, sample
// rate, host time, display text and the rest) on one plug-in library, named
// by KV_FUZZ_LIBRARY. Two instances are made once at start-up, with a real
// context; the inputs themselves never reach GL.
//
// Beyond what the sanitizers see, a broken promise to the host traps, so
// libFuzzer keeps the input: an unterminated display text, a write past a
// host buffer, an out-of-range value read back, a dirty upper half.
#include "host/Host.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using kvhost::Library;

// What LLVMFuzzerInitialize learns about one parameter. reset sends def back to the library, and
// checkValue holds every value read to lo..hi, both ends included.
struct Param {
    FFUInt32 type = 0;
    float def = 0.0f, lo = 0.0f, hi = 1.0f;
    FFUInt32 elements = 0;
};

struct Target {
    // Declared before library, so it is destroyed after it: members go in reverse order, and the
    // library is gone before its GL context.
    std::unique_ptr<kvhost::GLContext> context;
    std::unique_ptr<Library> library;
    FFInstanceID instances[2] = {nullptr, nullptr};
    std::vector<Param> params;
    bool textual = false;  // a text or file parameter carries a pointer in code 8
    // Index of the first buffer parameter with FFT usage, or -1 when there is none; fftElements
    // has a meaning only when this is not negative.
    int fft = -1;
    FFUInt32 fftElements = 0;
};

// Set once by LLVMFuzzerInitialize and cleared by shutdown. The helpers below dereference it
// without a test, so none of them may run before the first or after the second.
Target* target = nullptr;
alignas(16) unsigned char unknownInstance[64];  // an id no library handed out

// Being noreturn, it lets callers carry on without an else: checkDisplay measures text right after
// the null test that ends here. The flush comes first because a trap skips the normal exit that
// would flush streams.
[[noreturn]] void broken(const char* what, FFUInt32 code) {
    std::fprintf(stderr, "kv_fuzz_calls: code %u: %s\n", code, what);
    std::fflush(stderr);
    __builtin_trap();
}

void FFGL_CALL logSink(const char* line) {
    if (!line) broken("a null log line", 0);
    // The scan stops at 65536 bytes, so a line of that length or more counts as unterminated.
    if (strnlen(line, 1 << 16) == 1 << 16) broken("an unterminated log line", 0);
}

// Takes bits 32 to 63 of the union: 0x0000000100000005 gives 1. It needs 64-bit pointers, since
// shifting a 32-bit value by 32 is undefined.
std::uint32_t high(FFMixed m) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(m.PointerValue) >> 32);
}

// Codes whose answer may fill the whole pointer width. call exempts them from its upper-half
// check, so a new pointer-returning code has to be listed here or a good answer would trap.
bool returnsPointer(FFUInt32 code) {
    switch (code) {
        case FF_GET_INFO: case FF_GET_PARAMETER_NAME: case FF_GET_PARAMETER_DISPLAY: case FF_GET_EXTENDED_INFO:
        case FF_INSTANTIATE_GL: case FF_GET_PLUGIN_SHORT_NAME: case FF_GET_PARAMETER_ELEMENT_NAME:
        case FF_GET_FILE_PARAMETER_EXTENSION:
            return true;
        default:
            return false;
    }
}

// Unknown and removed codes, which must fail whatever they are given.
bool unknownCode(FFUInt32 code) {
    return code == 1 || code == 3 || code == 11 || code == 12 || code == 14 || (code >= 24 && code <= 30) ||
           code >= 52;
}

// The checked route into the library, used by step and checkValue. reset and shutdown call the
// library directly and so skip these checks.
FFMixed call(FFUInt32 code, FFMixed input, FFInstanceID id) {
    const FFMixed r = target->library->call(code, input, id);
    // With a text or file parameter present, these two codes may answer with a string pointer,
    // whose upper half is rightly non-zero.
    const bool stringValue = target->textual && (code == FF_GET_PARAMETER_DEFAULT || code == FF_GET_PARAMETER);
    if (!returnsPointer(code) && !stringValue && high(r) != 0) broken("a 32-bit answer with a dirty upper half", code);
    if (unknownCode(code) && r.UIntValue != FF_FAIL) broken("an unknown code did not fail", code);
    return r;
}

bool live(FFInstanceID id) { return id && (id == target->instances[0] || id == target->instances[1]); }

void checkDisplay(FFMixed r, FFInstanceID id, FFUInt32 index) {
    const char* text = static_cast<const char*>(r.PointerValue);
    const bool valid = live(id) && index < target->params.size();
    if (!valid) {
        // For a bad index or id both a null pointer and FF_FAIL pass as a refusal; anything else
        // is taken for a text.
        if (text && r.UIntValue != FF_FAIL) broken("a display text for a bad index or id", FF_GET_PARAMETER_DISPLAY);
        return;
    }
    if (!text || r.UIntValue == FF_FAIL) broken("no display text for a valid parameter", FF_GET_PARAMETER_DISPLAY);
    // The terminator has to lie within the first 16 bytes, so 15 characters is the longest text
    // that passes.
    if (strnlen(text, 16) == 16) broken("a display text not terminated within 16 bytes", FF_GET_PARAMETER_DISPLAY);
}

// Ignores bad ids, bad indices and text or file parameters, so callers may pass whatever they drew
// from the input.
void checkValue(FFInstanceID id, FFUInt32 index) {
    if (!live(id) || index >= target->params.size()) return;
    const Param& p = target->params[index];
    if (p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE) return;
    const float v = kvhost::bitsFloat(call(FF_GET_PARAMETER, kvhost::mixedUInt(index), id).UIntValue);
    // The finite test is needed because NaN compares false with both bounds and would slip
    // through. A buffer parameter has lo and hi at 0, so it must read back as 0.
    if (!std::isfinite(v) || v < p.lo || v > p.hi) broken("a parameter value outside its range", FF_GET_PARAMETER);
}

// Back to where every input starts, so that an input means the same each run.
void reset() {
    Library& lib = *target->library;
    // The previous input may have removed the log function or deinitialised the library in its
    // life-cycle step, so both are put back before any parameter is set.
    lib.setLogCallback(logSink);
    lib.initialise();
    for (FFInstanceID id : target->instances) {
        for (FFUInt32 i = 0; i < target->params.size(); ++i) {
            SetParameterStruct set{};
            set.ParameterNumber = i;
            set.NewParameterValue = kvhost::mixedFloat(target->params[i].def);
            lib.call(FF_SET_PARAMETER, &set, id);
        }
        // The fft test sits in the loop condition, so without a spectrum parameter the body never
        // runs and the cast of -1 is never reached.
        for (FFUInt32 e = 0; target->fft >= 0 && e < target->fftElements; ++e) {
            SetParameterElementValueStruct set{};
            set.ParameterNumber = static_cast<FFUInt32>(target->fft);
            set.ElementNumber = e;
            set.NewParameterValue = kvhost::mixedFloat(0.0f);
            lib.call(FF_SET_PARAMETER_ELEMENT_VALUE, &set, id);
        }
        SetBeatinfoStruct beat{120.0f, 0.0f};
        lib.call(FF_SET_BEATINFO, &beat, id);
        lib.call(FF_SET_SAMPLERATE, 44100u, id);
        double zero = 0.0;
        lib.call(FF_SET_TIME, &zero, id);
    }
}

// Runs at exit. The context is made current first because deinstantiating may delete GL objects,
// and both instances go before the library is deinitialised. Clearing target turns a second call
// into a no-op.
void shutdown() {
    if (!target) return;
    target->context->makeCurrent();
    for (FFInstanceID& id : target->instances) {
        if (id) target->library->call(FF_DEINSTANTIATE_GL, 0u, id);
        id = nullptr;
    }
    target->library->deinitialise();
    delete target;
    target = nullptr;
}

// Turns the raw bytes into typed arguments. Once they run out, the provider answers integers with
// 0, so a step that began with one byte left still finishes, with null ids and zero values.
class Input {
public:
    Input(const uint8_t* data, size_t size) : fdp(data, size) {}
    bool more() { return fdp.remaining_bytes() > 0; }
    FFUInt32 u32() { return fdp.ConsumeIntegral<FFUInt32>(); }
    std::uint8_t byte() { return fdp.ConsumeIntegral<std::uint8_t>(); }
    bool flag() { return fdp.ConsumeBool(); }

    // Four equal chances: null, either live instance, or an address that is readable memory but no
    // instance.
    FFInstanceID id() {
        switch (byte() % 4) {
            case 0: return nullptr;
            case 1: return target->instances[0];
            case 2: return target->instances[1];
            default: return unknownInstance;
        }
    }
    // Mostly real parameters, sometimes anything.
    FFUInt32 index() {
        const FFUInt32 n = static_cast<FFUInt32>(target->params.size());
        // 224 of 256 byte values, or 7 in 8, take this path. The modulus n + 2 also reaches the
        // two indices just past the end: with 3 parameters the result is 0 to 4. With no
        // parameters no byte is spent.
        if (n > 0 && byte() < 224) return u32() % (n + 2);
        return u32();
    }
    // Returns bits, not a float, so that any NaN pattern reaches the library unchanged. Of 256
    // kinds, 96 pick a special value, 96 a number within 300 of zero, and 64 raw bits; kind 12,
    // for example, picks specials[2], which is 1.0.
    FFUInt32 floatBitsValue() {
        static const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1e30f, -1e30f, INFINITY, -INFINITY, NAN};
        const std::uint8_t kind = byte();
        if (kind < 96) return kvhost::floatBits(specials[kind % 10]);
        if (kind < 192) return kvhost::floatBits(fdp.ConsumeFloatingPointInRange<float>(-300.0f, 300.0f));
        return u32();
    }
    // A 32-bit input with whatever the host left in the upper half.
    FFMixed uintInput() {
        const FFUInt32 value = u32();
        const FFUInt32 upper = flag() ? u32() : 0;
        // Two shifts of 16 stay defined even where uintptr_t has 32 bits. The pointer is written
        // first and UIntValue then replaces the low half: upper 0xDEAD with value 5 gives
        // 0x0000DEAD00000005.
        FFMixed m = kvhost::mixedPointer(reinterpret_cast<void*>(static_cast<std::uintptr_t>(upper) << 16 << 16));
        m.UIntValue = value;
        return m;
    }
    std::string text() { return fdp.ConsumeRandomLengthString(64); }
    void bytes(void* out, size_t n) {
        // ConsumeBytes returns fewer than n bytes near the end of the input, so the rest of the
        // record must already be zero. The empty test below avoids handing memcpy a null source.
        std::memset(out, 0, n);
        const std::vector<uint8_t> b = fdp.ConsumeBytes<uint8_t>(n);
        if (!b.empty()) std::memcpy(out, b.data(), b.size());
    }

private:
    FuzzedDataProvider fdp;
};

// Codes whose input is a 32-bit value, and those whose input is a record
// without pointers in it: both can take arbitrary bytes.
const FFUInt32 kValueCodes[] = {4, 5, 6, 7, 9, 10, 13, 15, 16, 21, 22, 31, 32, 33, 34, 40, 43, 45, 47, 49};
// step passes these a 64-byte record, so a code belongs here only if its structure fits in that.
// One holding a pointer would make the library follow arbitrary bytes.
const FFUInt32 kRecordCodes[] = {8, 20, 23, 35, 36, 37, 38, 41, 44, 48};

// Performs one host action chosen by the first byte. Setting a parameter owns two of the sixteen
// slots and so comes up twice as often as the others; 15 falls to the life-cycle case.
void step(Input& in) {
    Library& lib = *target->library;
    switch (in.byte() % 16) {
        case 0: {  // an unknown or removed code with anything
            FFUInt32 code = in.byte();
            // Moves a known code out of the known range: 20 becomes 72. The result is at least 52,
            // which unknownCode accepts.
            if (!unknownCode(code)) code = 52 + code % 204;
            alignas(16) unsigned char record[64];
            in.bytes(record, sizeof record);
            call(code, in.flag() ? in.uintInput() : kvhost::mixedPointer(record), in.id());
            break;
        }
        case 1: {
            const FFUInt32 code = kValueCodes[in.byte() % (sizeof kValueCodes / sizeof kValueCodes[0])];
            // Drawn into variables before the call, so that checkDisplay judges the answer by the
            // same id and index the library received.
            const FFInstanceID id = in.id();
            const FFMixed input = in.uintInput();
            const FFMixed r = call(code, input, id);
            if (code == FF_GET_PARAMETER_DISPLAY) checkDisplay(r, id, input.UIntValue);
            if ((code == FF_GET_PARAMETER_NAME || code == FF_GET_PLUGIN_SHORT_NAME) && r.PointerValue &&
                strnlen(static_cast<const char*>(r.PointerValue), 4096) == 4096)
                broken("an unterminated name", code);
            break;
        }
        case 2: {
            const FFUInt32 code = kRecordCodes[in.byte() % (sizeof kRecordCodes / sizeof kRecordCodes[0])];
            if (code == FF_SET_PARAMETER && target->textual) break;  // the value would be a pointer
            alignas(16) unsigned char record[64];
            in.bytes(record, sizeof record);
            call(code, kvhost::mixedPointer(record), in.id());
            break;
        }
        case 3:
        case 4: {  // set a parameter, then read it back
            const FFInstanceID id = in.id();
            SetParameterStruct set;
            // Only the low 32 bits of the value are written below, so its upper half keeps the
            // 0xA5 filler. A library that reads more than the float's 32 bits gets rubbish.
            std::memset(&set, 0xA5, sizeof set);
            set.ParameterNumber = in.index();
            if (set.ParameterNumber < target->params.size()) {
                const FFUInt32 type = target->params[set.ParameterNumber].type;
                // Leaves the switch, not just the block: for these types the value would be read
                // as a pointer.
                if (type == FF_TYPE_TEXT || type == FF_TYPE_FILE) break;
            }
            const FFUInt32 bits = in.floatBitsValue();
            std::memcpy(&set.NewParameterValue, &bits, sizeof bits);
            const FFUInt32 r = call(FF_SET_PARAMETER, kvhost::mixedPointer(&set), id).UIntValue;
            const bool valid = live(id) && set.ParameterNumber < target->params.size();
            // Checks both directions: a valid target must succeed, and a bad index or id must not.
            // The value itself may be NaN or infinite; the call still has to succeed, and
            // checkValue then demands a finite result in range.
            if (valid != (r == FF_SUCCESS)) broken("set parameter answered wrongly for its index and id", 8);
            checkValue(id, set.ParameterNumber);
            break;
        }
        case 5: {
            const FFInstanceID id = in.id();
            const FFUInt32 index = in.index();
            checkDisplay(call(FF_GET_PARAMETER_DISPLAY, kvhost::mixedUInt(index), id), id, index);
            checkValue(id, index);
            break;
        }
        case 6: {  // an element, mostly of the spectrum
            SetParameterElementValueStruct set;
            std::memset(&set, 0xA5, sizeof set);
            const bool fft = target->fft >= 0 && in.byte() < 200;
            set.ParameterNumber = fft ? static_cast<FFUInt32>(target->fft) : in.index();
            // The modulus fftElements + 1 includes the first element past the end: a spectrum of
            // 512 is given 0 to 512.
            set.ElementNumber = fft && in.byte() < 224 ? in.u32() % (target->fftElements + 1) : in.u32();
            const FFUInt32 bits = in.floatBitsValue();
            std::memcpy(&set.NewParameterValue, &bits, sizeof bits);
            call(FF_SET_PARAMETER_ELEMENT_VALUE, kvhost::mixedPointer(&set), in.id());
            break;
        }
        case 7: {
            SetBeatinfoStruct beat;
            const FFUInt32 bpm = in.floatBitsValue(), phase = in.floatBitsValue();
            std::memcpy(&beat.bpm, &bpm, sizeof bpm);
            std::memcpy(&beat.barPhase, &phase, sizeof phase);
            call(FF_SET_BEATINFO, kvhost::mixedPointer(&beat), in.id());
            break;
        }
        case 8:
            call(FF_SET_SAMPLERATE, in.uintInput(), in.id());
            break;
        case 9: {
            double seconds;
            const std::uint64_t bits = (static_cast<std::uint64_t>(in.u32()) << 32) | in.u32();
            // Any 64-bit pattern becomes a time, so NaN, infinities and negative seconds all
            // occur.
            std::memcpy(&seconds, &bits, sizeof seconds);
            call(FF_SET_TIME, kvhost::mixedPointer(&seconds), in.id());
            break;
        }
        case 10: {  // group (50) or display name (51) into a bounded buffer
            const FFUInt32 code = in.flag() ? FF_GET_PARAM_GROUP : FF_GET_PARAM_DISPLAY_NAME;
            char buffer[80];
            std::memset(buffer, 0x5A, sizeof buffer);
            GetStringStruct query{};
            query.parameterNumber = in.index();
            query.stringBuffer = in.byte() < 16 ? nullptr : buffer;
            // At most 64, which leaves no fewer than 16 filler bytes behind the writable part of
            // the 80-byte buffer.
            query.maxToWrite = in.byte() % 65;
            call(code, kvhost::mixedPointer(&query), in.id());
            // With a null stringBuffer the scan starts at 0, since the library was never given
            // this array and all of it must be untouched.
            for (size_t b = query.stringBuffer ? query.maxToWrite : 0; b < sizeof buffer; ++b) {
                if (buffer[b] != 0x5A) broken("a string query wrote past maxToWrite", code);
            }
            break;
        }
        case 11: {
            // Named strings keep the characters alive until the call returns; pointers into
            // temporaries would dangle.
            const std::string name = in.text(), version = in.text();
            SetHostinfoStruct host{in.flag() ? name.c_str() : nullptr, in.flag() ? version.c_str() : nullptr};
            call(FF_SET_HOSTINFO, kvhost::mixedPointer(&host), in.id());
            break;
        }
        case 12: {
            ParamEventStruct events[8];
            // The capacity offered is 0 to 8 and never exceeds the array. The library may write
            // numEvents back, so it is checked again after the call.
            GetParamEventsStruct query{in.byte() % 9u, in.flag() ? events : nullptr};
            call(FF_GET_PARAMETER_EVENTS, kvhost::mixedPointer(&query), in.id());
            if (query.events && query.numEvents > 8) broken("more events written than the array holds", 46);
            break;
        }
        case 13: {  // the size question only: the pixel buffer is null
            GetThumbnailStruct query{in.u32(), in.u32(), nullptr};
            call(FF_GET_THUMBNAIL, kvhost::mixedPointer(&query), nullptr);
            break;
        }
        case 14: {
            GetRangeStruct range{};
            range.parameterNumber = in.index();
            call(FF_GET_RANGE, kvhost::mixedPointer(&range), nullptr);
            if (range.parameterNumber < target->params.size() &&
                (!std::isfinite(range.range.min) || !std::isfinite(range.range.max)))
                broken("a range that is not finite", 41);
            break;
        }
        default: {  // the library's life cycle and its log function
            switch (in.byte() % 4) {
                case 0: call(FF_INITIALISE_V2, kvhost::mixedUInt(0), nullptr); break;
                // Later steps of the same input go on calling the deinitialised library with both
                // instances still alive; reset initialises it again.
                case 1: call(FF_DEINITIALISE, kvhost::mixedUInt(0), nullptr); break;
                case 2: lib.setLogCallback(nullptr); break;
                default: lib.setLogCallback(logSink); break;
            }
            break;
        }
    }
}

}  // namespace

// Order matters: the context comes first because instantiation needs GL, then the library, its
// parameter table and the two instances. Each failure exits with 2 before shutdown is registered,
// so no half-built target is torn down.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* path = std::getenv("KV_FUZZ_LIBRARY");
    if (!path || !*path) {
        std::fprintf(stderr, "kv_fuzz_calls: set KV_FUZZ_LIBRARY to the library to fuzz\n");
        std::exit(2);
    }
    target = new Target;
    std::string error;
    target->context = kvhost::GLContext::create(&error);
    if (!target->context) {
        std::fprintf(stderr, "kv_fuzz_calls: %s\n", error.c_str());
        std::exit(2);
    }
    target->library = Library::load(path, &error);
    if (!target->library) {
        std::fprintf(stderr, "kv_fuzz_calls: %s\n", error.c_str());
        std::exit(2);
    }
    Library& lib = *target->library;
    lib.setLogCallback(logSink);
    if (lib.initialise() != FF_SUCCESS) {
        std::fprintf(stderr, "kv_fuzz_calls: %s does not initialise\n", path);
        std::exit(2);
    }
    const FFUInt32 count = lib.paramCount();
    // A count of FF_FAIL leaves the table empty, and every index then counts as invalid.
    for (FFUInt32 i = 0; count != FF_FAIL && i < count; ++i) {
        Param p;
        p.type = lib.paramType(i);
        p.elements = lib.paramElementCount(i);
        p.def = lib.paramDefault(i);
        const RangeStruct range = lib.paramRange(i);
        p.lo = range.min;
        p.hi = range.max;
        // For the types below, the range the library reports is replaced by the one the type
        // implies.
        if (p.type == FF_TYPE_BOOLEAN || p.type == FF_TYPE_EVENT) {
            p.lo = 0.0f;
            p.hi = 1.0f;
        } else if (p.type == FF_TYPE_OPTION) {
            p.lo = 0.0f;
            // Three options allow 0 to 2. The test keeps the unsigned subtraction from wrapping
            // when there are none.
            p.hi = p.elements > 0 ? static_cast<float>(p.elements - 1) : 0.0f;
        } else if (p.type == FF_TYPE_BUFFER) {
            p.lo = p.hi = 0.0f;
            if (lib.paramUsage(i) == FF_USAGE_FFT && target->fft < 0) {
                target->fft = static_cast<int>(i);
                target->fftElements = p.elements;
            }
        }
        target->textual = target->textual || p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE;
        target->params.push_back(p);
    }
    for (int i = 0; i < 2; ++i) {
        // One square viewport of 64x64 and one of 16x9, so the instances differ in size and shape.
        const FFGLViewportStruct viewport{0, 0, i == 0 ? 64u : 16u, i == 0 ? 64u : 9u};
        const FFMixed r = lib.call(FF_INSTANTIATE_GL, &viewport);
        if (kvhost::isFailedInstance(r)) {
            std::fprintf(stderr, "kv_fuzz_calls: %s does not instantiate\n", path);
            std::exit(2);
        }
        target->instances[i] = r.PointerValue;
    }
    // libFuzzer leaves through exit(); the instances go first, with GL.
    std::atexit(shutdown);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reset();
    Input in(data, size);
    // Each step takes at least one byte, so the loop ends by itself; the cap bounds the time spent
    // on long inputs.
    for (int steps = 0; steps < 4096 && in.more(); ++steps) step(in);
    return 0;
}
