// What the validator's checks share: the report, calls into a library with
// the GL state compared around each one, and a census of GL object names.
#pragma once

#include "host/Host.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvhost {
namespace validation {

struct Options {
    std::uint32_t seed = 1;
    int stormFrames = 1000;
    bool verbose = false;
};

// Counts checks and prints one line per failed check. Progress lines go to a
// file the parent process reads, so that it can name the check a crash hit.
class Report {
public:
    Report(std::string label, bool verbose, std::FILE* progress);

    void phase(const std::string& name);
    void record(const std::string& check, const std::vector<std::string>& problems, std::size_t total);
    void finish();  // last progress line; its absence tells the parent we died

    int passed() const { return passed_; }
    int failed() const { return failed_; }
    const std::string& label() const { return label_; }

private:
    void progressLine(const std::string& text);
    std::string label_;
    bool verbose_;
    std::FILE* progress_;
    std::string phase_;
    int passed_ = 0, failed_ = 0;
};

// One named check: passes when nothing was reported to it before it ends.
class Check {
public:
    Check(Report& report, std::string name);
    ~Check();
    Check(const Check&) = delete;
    Check& operator=(const Check&) = delete;

    void fail(const std::string& problem);
    bool ok() const { return total_ == 0; }
    const std::string& name() const { return name_; }

private:
    Report& report_;
    std::string name_;
    std::vector<std::string> problems_;
    std::size_t total_ = 0;
};

std::string hex(std::uint32_t value);
std::string describe(FFMixed result);  // both halves, for messages
inline std::uint32_t low(FFMixed m) { return m.UIntValue; }
inline std::uint32_t high(FFMixed m) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(m.PointerValue) >> 32);
}
// A pointer-sized value whose low half is FF_FAIL: the failure of the
// pointer-returning codes.
inline bool isPointerFail(FFMixed m) { return low(m) == FF_FAIL; }
std::string floatText(float value);
// At most 15 characters and a terminator within the 16 bytes the host may
// read; empty when fine.
std::string displayProblem(const char* text);

// GL state that checkGLState does not look at, compared before and after a
// call rather than against defaults, so the host's own settings never count.
struct ExtraState {
    std::vector<GLint> values;
};
ExtraState captureExtraState();
std::vector<std::string> compareExtraState(const ExtraState& before, const ExtraState& after);
void restoreExtraState(const ExtraState& state);

// plugMain with the whole GL state checked after the call; every difference
// goes to the check, prefixed by what, and the state is put back.
class Driver {
public:
    explicit Driver(Library& library) : library_(&library) {}
    void rebind(Library& library) { library_ = &library; }
    Library& library() { return *library_; }

    FFMixed call(Check& check, const std::string& what, FFUInt32 code, FFMixed input, FFInstanceID id);
    FFMixed call(Check& check, const std::string& what, FFUInt32 code, FFUInt32 input, FFInstanceID id) {
        return call(check, what, code, mixedUInt(input), id);
    }
    FFMixed call(Check& check, const std::string& what, FFUInt32 code, const void* input, FFInstanceID id) {
        return call(check, what, code, mixedPointer(input), id);
    }

    // The usual host calls, with the checks of their answers.
    FFInstanceID instantiate(Check& check, const std::string& what, const FFGLViewportStruct& viewport);
    void deinstantiate(Check& check, const std::string& what, FFInstanceID& id);
    FFUInt32 setParam(Check& check, const std::string& what, FFInstanceID id, FFUInt32 index, FFUInt32 bits);
    float getParam(Check& check, const std::string& what, FFInstanceID id, FFUInt32 index);
    // Binds the framebuffer and sets the viewport as a host does, then 17.
    FFUInt32 process(Check& check, const std::string& what, FFInstanceID id,
                     const std::vector<const FFGLTextureStruct*>& inputs, GLuint fbo,
                     const FFGLViewportStruct& viewport);
    FFUInt32 processRecord(Check& check, const std::string& what, FFInstanceID id, ProcessOpenGLStruct* record);

private:
    Library* library_;
};

// Every live GL object name of the kinds a plug-in creates, found with glIs*.
class NameCensus {
public:
    static NameCensus take();
    // "texture 12", "program 40"... that exist now but did not in before.
    std::vector<std::string> newSince(const NameCensus& before) const;

private:
    std::vector<std::pair<int, GLuint>> names_;
};

// A texture allocated by the driver without host pixels, for sizes whose
// pictures would cost too much host memory; its content is transparent black.
class BlankTexture {
public:
    static std::unique_ptr<BlankTexture> create(int width, int height, GLenum internalFormat);
    ~BlankTexture();
    BlankTexture(const BlankTexture&) = delete;
    BlankTexture& operator=(const BlankTexture&) = delete;
    GLuint handle() const { return handle_; }
    FFGLTextureStruct record() const;

private:
    BlankTexture(int width, int height) : width_(width), height_(height) {}
    GLuint handle_ = 0;
    int width_, height_;
};

// Finite values only; false when any pixel is NaN or infinite.
bool allFinite(const std::vector<float>& pixels);

// Log lines must all read "[Kelvaro FX] level: name: text"; empty when fine.
std::string logLineProblem(const std::string& line, const std::string& pluginName);

}  // namespace validation
}  // namespace kvhost
