// A plug-in library as a host sees it: loaded by path, reached only through
// plugMain and SetLogCallback.
#pragma once

#include "ffgl/FFGL.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kvhost {

// FFMixed values with the unused upper half zeroed, as a careful host sends them.
inline FFMixed mixedUInt(FFUInt32 value) {
    FFMixed m;
    std::memset(&m, 0, sizeof m);
    m.UIntValue = value;
    return m;
}
inline FFMixed mixedPointer(const void* pointer) {
    FFMixed m;
    std::memset(&m, 0, sizeof m);
    m.PointerValue = const_cast<void*>(pointer);
    return m;
}
inline FFUInt32 floatBits(float value) {
    FFUInt32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
inline float bitsFloat(FFUInt32 bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline FFMixed mixedFloat(float value) { return mixedUInt(floatBits(value)); }

// True for a pointer result (an instance from code 18, a record or a text)
// that is none: null, or FF_FAIL in the low half (plug-ins in the wild
// sign-extend it or not).
inline bool isFailedInstance(FFMixed result) {
    return result.PointerValue == nullptr ||
           (reinterpret_cast<uintptr_t>(result.PointerValue) & 0xFFFFFFFFu) == FF_FAIL;
}

class Library {
public:
    // dlopen with RTLD_NOW | RTLD_LOCAL; plugMain is required, SetLogCallback optional.
    static std::unique_ptr<Library> load(const std::string& path, std::string* error = nullptr);
    ~Library();  // unloads; every Instance of it must be gone by then

    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const std::string& path() const { return path_; }
    bool hasLogCallback() const { return setLogCallback_ != nullptr; }
    void setLogCallback(FFGLLogCallback callback);

    FFMixed call(FFUInt32 code, FFMixed input, FFInstanceID instance = nullptr);
    FFMixed call(FFUInt32 code, FFUInt32 input, FFInstanceID instance = nullptr) {
        return call(code, mixedUInt(input), instance);
    }
    FFMixed call(FFUInt32 code, const void* input, FFInstanceID instance = nullptr) {
        return call(code, mixedPointer(input), instance);
    }

    // Identity (code 0, 13, 33; null where the plug-in answered none) and
    // capabilities (code 10).
    const PluginInfoStruct* info();
    std::string id();    // the 4 ID characters
    std::string name();  // the 16-byte name field up to its first NUL or its end
    FFUInt32 type();
    const PluginExtendedInfoStruct* extendedInfo();
    FFUInt32 caps(FFUInt32 cap);
    const char* shortName();

    FFUInt32 initialise();    // code 34
    FFUInt32 deinitialise();  // code 2

    // Parameter information as the global queries answer it. Strings are
    // empty where the plug-in answered null.
    FFUInt32 paramCount();
    std::string paramName(FFUInt32 index);
    FFUInt32 paramType(FFUInt32 index);
    float paramDefault(FFUInt32 index);
    RangeStruct paramRange(FFUInt32 index);
    FFUInt32 paramElementCount(FFUInt32 index);
    std::string paramElementName(FFUInt32 index, FFUInt32 element);
    float paramElementValue(FFUInt32 index, FFUInt32 element);
    FFUInt32 paramUsage(FFUInt32 index);
    FFUInt32 paramVisibility(FFUInt32 index);
    FFUInt32 paramSeparatorCount(FFUInt32 index);
    FFUInt32 paramSeparatorIndex(FFUInt32 index, FFUInt32 separator);
    std::string paramGroup(FFUInt32 index);
    int paramIndex(const std::string& name);  // -1 when no parameter has the name

private:
    Library() = default;
    std::string path_;
    void* handle_ = nullptr;
    FF_Main_FuncPtr plugMain_ = nullptr;
    void(FFGL_CALL* setLogCallback_)(FFGLLogCallback) = nullptr;
};

// Log capture: a process-wide list of the lines plug-ins write.
bool installLogCapture(Library& library);  // false when the library has no SetLogCallback
std::vector<std::string> logLines();
void clearLog();
void setLogEcho(bool toStderr);  // also print each line to stderr as it arrives

}  // namespace kvhost
