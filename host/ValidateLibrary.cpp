// The checks run on one plug-in library: every function code, bad indices and
// buffers, extreme values, odd frames, many instances, random storms, leaks
// and log lines. A plug-in that crashes ends this process; the parent that
// started it reports the crash.
#include "host/Validate.h"
#include "host/ValidateSupport.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>

namespace kvhost {
namespace validation {

namespace {

// Checks one plug-in library by calling its function codes through Driver and comparing the
// answers with the protocol and with the plug-in's own descriptions. LibraryValidator::run loads
// the library, reads its type and parameters, then works through phases that share those facts,
// one GL context and one Report. The later phases open their own instances and record a failure in
// a Check instead of ending the run. phase() adds a look at leftover GL objects and at the log
// lines. The descriptions must be read first, since later phases take ranges, counts and input
// numbers from them.
enum class Expect {
    Any,      // only that nothing breaks
    Fail,     // FF_FAIL
    Zero,     // 0: success, or a count or capability of 0
    NotFail,  // a value other than FF_FAIL
    Null,     // a null pointer
    PtrFail,  // the pointer-sized FF_FAIL
    Pointer,  // a usable pointer
};

// The table fills these fields by position, so their order is part of its meaning. codeSweep
// copies them to slots 0 to 3 and picks slot object * 2 + input, where object 1 is the instance
// and input 1 the record.
struct CodeRow {
    FFUInt32 code;
    Expect prototypeZero, prototypeRecord, instanceZero, instanceRecord;
};

using E = Expect;
// Answers fixed by the protocol: on the prototype (null id) with the input 0
// and with a pointer to a zeroed record, then the same on a live instance.
// Codes not listed are unknown or removed and must fail on every object.
const CodeRow kCodeRows[] = {
    {FF_GET_INFO, E::Pointer, E::Pointer, E::Pointer, E::Pointer},
    {FF_GET_NUM_PARAMETERS, E::NotFail, E::NotFail, E::NotFail, E::NotFail},
    {FF_GET_PARAMETER_NAME, E::Pointer, E::Any, E::Pointer, E::Any},
    {FF_GET_PARAMETER_DEFAULT, E::NotFail, E::Any, E::NotFail, E::Any},
    {FF_GET_PARAMETER_DISPLAY, E::PtrFail, E::PtrFail, E::Pointer, E::Any},
    {FF_SET_PARAMETER, E::Fail, E::Fail, E::Fail, E::Zero},
    {FF_GET_PARAMETER, E::Fail, E::Fail, E::NotFail, E::Any},
    {FF_GET_PLUGIN_CAPS, E::Zero, E::Any, E::Zero, E::Any},
    {FF_GET_EXTENDED_INFO, E::Pointer, E::Pointer, E::Pointer, E::Pointer},
    {FF_GET_PARAMETER_TYPE, E::NotFail, E::Any, E::NotFail, E::Any},
    {FF_GET_INPUT_STATUS, E::Fail, E::Fail, E::Any, E::Any},
    {FF_PROCESS_OPENGL, E::Fail, E::Fail, E::Fail, E::Any},
    {FF_INSTANTIATE_GL, E::PtrFail, E::Any, E::PtrFail, E::Any},
    {FF_SET_TIME, E::Fail, E::Fail, E::Fail, E::Zero},
    {FF_CONNECT, E::Fail, E::Fail, E::Zero, E::Zero},
    {FF_DISCONNECT, E::Fail, E::Fail, E::Zero, E::Zero},
    {FF_RESIZE, E::Fail, E::Fail, E::Fail, E::Zero},
    {FF_GET_NUM_PARAMETER_ELEMENTS, E::NotFail, E::Any, E::NotFail, E::Any},
    {FF_GET_PARAMETER_USAGE, E::NotFail, E::Any, E::NotFail, E::Any},
    {FF_GET_PLUGIN_SHORT_NAME, E::Any, E::Any, E::Any, E::Any},
    {FF_INITIALISE_V2, E::Zero, E::Zero, E::Zero, E::Zero},
    {FF_GET_PARAMETER_ELEMENT_NAME, E::Null, E::Any, E::Null, E::Any},
    {FF_GET_PARAMETER_ELEMENT_VALUE, E::Fail, E::Any, E::Fail, E::Any},
    {FF_SET_PARAMETER_ELEMENT_VALUE, E::Fail, E::Fail, E::Fail, E::Any},
    {FF_SET_BEATINFO, E::Fail, E::Fail, E::Fail, E::Zero},
    {FF_SET_HOSTINFO, E::Fail, E::Fail, E::Fail, E::Zero},
    {FF_SET_SAMPLERATE, E::Fail, E::Fail, E::Zero, E::Zero},
    {FF_GET_RANGE, E::Fail, E::Zero, E::Fail, E::Zero},
    {FF_GET_THUMBNAIL, E::Fail, E::Fail, E::Fail, E::Fail},
    {FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, E::Zero, E::Any, E::Zero, E::Any},
    {FF_GET_FILE_PARAMETER_EXTENSION, E::Null, E::Null, E::Null, E::Null},
    {FF_GET_PARAMETER_VISIBILITY, E::NotFail, E::Any, E::NotFail, E::Any},
    {FF_GET_PARAMETER_EVENTS, E::Fail, E::Fail, E::Fail, E::Zero},
    {FF_GET_NUM_ELEMENT_SEPARATORS, E::Zero, E::Any, E::Zero, E::Any},
    {FF_GET_SEPARATOR_ELEMENT_INDEX, E::Fail, E::Fail, E::Fail, E::Fail},
    {FF_ENABLE_PLUGIN_CAP, E::Fail, E::Fail, E::Fail, E::Fail},
    {FF_GET_PARAM_GROUP, E::Fail, E::Fail, E::Fail, E::Fail},
    {FF_GET_PARAM_DISPLAY_NAME, E::Fail, E::Fail, E::Fail, E::Fail},
};

// Codes whose answer is a pointer; every other answer is 32 bits wide and
// must come with a zero upper half.
bool returnsPointer(FFUInt32 code) {
    // expectAnswer and codeSweep use this to decide whether the upper half of an answer must be
    // zero. The list goes by code alone, so it cannot cover default (6) and get (9), which answer
    // a pointer for text parameters; codeSweep handles that case itself.
    switch (code) {
        case FF_GET_INFO:
        case FF_GET_PARAMETER_NAME:
        case FF_GET_PARAMETER_DISPLAY:
        case FF_GET_EXTENDED_INFO:
        case FF_INSTANTIATE_GL:
        case FF_GET_PLUGIN_SHORT_NAME:
        case FF_GET_PARAMETER_ELEMENT_NAME:
        case FF_GET_FILE_PARAMETER_EXTENSION:
            return true;
        default:
            return false;
    }
}

// Codes whose input is a 32-bit value: the host may leave the upper half undefined.
const FFUInt32 kIndexInputCodes[] = {
    FF_GET_PARAMETER_NAME, FF_GET_PARAMETER_DEFAULT, FF_GET_PARAMETER_DISPLAY, FF_GET_PARAMETER,
    FF_GET_PLUGIN_CAPS,    FF_GET_PARAMETER_TYPE,    FF_GET_INPUT_STATUS,      FF_GET_NUM_PARAMETER_ELEMENTS,
    FF_GET_PARAMETER_USAGE, FF_SET_SAMPLERATE,       FF_GET_NUM_FILE_PARAMETER_EXTENSIONS,
    FF_GET_PARAMETER_VISIBILITY, FF_GET_NUM_ELEMENT_SEPARATORS,
};

// Puts garbage in the upper half and the value in the lower: on a 64-bit little-endian platform
// dirtyUInt(3) is 0xA5A5A5A500000003. A plug-in that reads the full width sees another index. The
// shift is done in two steps of 16 because a single shift by 32 is undefined where uintptr_t has
// 32 bits.
FFMixed dirtyUInt(FFUInt32 value) {
    FFMixed m = mixedPointer(reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xA5A5A5A5u) << 16 << 16));
    m.UIntValue = value;
    return m;
}

// Returns an empty text when the answer fits. The 32-bit expectations look at the low half alone,
// so a wrong value and a dirty upper half can be told apart; callers test the upper half
// afterwards. PtrFail needs both halves: 0xFFFFFFFFFFFFFFFF has the right low half but is refused.
std::string judge(Expect expect, FFMixed r) {
    const std::string answered = "answered " + describe(r);
    switch (expect) {
        case Expect::Any: return "";
        case Expect::Fail: return low(r) == FF_FAIL ? "" : answered + ", expected FF_FAIL";
        case Expect::Zero: return low(r) == 0 ? "" : answered + ", expected 0";
        case Expect::NotFail: return low(r) != FF_FAIL ? "" : answered + ", expected an answer other than FF_FAIL";
        case Expect::Null: return r.PointerValue == nullptr ? "" : answered + ", expected a null pointer";
        case Expect::PtrFail:
            return low(r) == FF_FAIL && high(r) == 0
                       ? ""
                       : answered + ", expected the pointer-sized FF_FAIL 0x00000000FFFFFFFF";
        case Expect::Pointer:
            return r.PointerValue && !isPointerFail(r) ? "" : answered + ", expected a pointer";
    }
    return "";
}

const char* typeText(FFUInt32 type) {
    switch (type) {
        case FF_EFFECT: return "effect";
        case FF_SOURCE: return "source";
        case FF_MIXER: return "mixer";
        default: return "plug-in of unknown type";
    }
}

bool knownParamType(FFUInt32 type) {
    switch (type) {
        case FF_TYPE_BOOLEAN: case FF_TYPE_EVENT: case FF_TYPE_RED: case FF_TYPE_GREEN: case FF_TYPE_BLUE:
        case FF_TYPE_XPOS: case FF_TYPE_YPOS: case FF_TYPE_STANDARD: case FF_TYPE_OPTION: case FF_TYPE_BUFFER:
        case FF_TYPE_INTEGER: case FF_TYPE_FILE: case FF_TYPE_TEXT: case FF_TYPE_HUE: case FF_TYPE_SATURATION:
        case FF_TYPE_BRIGHTNESS: case FF_TYPE_ALPHA:
            return true;
        default:
            return false;
    }
}

// What the plug-in said about one parameter, collected once by parameterDescriptions. Later phases
// judge sets and gets by it. The position in params_ is the parameter's index, so an entry must be
// added even for a parameter whose description failed.
struct ParamInfo {
    std::string name;
    FFUInt32 type = FF_FAIL;
    float def = 0.0f;
    // An option with 5 entries gets 0..4, a boolean or event 0..1, a buffer 0..0, and other types
    // what range (41) answered.
    float lo = 0.0f, hi = 1.0f;  // what a set may leave and a get may answer
    FFUInt32 elements = 0;       // option texts or buffer elements
    bool textual = false;        // text and file parameters carry strings
};

// Pictures the host hands in, with their records.
struct Inputs {
    // The records name the GL textures held here, so the textures have to outlive the calls that
    // get the records. When other objects own the textures, as in unusualFrames, this vector stays
    // empty and the caller keeps the owners alive.
    std::vector<Texture> textures;
    std::vector<FFGLTextureStruct> records;
    // Points into records: the result is invalid once records grows or this object goes away.
    std::vector<const FFGLTextureStruct*> pointers() const {
        std::vector<const FFGLTextureStruct*> p;
        for (const auto& r : records) p.push_back(&r);
        return p;
    }
};

Inputs makeInputs(int count, int width, int height, int hwWidth, int hwHeight, GLenum format) {
    Inputs inputs;
    for (int i = 0; i < count; ++i) {
        inputs.textures.push_back(Texture::testCard(width, height, i, hwWidth, hwHeight, format));
        inputs.records.push_back(inputs.textures.back().record());
    }
    return inputs;
}

// The struct is filled as x, y, width, height, unlike the parameter order. Callers pass values
// that are not negative; a negative one would wrap to a huge unsigned number.
FFGLViewportStruct viewportOf(int width, int height, int x = 0, int y = 0) {
    return {static_cast<FFUInt32>(x), static_cast<FFUInt32>(y), static_cast<FFUInt32>(width),
            static_cast<FFUInt32>(height)};
}

// joinFirst({"a", "b", "c"}, 2) gives "a, b, ..."; the dots appear when something was left out.
std::string joinFirst(const std::vector<std::string>& items, std::size_t most) {
    std::string text;
    for (std::size_t i = 0; i < items.size() && i < most; ++i) text += (i ? ", " : "") + items[i];
    if (items.size() > most) text += ", ...";
    return text;
}

// Holds the loaded library and the facts learned from it while run works through the phases.
// context_, library_ and driver_ are declared in the order they are made, so on destruction the
// driver goes first, then the library, then the GL context. Keep that order: the driver is built
// from the library, and the library's code works on the context.
class LibraryValidator {
public:
    LibraryValidator(std::string path, const Options& options, Report& report)
        : path_(std::move(path)), options_(options), report_(report) {}

    void run();

private:
    bool load();
    bool identity();
    void parameterDescriptions();
    void codeSweep();
    void pastTheEnd();
    void tinyBuffers();
    void extremeValues();
    void unusualFrames();
    void resizeEveryFrame();
    void manyInstances();
    void twoInstances();
    void endingCodes();
    void storm();
    void reload();

    // Runs body as one phase: afterwards no GL object may remain that was
    // not there before, and every log line must have the house form.
    template <typename Body>
    void phase(const std::string& name, bool census, Body body);

    FFMixed call(Check& c, const std::string& what, FFUInt32 code, FFMixed input, FFInstanceID id) {
        return driver_->call(c, what, code, input, id);
    }
    void expectAnswer(Check& c, const std::string& what, FFUInt32 code, FFMixed r, Expect e);
    // Takes a 32-bit result, as Driver's process and setParam return it, so the upper half is out
    // of reach here; expectAnswer is the one that sees it.
    void expectSuccess(Check& c, const std::string& what, FFUInt32 result) {
        if (result != FF_SUCCESS) c.fail(what + ": answered " + hex(result) + ", expected success");
    }
    void expectDisplay(Check& c, const std::string& what, FFInstanceID id, FFUInt32 index);
    // One ordinary frame with the kind's usual inputs into fbo.
    FFUInt32 normalFrame(Check& c, const std::string& what, FFInstanceID id, const Inputs& inputs,
                         const Framebuffer& fbo, const FFGLViewportStruct& viewport) {
        return driver_->process(c, what, id, inputs.pointers(), fbo.fbo(), viewport);
    }
    // A 64x64 picture with a hardware size of 128x128 fills a quarter of its texture, so a plug-in
    // has to scale its texture coordinates by one half. A source gets an empty set, because
    // maxInputs_ is 0.
    Inputs usualInputs() const { return makeInputs(maxInputs_, 64, 64, 128, 128, GL_RGBA8); }
    // For the phases with hundreds of frames: multi-pass plug-ins cost a lot
    // per pixel on a software rasteriser.
    Inputs smallInputs() const { return makeInputs(maxInputs_, 16, 16, 32, 32, GL_RGBA8); }

    std::string path_;
    Options options_;
    Report& report_;
    std::unique_ptr<GLContext> context_;
    std::unique_ptr<Library> library_;
    std::unique_ptr<Driver> driver_;

    // Kept as strings of our own, because reload unloads the library and then compares the new
    // load with them. phase also checks log lines against name_.
    std::string name_;
    std::string id_;
    // Stays FF_FAIL when identity finds no information record. That value is larger than FF_MIXER,
    // so the type test in run also stops a run without identity.
    FFUInt32 type_ = FF_FAIL;
    int maxInputs_ = 0;
    FFUInt32 paramCount_ = 0;
    std::vector<ParamInfo> params_;
    // Index of the first buffer parameter with FFT usage, or -1 when there is none, which switches
    // off the FFT parts of twoInstances and storm.
    int fftIndex_ = -1;
    // Serves codeSweep as the zeroed input record, whatever record type the code expects. A
    // plug-in may write into it, so it is cleared before it is handed out. endingCodes also
    // borrows its address as an id that no instantiate returned.
    alignas(16) unsigned char zeroRecord_[256] = {};
};

// A return inside the body, as after a failed instantiate, leaves just the body, and the census
// and log checks still follow. Framebuffers and textures made by the body are destroyed on its
// exit, before the second census; one kept beyond it would be reported as a leak.
template <typename Body>
void LibraryValidator::phase(const std::string& name, bool census, Body body) {
    report_.phase(name);
    clearLog();
    NameCensus before;
    if (census) before = NameCensus::take();
    body();
    if (census) {
        Check c(report_, name + ": GL objects left behind");
        const std::vector<std::string> leaked = NameCensus::take().newSince(before);
        if (!leaked.empty())
            c.fail(std::to_string(leaked.size()) + " object(s) remain after every instance was destroyed: " +
                   joinFirst(leaked, 12));
    }
    Check c(report_, name + ": log lines");
    for (const std::string& line : logLines()) {
        // name_ is read after the body: in the information phase it is identity, running inside
        // the body, that fills it.
        const std::string problem = logLineProblem(line, name_);
        if (!problem.empty()) c.fail(problem);
    }
    clearLog();
}

void LibraryValidator::expectAnswer(Check& c, const std::string& what, FFUInt32 code, FFMixed r, Expect e) {
    const std::string problem = judge(e, r);
    if (!problem.empty()) {
        // The upper half is looked at when the value itself is right, so one answer gives one
        // message. Without this test 0x0000000100000000 would pass as 0, since judge sees the low
        // half alone.
        c.fail(what + ": " + problem);
    } else if (!returnsPointer(code) && high(r) != 0) {
        c.fail(what + ": answered " + describe(r) + "; the upper half of a 32-bit answer must be zero");
    }
}

void LibraryValidator::expectDisplay(Check& c, const std::string& what, FFInstanceID id, FFUInt32 index) {
    // The index goes out with garbage above it, so each display query also tests that the plug-in
    // reads just 32 bits.
    const FFMixed r = call(c, what + ", display text (7)", FF_GET_PARAMETER_DISPLAY, dirtyUInt(index), id);
    const std::string problem = displayProblem(static_cast<const char*>(r.PointerValue));
    if (!problem.empty()) c.fail(what + ", display text (7): " + problem);
}

// ---- identity ----------------------------------------------------------------

bool LibraryValidator::load() {
    Check c(report_, "load");
    std::string error;
    context_ = GLContext::create(&error);
    if (!context_) {
        c.fail("no GL context: " + error);
        return false;
    }
    library_ = Library::load(path_, &error);
    if (!library_) {
        c.fail(error);
        return false;
    }
    // A missing context or library ends the validation, since nothing after it could run. A
    // missing SetLogCallback counts as a failure, but the checks go on.
    if (!installLogCapture(*library_)) c.fail("the library exports no SetLogCallback");
    driver_ = std::make_unique<Driver>(*library_);
    return true;
}

bool LibraryValidator::identity() {
    {
        Check c(report_, "plug-in information (0)");
        const FFMixed r = call(c, "code 0", FF_GET_INFO, mixedUInt(0), nullptr);
        const auto* info = static_cast<const PluginInfoStruct*>(r.PointerValue);
        // Without this record neither type nor name is known, so this is the one finding that
        // makes identity return false. Wrong fields further down are recorded and identity goes
        // on.
        if (!info || isPointerFail(r)) {
            c.fail("code 0 answered " + describe(r) + ", expected the information record");
            return false;
        }
        if (call(c, "code 0 again", FF_GET_INFO, mixedUInt(0), nullptr).PointerValue != info)
            c.fail("a second code 0 answered another record; it must live in static storage");
        if (info->APIMajorVersion != 2 || info->APIMinorVersion != 1)
            c.fail("API version " + std::to_string(info->APIMajorVersion) + "." +
                   std::to_string(info->APIMinorVersion) + ", expected 2.1");
        // A byte of 0x80 or more fails whether char is signed or not: signed it is negative and
        // below 0x20, unsigned it is above 0x7E. The break keeps it to one message.
        for (char ch : info->PluginUniqueID) {
            if (ch < 0x20 || ch > 0x7E) {
                c.fail("the unique ID is not 4 printable characters");
                break;
            }
        }
        bool ended = false;
        // "AB" followed by zeros passes; A, NUL, B fails at the B. A name that fills the whole
        // field has no terminator and passes too, so a reader of this field must not count on one.
        for (std::size_t i = 0; i < sizeof info->PluginName; ++i) {
            const char ch = info->PluginName[i];
            if (ch == '\0') {
                ended = true;
            } else if (ended) {
                c.fail("the name field has characters after its terminator; it must be NUL-padded");
                break;
            } else if (ch < 0x20 || ch > 0x7E) {
                c.fail("the name field holds a character that is not printable");
                break;
            }
        }
        if (info->PluginName[0] == '\0') c.fail("the name field is empty");
        if (info->PluginType > FF_MIXER) c.fail("plug-in type " + std::to_string(info->PluginType));
        name_ = library_->name();
        id_ = library_->id();
        type_ = info->PluginType;
        maxInputs_ = type_ == FF_EFFECT ? 1 : type_ == FF_MIXER ? 2 : 0;
    }
    {
        Check c(report_, "initialise (34)");
        expectAnswer(c, "code 34", FF_INITIALISE_V2, call(c, "code 34", FF_INITIALISE_V2, mixedUInt(0), nullptr),
                     Expect::Zero);
        // Initialise exists under two codes: 34 must succeed and the older 1 must be refused.
        expectAnswer(c, "code 1 (the FFGL 1 initialise)", FF_INITIALISE,
                     call(c, "code 1", FF_INITIALISE, mixedUInt(0), nullptr), Expect::Fail);
    }
    {
        Check c(report_, "extended information (13)");
        const FFMixed r = call(c, "code 13", FF_GET_EXTENDED_INFO, mixedUInt(0), nullptr);
        const auto* ext = static_cast<const PluginExtendedInfoStruct*>(r.PointerValue);
        if (!ext || isPointerFail(r)) {
            c.fail("code 13 answered " + describe(r));
        } else {
            // strnlen reads at most 4096 bytes and returns 4096 when it found no terminator, so a
            // runaway text becomes a failed check instead of a read without end. Null texts are
            // accepted.
            if (ext->Description && strnlen(ext->Description, 4096) == 4096)
                c.fail("the description is not terminated within 4096 bytes");
            if (ext->About && strnlen(ext->About, 4096) == 4096)
                c.fail("the about text is not terminated within 4096 bytes");
            if (ext->FreeFrameExtendedDataSize == 0 && ext->FreeFrameExtendedDataBlock)
                c.fail("an extended data block of size 0 is not null");
        }
    }
    {
        Check c(report_, "capabilities (10)");
        const FFUInt32 expectedInputs = static_cast<FFUInt32>(maxInputs_);
        // The sweep goes beyond the known numbers. Set time may answer true or false; the minimum
        // and maximum input counts must both equal maxInputs_, so an effect answers 1 and 1; the
        // remaining numbers up to 63 must answer 0.
        for (FFUInt32 cap = 0; cap < 64; ++cap) {
            const std::string what = "capability " + std::to_string(cap);
            const FFMixed r = call(c, what, FF_GET_PLUGIN_CAPS, mixedUInt(cap), nullptr);
            if (high(r) != 0) c.fail(what + ": the upper half of the answer is not zero");
            const FFUInt32 v = low(r);
            if (cap == FF_CAP_SET_TIME) {
                if (v != FF_TRUE && v != FF_FALSE) c.fail(what + " (set time) answered " + hex(v));
            } else if (cap == FF_CAP_MINIMUM_INPUT_FRAMES || cap == FF_CAP_MAXIMUM_INPUT_FRAMES) {
                if (v != expectedInputs)
                    c.fail(what + " (input frames) answered " + std::to_string(v) + ", a " + typeText(type_) +
                           " takes " + std::to_string(expectedInputs));
            } else if (v != FF_FALSE) {
                c.fail(what + " answered " + hex(v) + ", expected 0");
            }
        }
    }
    {
        Check c(report_, "short name (33)");
        const FFMixed r = call(c, "code 33", FF_GET_PLUGIN_SHORT_NAME, mixedUInt(0), nullptr);
        const char* text = static_cast<const char*>(r.PointerValue);
        if (type_ == FF_MIXER) {
            if (!text || isPointerFail(r))
                c.fail("a mixer answered " + describe(r) + ", expected its short name");
            else if (strnlen(text, 256) == 0 || strnlen(text, 256) == 256)
                c.fail("the short name is empty or not terminated within 256 bytes");
        } else if (text) {
            c.fail("a " + std::string(typeText(type_)) + " answered " + describe(r) + ", expected null");
        }
    }
    {
        Check c(report_, "parameter count (4)");
        const FFMixed r = call(c, "code 4", FF_GET_NUM_PARAMETERS, mixedUInt(0), nullptr);
        expectAnswer(c, "code 4", FF_GET_NUM_PARAMETERS, r, Expect::NotFail);
        // A refused count becomes 0, and so does one above 4096, because later loops run up to
        // paramCount_: 0xFFFFFFFF taken as a count would mean four billion rounds. The repeated
        // call below is compared with the raw answer, not with this adjusted count.
        paramCount_ = low(r) == FF_FAIL ? 0 : low(r);
        if (paramCount_ > 4096) {
            c.fail("code 4 answered " + std::to_string(paramCount_) + " parameters");
            paramCount_ = 0;
        }
        if (low(call(c, "code 4 again", FF_GET_NUM_PARAMETERS, mixedUInt(0), nullptr)) != low(r))
            c.fail("a second code 4 answered another count");
    }
    return true;
}

void LibraryValidator::parameterDescriptions() {
    std::set<std::string> seen;
    for (FFUInt32 i = 0; i < paramCount_; ++i) {
        ParamInfo p;
        // The check is named after the parameter, so the name is asked first.
        Check names(report_, "parameter " + std::to_string(i) + " name (5)");
        const FFMixed nameAnswer = call(names, "name (5)", FF_GET_PARAMETER_NAME, mixedUInt(i), nullptr);
        const char* nameText = static_cast<const char*>(nameAnswer.PointerValue);
        // Usable means not null, not the failure value and terminated within 1024 bytes. An
        // unusable name leaves p.name empty, and the remaining questions are still asked by index.
        const bool nameUsable = nameText && !isPointerFail(nameAnswer) && strnlen(nameText, 1024) < 1024;
        if (nameUsable) p.name = nameText;
        Check c(report_, "parameter " + std::to_string(i) + " \"" + p.name + "\" description");
        if (!nameUsable) names.fail("answered " + describe(nameAnswer) + ", expected a terminated name");
        else if (p.name.empty()) names.fail("the name is empty");
        else if (!seen.insert(p.name).second) names.fail("another parameter is named \"" + p.name + "\"");

        const FFMixed typeAnswer = call(c, "type (15)", FF_GET_PARAMETER_TYPE, mixedUInt(i), nullptr);
        expectAnswer(c, "type (15)", FF_GET_PARAMETER_TYPE, typeAnswer, Expect::NotFail);
        p.type = low(typeAnswer);
        if (!knownParamType(p.type)) c.fail("type (15) " + std::to_string(p.type) + " is no parameter type");
        p.textual = p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE;

        const FFMixed elementAnswer =
            call(c, "element count (31)", FF_GET_NUM_PARAMETER_ELEMENTS, mixedUInt(i), nullptr);
        expectAnswer(c, "element count (31)", FF_GET_NUM_PARAMETER_ELEMENTS, elementAnswer, Expect::NotFail);
        // A refused count is treated as 0; taken literally, it would give an option an upper limit
        // of about 4.29 billion.
        const FFUInt32 elements = low(elementAnswer) == FF_FAIL ? 0 : low(elementAnswer);

        GetRangeStruct range{};
        range.parameterNumber = i;
        // NaN is planted at both ends so that a plug-in that answers success without writing the
        // range is caught by the isfinite test. A zeroed record would pass as 0..0.
        range.range = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
        expectAnswer(c, "range (41)", FF_GET_RANGE, call(c, "range (41)", FF_GET_RANGE, mixedPointer(&range), nullptr),
                     Expect::Zero);
        if (!std::isfinite(range.range.min) || !std::isfinite(range.range.max) || range.range.min > range.range.max)
            c.fail("range (41) is " + floatText(range.range.min) + ".." + floatText(range.range.max));

        const FFMixed usage = call(c, "usage (32)", FF_GET_PARAMETER_USAGE, mixedUInt(i), nullptr);
        expectAnswer(c, "usage (32)", FF_GET_PARAMETER_USAGE, usage, Expect::NotFail);
        if (low(usage) > FF_USAGE_FFT) c.fail("usage (32) " + hex(low(usage)));
        else if (low(usage) == FF_USAGE_FFT && p.type != FF_TYPE_BUFFER) c.fail("FFT usage on a parameter that is no buffer");

        const FFMixed visible = call(c, "visibility (45)", FF_GET_PARAMETER_VISIBILITY, mixedUInt(i), nullptr);
        if (low(visible) != FF_TRUE && low(visible) != FF_FALSE) c.fail("visibility (45) answered " + describe(visible));

        char group[257] = {};
        GetStringStruct query{};
        query.parameterNumber = i;
        query.stringBuffer = group;
        // The last byte is kept from the plug-in, so 256 written bytes are still followed by a
        // zero.
        query.maxToWrite = sizeof group - 1;
        expectAnswer(c, "group (50)", FF_GET_PARAM_GROUP, call(c, "group (50)", FF_GET_PARAM_GROUP, mixedPointer(&query), nullptr),
                     Expect::Zero);
        expectAnswer(c, "separators (47)", FF_GET_NUM_ELEMENT_SEPARATORS,
                     call(c, "separators (47)", FF_GET_NUM_ELEMENT_SEPARATORS, mixedUInt(i), nullptr), Expect::NotFail);

        // A text or file parameter answers its default as a pointer to a string; read as float
        // bits it would mean nothing.
        if (!p.textual) {
            const FFMixed def = call(c, "default (6)", FF_GET_PARAMETER_DEFAULT, mixedUInt(i), nullptr);
            p.def = bitsFloat(low(def));
            if (!std::isfinite(p.def)) c.fail("default (6) is " + floatText(p.def));
        }
        switch (p.type) {
            case FF_TYPE_BOOLEAN:
            case FF_TYPE_EVENT:
                p.lo = 0.0f;
                p.hi = 1.0f;
                break;
            case FF_TYPE_OPTION:
                p.elements = elements;
                p.lo = 0.0f;
                // Options are numbered from 0, so 5 options give 0..4. With none, elements - 1
                // would wrap to 4294967295, hence the test.
                p.hi = elements > 0 ? static_cast<float>(elements - 1) : 0.0f;
                if (elements == 0) c.fail("an option parameter with no options");
                // The cap bounds the queries when a plug-in reports a huge count; p.elements keeps
                // the full number.
                for (FFUInt32 e = 0; e < elements && e < 4096; ++e) {
                    GetParameterElementStruct q{i, e};
                    const std::string what = "option " + std::to_string(e);
                    const FFMixed en = call(c, what + " name (35)", FF_GET_PARAMETER_ELEMENT_NAME, mixedPointer(&q), nullptr);
                    const char* text = static_cast<const char*>(en.PointerValue);
                    if (!text || isPointerFail(en) || strnlen(text, 1024) == 1024)
                        c.fail(what + " name (35) answered " + describe(en) + ", expected a terminated text");
                    const FFMixed ev = call(c, what + " value (36)", FF_GET_PARAMETER_ELEMENT_VALUE, mixedPointer(&q), nullptr);
                    if (!std::isfinite(bitsFloat(low(ev)))) c.fail(what + " value (36) is " + floatText(bitsFloat(low(ev))));
                }
                break;
            case FF_TYPE_BUFFER:
                p.elements = elements;
                // The limits 0..0 mean that a buffer's default and its get must be 0. They also
                // make twoInstances skip it, because lo is not below hi.
                p.lo = p.hi = 0.0f;
                if (elements == 0) c.fail("a buffer parameter with no elements");
                if (low(usage) == FF_USAGE_FFT && fftIndex_ < 0) fftIndex_ = static_cast<int>(i);
                break;
            default:
                p.lo = range.range.min;
                p.hi = range.range.max;
                break;
        }
        if (!p.textual && std::isfinite(p.def) && (p.def < p.lo || p.def > p.hi))
            c.fail("default " + floatText(p.def) + " lies outside " + floatText(p.lo) + ".." + floatText(p.hi));
        params_.push_back(p);
    }
}

// ---- every code ----------------------------------------------------------------

void LibraryValidator::codeSweep() {
    phase("every function code", true, [&] {
        Expect rows[256][4];
        for (auto& row : rows) std::fill(std::begin(row), std::end(row), Expect::Fail);
        for (const CodeRow& r : kCodeRows) {
            rows[r.code][0] = r.prototypeZero;
            rows[r.code][1] = r.prototypeRecord;
            rows[r.code][2] = r.instanceZero;
            rows[r.code][3] = r.instanceRecord;
        }
        const FFGLViewportStruct viewport = viewportOf(64, 64);
        // The zeroed process record names framebuffer 0 as the host's.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, 64, 64);
        FFInstanceID instance = nullptr;
        {
            Check c(report_, "an instance to call every code on");
            instance = driver_->instantiate(c, "instantiate 64x64", viewport);
        }
        // The sweep asks about index 0 alone, so the type of parameter 0 decides whether default
        // and get answer a pointer, in which case the upper half may be in use.
        const bool textParam0 = !params_.empty() && params_[0].textual;
        for (int object = 0; object < 2; ++object) {
            if (object == 1 && !instance) break;
            const FFInstanceID id = object == 0 ? nullptr : instance;
            const std::string on = object == 0 ? " on the prototype" : " on an instance";
            for (FFUInt32 code = 0; code < 256; ++code) {
                if (code == FF_DEINITIALISE || code == FF_DEINSTANTIATE_GL) continue;  // tested apart
                Check c(report_, "code " + std::to_string(code) + on);
                for (int input = 0; input < 2; ++input) {
                    // Cleared before each call, since the code called before may have written into
                    // it and the expectations hold for a record of zeros.
                    std::memset(zeroRecord_, 0, sizeof zeroRecord_);
                    // 0 and the null pointer are the same 8 bytes.
                    const std::string what = input == 0 ? "with 0 (a null pointer)" : "with a zeroed record";
                    const FFMixed r = call(c, what, code, input == 0 ? mixedUInt(0) : mixedPointer(zeroRecord_), id);
                    // The prototype uses slots 0 and 1, the instance 2 and 3: a record given to
                    // the instance is 1 * 2 + 1 = 3.
                    Expect e = rows[code][object * 2 + input];
                    // The table assumes that parameter 0 exists. On the prototype display and get
                    // fail whatever the index, so their expectation changes for the instance
                    // alone.
                    if (input == 0 && paramCount_ == 0) {
                        // With no parameters, index 0 is past the end.
                        switch (code) {
                            case FF_GET_PARAMETER_NAME: e = Expect::Null; break;
                            case FF_GET_PARAMETER_DISPLAY: if (id) e = Expect::Null; break;
                            case FF_GET_PARAMETER: if (id) e = Expect::Any; break;
                            case FF_GET_PARAMETER_DEFAULT:
                            case FF_GET_PARAMETER_TYPE:
                            case FF_GET_NUM_PARAMETER_ELEMENTS:
                            case FF_GET_PARAMETER_USAGE:
                            case FF_GET_PARAMETER_VISIBILITY: e = Expect::Fail; break;
                            default: break;
                        }
                    }
                    const bool pointerAnswer =
                        returnsPointer(code) ||
                        (textParam0 && (code == FF_GET_PARAMETER_DEFAULT || code == FF_GET_PARAMETER));
                    const std::string problem = judge(e, r);
                    if (!problem.empty())
                        c.fail(what + ": " + problem);
                    else if (!pointerAnswer && high(r) != 0)
                        c.fail(what + ": answered " + describe(r) + "; the upper half of a 32-bit answer must be zero");
                    // The zeroed record is also a viewport of 0x0, and a plug-in may accept it.
                    // Such an instance has to be destroyed here, or its GL objects would show up
                    // in the census as a leak.
                    if (code == FF_INSTANTIATE_GL && !isFailedInstance(r)) {
                        FFInstanceID extra = r.PointerValue;
                        driver_->deinstantiate(c, what + ", the instance it made", extra);
                    }
                    // The zeroed record asked for a size of 0x0. Going back to 64x64 gives the
                    // later codes and the closing frame a real size to work with.
                    if (code == FF_RESIZE && id && low(r) == FF_SUCCESS)
                        call(c, "resize back", FF_RESIZE, mixedPointer(&viewport), id);
                    // The call may have changed the binding and the viewport; the next one must
                    // find framebuffer 0 and 64x64 again.
                    glBindFramebuffer(GL_FRAMEBUFFER, 0);
                    glViewport(0, 0, 64, 64);
                }
                // The same question is asked twice, once with garbage above the index. memcmp
                // compares the answers in full, so a pointer must be the same address both times,
                // not just lead to an equal text.
                if (std::find(std::begin(kIndexInputCodes), std::end(kIndexInputCodes), code) !=
                    std::end(kIndexInputCodes)) {
                    const FFMixed clean = call(c, "with 0", code, mixedUInt(0), id);
                    const FFMixed dirty = call(c, "with 0 and garbage in the upper half", code, dirtyUInt(0), id);
                    if (std::memcmp(&clean, &dirty, sizeof clean) != 0)
                        c.fail("answered " + describe(dirty) + " with garbage in the unused upper half of the input, " +
                               describe(clean) + " without; only the low 32 bits may be read");
                }
            }
        }
        // This one instance went through the whole sweep, so a frame that fails here points to a
        // call above that changed its state for the worse.
        if (instance) {
            Check c(report_, "the instance still works after every code");
            const Inputs inputs = usualInputs();
            Framebuffer fbo = Framebuffer::create(64, 64);
            expectSuccess(c, "a frame", normalFrame(c, "a frame", instance, inputs, fbo, viewport));
            driver_->deinstantiate(c, "deinstantiate", instance);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
    });
}

void LibraryValidator::pastTheEnd() {
    phase("parameter indices past the end", true, [&] {
        const FFUInt32 n = paramCount_;
        // With 3 parameters the near misses are 3, 4 and 258. 0x7FFFFFFF and 0x80000000 lie on the
        // two sides of the signed limit: a plug-in that compares as int sees a negative index from
        // 0x80000000 on, and 0xFFFFFFFF looks like -1.
        const FFUInt32 indices[] = {n, n + 1, n + 255, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
        const FFGLViewportStruct viewport = viewportOf(64, 64);
        FFInstanceID instance = nullptr;
        {
            Check c(report_, "an instance for indices past the end");
            instance = driver_->instantiate(c, "instantiate 64x64", viewport);
        }
        auto each = [&](FFUInt32 code, const char* title, auto body) {
            Check c(report_, "index past the end, code " + std::to_string(code) + " (" + title + ")");
            for (FFUInt32 index : indices) body(c, "index " + std::to_string(index), index);
        };
        // For codes that take the bare index as input. The prototype is asked each time, the
        // instance only where alsoInstance is set, and both get garbage in the upper half.
        auto simple = [&](FFUInt32 code, const char* title, Expect e, bool alsoInstance) {
            each(code, title, [&](Check& c, const std::string& what, FFUInt32 index) {
                expectAnswer(c, what, code, call(c, what, code, dirtyUInt(index), nullptr), e);
                if (alsoInstance && instance)
                    expectAnswer(c, what + " on an instance", code, call(c, what, code, dirtyUInt(index), instance), e);
            });
        };
        simple(FF_GET_PARAMETER_NAME, "name", Expect::Null, false);
        simple(FF_GET_PARAMETER_DEFAULT, "default", Expect::Fail, false);
        simple(FF_GET_PARAMETER_TYPE, "type", Expect::Fail, false);
        simple(FF_GET_NUM_PARAMETER_ELEMENTS, "element count", Expect::Fail, true);
        simple(FF_GET_PARAMETER_USAGE, "usage", Expect::Fail, false);
        simple(FF_GET_PARAMETER_VISIBILITY, "visibility", Expect::Fail, true);
        // Display, set and get need an instance: on the prototype they fail for valid indices too,
        // which would prove nothing about the bounds check.
        if (instance) {
            each(FF_GET_PARAMETER_DISPLAY, "display text", [&](Check& c, const std::string& what, FFUInt32 index) {
                expectAnswer(c, what, FF_GET_PARAMETER_DISPLAY,
                             call(c, what, FF_GET_PARAMETER_DISPLAY, dirtyUInt(index), instance), Expect::Null);
            });
            each(FF_SET_PARAMETER, "set", [&](Check& c, const std::string& what, FFUInt32 index) {
                const FFUInt32 r = driver_->setParam(c, what, instance, index, floatBits(0.5f));
                if (r != FF_FAIL) c.fail(what + ": answered " + hex(r) + ", expected FF_FAIL");
            });
            each(FF_GET_PARAMETER, "get", [&](Check& c, const std::string& what, FFUInt32 index) {
                const FFMixed r = call(c, what, FF_GET_PARAMETER, dirtyUInt(index), instance);
                if (low(r) != 0 && low(r) != FF_FAIL)
                    c.fail(what + ": answered " + describe(r) + ", expected 0.0 or FF_FAIL");
            });
        }
        // Element queries: a parameter past the end, and elements past the
        // end of every parameter that has elements.
        std::vector<GetParameterElementStruct> badElements;
        // Two kinds of bad query: a parameter that does not exist with element 0, and an existing
        // one with an element past its end. An option with 3 entries adds elements 3, 4 and
        // 0xFFFFFFFF.
        for (FFUInt32 index : indices) badElements.push_back({index, 0});
        for (FFUInt32 i = 0; i < params_.size(); ++i) {
            if (params_[i].type == FF_TYPE_OPTION || params_[i].type == FF_TYPE_BUFFER) {
                for (FFUInt32 e : {params_[i].elements, params_[i].elements + 1, 0xFFFFFFFFu}) badElements.push_back({i, e});
            }
        }
        auto elementText = [](const GetParameterElementStruct& q) {
            return "parameter " + std::to_string(q.ParameterNumber) + " element " + std::to_string(q.ElementNumber);
        };
        {
            Check c(report_, "index past the end, code 35 (element name)");
            for (const auto& q : badElements) {
                // The plug-in gets a copy, so whatever it writes there cannot change the list for
                // the next query.
                GetParameterElementStruct copy = q;
                expectAnswer(c, elementText(q), FF_GET_PARAMETER_ELEMENT_NAME,
                             call(c, elementText(q), FF_GET_PARAMETER_ELEMENT_NAME, mixedPointer(&copy), nullptr), Expect::Null);
                if (instance)
                    expectAnswer(c, elementText(q) + " on an instance", FF_GET_PARAMETER_ELEMENT_NAME,
                                 call(c, elementText(q), FF_GET_PARAMETER_ELEMENT_NAME, mixedPointer(&copy), instance),
                                 Expect::Null);
            }
        }
        {
            Check c(report_, "index past the end, code 36 (element value)");
            for (const auto& q : badElements) {
                GetParameterElementStruct copy = q;
                expectAnswer(c, elementText(q), FF_GET_PARAMETER_ELEMENT_VALUE,
                             call(c, elementText(q), FF_GET_PARAMETER_ELEMENT_VALUE, mixedPointer(&copy), nullptr), Expect::Fail);
                if (instance)
                    expectAnswer(c, elementText(q) + " on an instance", FF_GET_PARAMETER_ELEMENT_VALUE,
                                 call(c, elementText(q), FF_GET_PARAMETER_ELEMENT_VALUE, mixedPointer(&copy), instance),
                                 Expect::Fail);
            }
        }
        if (instance) {
            Check c(report_, "index past the end, code 37 (set element)");
            for (const auto& q : badElements) {
                SetParameterElementValueStruct record;
                // Garbage first, then the two numbers and just the first 4 bytes of the value: the
                // rest of NewParameterValue stays at 0xA5, so a plug-in that reads more than 32
                // bits of it sees the garbage.
                std::memset(&record, 0xA5, sizeof record);
                record.ParameterNumber = q.ParameterNumber;
                record.ElementNumber = q.ElementNumber;
                const FFUInt32 bits = floatBits(0.5f);
                std::memcpy(&record.NewParameterValue, &bits, sizeof bits);
                expectAnswer(c, elementText(q), FF_SET_PARAMETER_ELEMENT_VALUE,
                             call(c, elementText(q), FF_SET_PARAMETER_ELEMENT_VALUE, mixedPointer(&record), instance),
                             Expect::Fail);
            }
        }
        each(FF_GET_RANGE, "range", [&](Check& c, const std::string& what, FFUInt32 index) {
            GetRangeStruct range{};
            range.parameterNumber = index;
            // Range answers success even for an unknown index, so the status proves nothing. The
            // planted -7..7 has to become 0..1, which shows that the plug-in wrote the answer.
            range.range = {-7.0f, 7.0f};
            expectAnswer(c, what, FF_GET_RANGE, call(c, what, FF_GET_RANGE, mixedPointer(&range), nullptr), Expect::Zero);
            if (range.range.min != 0.0f || range.range.max != 1.0f)
                c.fail(what + ": range " + floatText(range.range.min) + ".." + floatText(range.range.max) +
                       ", an unknown index is answered 0..1");
        });
        each(FF_GET_PARAM_GROUP, "group", [&](Check& c, const std::string& what, FFUInt32 index) {
            char buffer[64];
            // The 64 bytes are filled with a marker and all of them are checked, inside and beyond
            // the 32 bytes offered, because a refused query may touch neither part.
            std::memset(buffer, 0x5A, sizeof buffer);
            GetStringStruct query{};
            query.parameterNumber = index;
            query.stringBuffer = buffer;
            query.maxToWrite = 32;
            expectAnswer(c, what, FF_GET_PARAM_GROUP, call(c, what, FF_GET_PARAM_GROUP, mixedPointer(&query), nullptr),
                         Expect::Fail);
            for (char ch : buffer) {
                if (ch != 0x5A) {
                    c.fail(what + ": a failed group query wrote into the host's buffer");
                    break;
                }
            }
        });
        if (instance) {
            Check c(report_, "the instance after indices past the end");
            driver_->deinstantiate(c, "deinstantiate", instance);
        }
    });
}

void LibraryValidator::tinyBuffers() {
    phase("string queries with tiny buffers", true, [&] {
        const FFGLViewportStruct viewport = viewportOf(64, 64);
        FFInstanceID instance = nullptr;
        {
            Check c(report_, "an instance for string queries");
            instance = driver_->instantiate(c, "instantiate 64x64", viewport);
        }
        const FFUInt32 sizes[] = {0, 1, 2, 3, 7};
        for (FFUInt32 code : {static_cast<FFUInt32>(FF_GET_PARAM_GROUP), static_cast<FFUInt32>(FF_GET_PARAM_DISPLAY_NAME)}) {
            // Display name (51) is asked on an instance and group (50) on the prototype, so
            // without an instance just the second code is dropped.
            const bool group = code == FF_GET_PARAM_GROUP;
            if (!group && !instance) continue;
            Check c(report_, std::string(group ? "group (50)" : "display name (51)") + " with tiny buffers");
            for (FFUInt32 i = 0; i < paramCount_; ++i) {
                char full[257] = {};
                GetStringStruct fullQuery{i, full, sizeof full - 1};
                // The full text is the reference for the short answers. It is fetched for the
                // group alone; display names are checked for the answer to size 0 and for
                // overruns.
                const bool haveFull = group && low(call(c, "full-size query", code, mixedPointer(&fullQuery), nullptr)) == FF_SUCCESS;
                for (FFUInt32 size : sizes) {
                    const std::string what = "parameter " + std::to_string(i) + ", maxToWrite " + std::to_string(size);
                    char buffer[64];
                    std::memset(buffer, 0x5A, sizeof buffer);
                    GetStringStruct query{};
                    query.parameterNumber = i;
                    query.stringBuffer = buffer;
                    query.maxToWrite = size;
                    const FFMixed r = call(c, what, code, mixedPointer(&query), group ? nullptr : instance);
                    // No room at all must be refused, while a short buffer still counts as success
                    // with a cut text. For a display name with some room, either answer is
                    // accepted.
                    if (size == 0) expectAnswer(c, what, code, r, Expect::Fail);
                    else if (group) expectAnswer(c, what, code, r, Expect::Zero);
                    // With maxToWrite 3, bytes 3 to 63 must still hold the marker.
                    for (std::size_t b = size; b < sizeof buffer; ++b) {
                        if (buffer[b] != 0x5A) {
                            c.fail(what + ": wrote byte " + std::to_string(b) + ", past maxToWrite");
                            break;
                        }
                    }
                    if (haveFull) {
                        // Inside the offered space a byte is either untouched or equal to the full
                        // text. For "Color" and size 3 that means C, o, l; a terminator in place
                        // of the l counts as a difference.
                        for (std::size_t b = 0; b < size; ++b) {
                            if (buffer[b] != 0x5A && buffer[b] != full[b]) {
                                c.fail(what + ": wrote bytes that differ from the group text");
                                break;
                            }
                        }
                    }
                }
            }
        }
        if (instance) {
            Check c(report_, "the instance after string queries");
            driver_->deinstantiate(c, "deinstantiate", instance);
        }
    });
}

// ---- values --------------------------------------------------------------------

void LibraryValidator::extremeValues() {
    phase("parameters at extreme values", true, [&] {
        const FFGLViewportStruct viewport = viewportOf(32, 32);
        const Inputs inputs = smallInputs();
        Framebuffer fbo = Framebuffer::create(32, 32);
        FFInstanceID instance = nullptr;
        {
            Check c(report_, "an instance for extreme values");
            instance = driver_->instantiate(c, "instantiate 32x32", viewport);
        }
        if (!instance) return;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        for (FFUInt32 i = 0; i < params_.size(); ++i) {
            const ParamInfo& p = params_[i];
            // Text and file parameters carry strings, so float bits cannot be set on them.
            if (p.textual) continue;
            Check c(report_, "parameter " + std::to_string(i) + " \"" + p.name + "\" at extreme values");
            // The values outside are a span plus 1 away: for 0..1 they are -2 and 3. The extra 1
            // keeps them outside when lo equals hi, as for a buffer, where they are -1 and 1.
            const float span = p.hi - p.lo;
            struct Value {
                const char* label;
                // Kept and passed on as bits, because a signalling NaN handled as a float may be
                // turned into a quiet one on the way.
                FFUInt32 bits;
            };
            const Value values[] = {
                {"min", floatBits(p.lo)},
                {"max", floatBits(p.hi)},
                {"below min", floatBits(p.lo - span - 1.0f)},
                {"above max", floatBits(p.hi + span + 1.0f)},
                {"the middle", floatBits(p.lo + span * 0.5f)},
                {"min + 0.5", floatBits(p.lo + 0.5f)},
                {"NaN", floatBits(nan)},
                {"a negative NaN with a payload", 0xFFC01234u},
                {"a signalling NaN", 0x7F800001u},
                {"+inf", floatBits(inf)},
                {"-inf", floatBits(-inf)},
                {"-0", 0x80000000u},
                {"the largest float", floatBits(FLT_MAX)},
                {"the lowest float", floatBits(-FLT_MAX)},
                {"a denormal", 0x00000001u},
            };
            for (const Value& v : values) {
                const float value = bitsFloat(v.bits);
                const std::string what = std::string("set to ") + v.label + " (" + floatText(value) + ")";
                expectSuccess(c, what, driver_->setParam(c, what, instance, i, v.bits));
                const float got = driver_->getParam(c, what + ", get (9)", instance, i);
                // Whatever was sent, get must be finite and in range. NaN and the infinities must
                // give the default. An exact answer is asked for the bits of lo and hi alone,
                // since a value between them may be rounded, as for a boolean. Because bits are
                // compared, -0 on a 0..1 parameter is held to the range and not to an exact
                // answer. A buffer is exempt from the last two tests, but its range is 0..0.
                if (!std::isfinite(got) || got < p.lo || got > p.hi) {
                    c.fail(what + ": get (9) answered " + floatText(got) + ", outside " + floatText(p.lo) + ".." +
                           floatText(p.hi));
                } else if (!std::isfinite(value) && p.type != FF_TYPE_BUFFER && got != p.def) {
                    c.fail(what + ": get (9) answered " + floatText(got) + "; a value that is not finite gives the default " +
                           floatText(p.def));
                } else if ((v.bits == floatBits(p.lo) || v.bits == floatBits(p.hi)) && p.type != FF_TYPE_BUFFER &&
                           got != value) {
                    c.fail(what + ": get (9) answered " + floatText(got));
                }
                expectDisplay(c, what, instance, i);
                // A frame follows each value, because a bad value may do its harm in rendering
                // rather than in set.
                expectSuccess(c, what + ", a frame", normalFrame(c, what + ", a frame", instance, inputs, fbo, viewport));
            }
            driver_->setParam(c, "back to the default", instance, i, floatBits(p.def));
        }
        Check c(report_, "the instance after extreme values");
        for (FFUInt32 i = 0; i < params_.size(); ++i) expectDisplay(c, "parameter " + std::to_string(i), instance, i);
        driver_->deinstantiate(c, "deinstantiate", instance);
    });
}

// ---- frames --------------------------------------------------------------------

void LibraryValidator::unusualFrames() {
    phase("frames with unusual inputs", true, [&] {
        const FFGLViewportStruct viewport = viewportOf(64, 64);
        const Inputs inputs = usualInputs();
        Framebuffer fbo = Framebuffer::create(64, 64);
        FFInstanceID instance = nullptr;
        {
            Check c(report_, "an instance for unusual frames");
            instance = driver_->instantiate(c, "instantiate 64x64", viewport);
        }
        if (!instance) return;
        // A source has k = 0, but the odd frames still need a record to hand over, so some is at
        // least 1. handle is 0 in that case, as there is no input texture to name.
        const int k = maxInputs_;
        const int some = std::max(k, 1);
        const GLuint handle = inputs.records.empty() ? 0 : inputs.records[0].Handle;

        {
            Check c(report_, "a frame with a null record");
            glBindFramebuffer(GL_FRAMEBUFFER, fbo.fbo());
            glViewport(0, 0, 64, 64);
            // Binding and viewport are set by hand because processRecord is given neither a
            // framebuffer nor a viewport, unlike the process call behind normalFrame.
            const FFUInt32 r = driver_->processRecord(c, "code 17 with null", instance, nullptr);
            if (r != FF_FAIL) c.fail("answered " + hex(r) + ", expected FF_FAIL");
        }
        // Frames the plug-in may refuse; it must not crash and must render the
        // next ordinary frame.
        struct OddFrame {
            const char* name;
            int count;           // entries in the array
            bool nullArray;      // no array at all
            bool nullEntries;    // an array of null pointers
            FFGLTextureStruct record;
        };
        // In the last row k + 2 records are handed over: 2 for a source, 3 for an effect, 4 for a
        // mixer, each with real memory behind it. The first row has count 0, so a null array
        // agrees with it; in the second the count promises entries that are not there.
        const OddFrame odd[] = {
            {"zero inputs", 0, true, false, {}},
            {"a null input array", some, true, false, {}},
            {"null input entries", some, false, true, {}},
            {"zero-size inputs", some, false, false, {0, 0, 0, 0, handle}},
            {"inputs with hardware size 0", some, false, false, {64, 64, 0, 0, handle}},
            {"inputs larger than their hardware size", some, false, false, {256, 256, 128, 128, handle}},
            {"inputs with texture handle 0", some, false, false, {64, 64, 128, 128, 0}},
            {"more inputs than the maximum", k + 2, false, false, {64, 64, 128, 128, handle}},
        };
        for (const OddFrame& f : odd) {
            Check c(report_, std::string("a frame with ") + f.name);
            // records has its full size before the addresses are taken; growing it afterwards
            // would leave the pointers dangling.
            std::vector<FFGLTextureStruct> records(static_cast<std::size_t>(f.count), f.record);
            std::vector<FFGLTextureStruct*> pointers;
            for (auto& r : records) pointers.push_back(f.nullEntries ? nullptr : &r);
            ProcessOpenGLStruct record{};
            record.numInputTextures = static_cast<FFUInt32>(f.count);
            record.inputTextures = f.nullArray || pointers.empty() ? nullptr : pointers.data();
            record.HostFBO = fbo.fbo();
            glBindFramebuffer(GL_FRAMEBUFFER, fbo.fbo());
            glViewport(0, 0, 64, 64);
            driver_->processRecord(c, f.name, instance, &record);
            expectSuccess(c, "the next ordinary frame", normalFrame(c, "the next ordinary frame", instance, inputs, fbo, viewport));
        }
        // Frames the plug-in must render.
        struct GoodFrame {
            const char* name;
            int width, height, hwWidth, hwHeight;
            GLenum format;
            bool blank;  // allocated by the driver, no host pixels
        };
        const GoodFrame good[] = {
            {"1x1 inputs", 1, 1, 1, 1, GL_RGBA8, false},
            {"4096x4096 inputs", 4096, 4096, 4096, 4096, GL_RGBA8, true},
            {"8-bit inputs", 64, 64, 128, 128, GL_RGBA8, false},
            {"32-bit float inputs", 64, 64, 128, 128, GL_RGBA32F, false},
            {"inputs of another size than the viewport", 200, 30, 256, 32, GL_RGBA8, false},
        };
        for (const GoodFrame& g : good) {
            Check c(report_, std::string("a frame with ") + g.name);
            // blanks owns the textures while these carries just their records, so blanks must live
            // until the frame has been drawn.
            std::vector<std::unique_ptr<BlankTexture>> blanks;
            Inputs these;
            if (g.blank) {
                for (int i = 0; i < k; ++i) {
                    blanks.push_back(BlankTexture::create(g.width, g.height, g.format));
                    these.records.push_back(blanks.back()->record());
                }
            } else {
                these = makeInputs(k, g.width, g.height, g.hwWidth, g.hwHeight, g.format);
            }
            expectSuccess(c, g.name, normalFrame(c, g.name, instance, these, fbo, viewport));
        }
        {
            Check c(report_, "a float output has no NaN or infinite pixel");
            // An 8-bit target cannot store NaN or infinity and would hide them, so this test needs
            // float pixels.
            Framebuffer floatFbo = Framebuffer::create(64, 64, GL_RGBA32F);
            for (int frame = 0; frame < 3; ++frame)
                expectSuccess(c, "a frame", normalFrame(c, "a frame", instance, inputs, floatFbo, viewport));
            if (!allFinite(floatFbo.readRGBA())) c.fail("the output holds NaN or infinite pixels");
        }
        Check c(report_, "the instance after unusual frames");
        driver_->deinstantiate(c, "deinstantiate", instance);
    });
}

void LibraryValidator::resizeEveryFrame() {
    phase("viewport resized every frame", true, [&] {
        const Inputs inputs = usualInputs();
        Framebuffer fbo = Framebuffer::create(512, 512);
        Check c(report_, "viewport resized every frame (60 frames)");
        FFInstanceID instance = driver_->instantiate(c, "instantiate 64x64", viewportOf(64, 64));
        if (!instance) return;
        std::mt19937 rng(options_.seed);
        for (int frame = 0; frame < 60; ++frame) {
            FFGLViewportStruct v;
            // The first four frames are fixed, so they are tested whatever the seed: one pixel,
            // one row, one column and the full framebuffer.
            switch (frame) {
                case 0: v = viewportOf(1, 1); break;
                case 1: v = viewportOf(512, 1); break;
                case 2: v = viewportOf(1, 512); break;
                case 3: v = viewportOf(512, 512); break;
                default: {
                    // Offset plus size stays within the 512x512 framebuffer: with x = 63 the width
                    // is 1 to 449, so the right edge is at most 512.
                    const int x = static_cast<int>(rng() % 64), y = static_cast<int>(rng() % 64);
                    v = viewportOf(1 + static_cast<int>(rng() % static_cast<unsigned>(512 - x)),
                                   1 + static_cast<int>(rng() % static_cast<unsigned>(512 - y)), x, y);
                }
            }
            const std::string what = "frame " + std::to_string(frame) + " at " + std::to_string(v.x) + "," +
                                     std::to_string(v.y) + " " + std::to_string(v.width) + "x" + std::to_string(v.height);
            expectAnswer(c, what + ", resize (23)", FF_RESIZE, call(c, what + ", resize (23)", FF_RESIZE, mixedPointer(&v), instance),
                         Expect::Zero);
            expectSuccess(c, what, normalFrame(c, what, instance, inputs, fbo, v));
        }
        driver_->deinstantiate(c, "deinstantiate", instance);
    });
}

// ---- instances -----------------------------------------------------------------

void LibraryValidator::manyInstances() {
    phase("50 instances", true, [&] {
        const Inputs inputs = smallInputs();
        Framebuffer fbo = Framebuffer::create(64, 64);
        Check c(report_, "50 instances created and destroyed in interleaved order");
        struct Live {
            FFInstanceID id;
            FFGLViewportStruct viewport;
            int number;
        };
        std::vector<Live> alive;
        auto frameOn = [&](const Live& l) {
            const std::string what = "frame on instance " + std::to_string(l.number);
            expectSuccess(c, what, normalFrame(c, what, l.id, inputs, fbo, l.viewport));
        };
        // erase moves later entries down one place. The first clean-up loop relies on it: from 0 1
        // 2 3 4 it removes 0, then finds 2 at position 1 and 4 at position 2, and leaves 1 and 3
        // for the loop from the back.
        auto destroy = [&](std::size_t at) {
            FFInstanceID id = alive[at].id;
            driver_->deinstantiate(c, "deinstantiate instance " + std::to_string(alive[at].number), id);
            alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(at));
        };
        for (int i = 0; i < 50; ++i) {
            // Widths run from 8 to 64 and heights from 5 to 64, so they fit the framebuffer.
            // Instance 1 gets 45x58.
            const FFGLViewportStruct v = viewportOf(8 + (i * 37) % 57, 5 + (i * 53) % 60);
            FFInstanceID id = driver_->instantiate(c, "instantiate instance " + std::to_string(i), v);
            if (!id) continue;
            // The new id is compared with living instances only; the address of a destroyed one
            // may well be used again.
            for (const Live& l : alive) {
                if (l.id == id) c.fail("instance " + std::to_string(i) + " has the id of live instance " + std::to_string(l.number));
            }
            alive.push_back({id, v, i});
            frameOn(alive.back());
            // alive holds at least the entry just added, so the modulo is defined. If no
            // instantiate failed, i = 2 finds 3 entries and 14 % 3 = 2 removes the newest; i = 5
            // finds 5 and 35 % 5 = 0 removes the oldest. Of 50 instances, 34 are then left for the
            // clean-up.
            if (i % 3 == 2) destroy(static_cast<std::size_t>(i * 7) % alive.size());
            // In every fifth round the survivors draw too, so damage done to them by a neighbour's
            // creation or destruction shows up.
            if (i % 5 == 4) {
                for (const Live& l : alive) frameOn(l);
            }
        }
        // Every other one first, then the rest from the back.
        for (std::size_t at = 0; at < alive.size(); ++at) destroy(at);
        while (!alive.empty()) destroy(alive.size() - 1);
    });
}

void LibraryValidator::twoInstances() {
    phase("two instances", true, [&] {
        const Inputs inputs = usualInputs();
        Framebuffer fboA = Framebuffer::create(96, 54), fboB = Framebuffer::create(40, 30);
        const FFGLViewportStruct va = viewportOf(96, 54), vb = viewportOf(40, 30);
        Check c(report_, "two instances alive at once on one context");
        FFInstanceID a = driver_->instantiate(c, "instantiate A", va);
        FFInstanceID b = driver_->instantiate(c, "instantiate B", vb);
        // When one of them failed, the other may exist and has to be destroyed before leaving, or
        // the census would count its objects as leaked.
        if (!a || !b) {
            driver_->deinstantiate(c, "deinstantiate A", a);
            driver_->deinstantiate(c, "deinstantiate B", b);
            return;
        }
        if (a == b) c.fail("both instances have the same id");
        for (FFUInt32 i = 0; i < params_.size(); ++i) {
            const ParamInfo& p = params_[i];
            // With lo equal to hi both instances would get the same value and a mix-up could not
            // be seen. The loop that reads back must skip the same parameters.
            if (p.textual || p.lo >= p.hi) continue;
            driver_->setParam(c, "set on A", a, i, floatBits(p.lo));
            driver_->setParam(c, "set on B", b, i, floatBits(p.hi));
        }
        for (int frame = 0; frame < 10; ++frame) {
            expectSuccess(c, "frame on A", normalFrame(c, "frame on A", a, inputs, fboA, va));
            expectSuccess(c, "frame on B", normalFrame(c, "frame on B", b, inputs, fboB, vb));
        }
        for (FFUInt32 i = 0; i < params_.size(); ++i) {
            const ParamInfo& p = params_[i];
            if (p.textual || p.lo >= p.hi) continue;
            // Read after ten alternating frames, so rendering has had its chance to mix the values
            // up; lo and hi must come back exactly.
            const float ga = driver_->getParam(c, "get on A", a, i), gb = driver_->getParam(c, "get on B", b, i);
            if (ga != p.lo || gb != p.hi)
                c.fail("parameter " + std::to_string(i) + " reads " + floatText(ga) + " on A and " + floatText(gb) +
                       " on B, set to " + floatText(p.lo) + " and " + floatText(p.hi));
        }
        if (fftIndex_ >= 0) {
            const FFUInt32 fft = static_cast<FFUInt32>(fftIndex_);
            GetParameterElementStruct q{fft, 0};
            // B's element is compared with its own earlier answer, since its starting value is not
            // known here. The bits are compared, so even a NaN would equal itself.
            const FFUInt32 beforeB = low(call(c, "element value on B", FF_GET_PARAMETER_ELEMENT_VALUE, mixedPointer(&q), b));
            SetParameterElementValueStruct set{};
            set.ParameterNumber = fft;
            set.ElementNumber = 0;
            set.NewParameterValue = mixedFloat(0.75f);
            expectAnswer(c, "FFT element on A", FF_SET_PARAMETER_ELEMENT_VALUE,
                         call(c, "FFT element on A", FF_SET_PARAMETER_ELEMENT_VALUE, mixedPointer(&set), a), Expect::Zero);
            if (low(call(c, "element value on B", FF_GET_PARAMETER_ELEMENT_VALUE, mixedPointer(&q), b)) != beforeB)
                c.fail("an FFT element set on A changed B's");
        }
        driver_->deinstantiate(c, "deinstantiate A", a);
        // Destroying A may have deleted something B still uses, such as a shared texture or
        // program; one more frame on B brings that out.
        expectSuccess(c, "frame on B after A is gone", normalFrame(c, "frame on B after A is gone", b, inputs, fboB, vb));
        driver_->deinstantiate(c, "deinstantiate B", b);
    });
}

void LibraryValidator::endingCodes() {
    phase("deinstantiate and deinitialise", true, [&] {
        const Inputs inputs = usualInputs();
        Framebuffer fbo = Framebuffer::create(64, 64);
        const FFGLViewportStruct viewport = viewportOf(64, 64);
        {
            Check c(report_, "deinstantiate (19) and instance codes with a null, unknown or stale id");
            std::memset(zeroRecord_, 0, sizeof zeroRecord_);
            // This address points to a zeroed buffer of our own, so a plug-in that dereferences
            // the id first meets zeros instead of unmapped memory.
            FFInstanceID unknown = zeroRecord_;
            expectAnswer(c, "19 with a null id", FF_DEINSTANTIATE_GL,
                         call(c, "19 with a null id", FF_DEINSTANTIATE_GL, mixedUInt(0), nullptr), Expect::Fail);
            FFInstanceID stale = driver_->instantiate(c, "instantiate", viewport);
            if (stale) {
                // The copy goes to deinstantiate, so stale keeps the address of the destroyed
                // instance for the calls below.
                FFInstanceID copy = stale;
                driver_->deinstantiate(c, "deinstantiate", copy);
            }
            // No instance is created from here on, so the stale address stays unused.
            for (FFInstanceID id : {unknown, stale}) {
                if (!id) continue;
                const std::string who = id == unknown ? "an unknown id" : "a stale id";
                double seconds = 1.0;
                SetParameterStruct set{};
                set.NewParameterValue = mixedFloat(0.5f);
                SetParameterElementValueStruct element{};
                SetBeatinfoStruct beat{120.0f, 0.5f};
                FFGLTextureStruct texture = inputs.records.empty() ? FFGLTextureStruct{} : inputs.records[0];
                FFGLTextureStruct* textures[2] = {&texture, &texture};
                // Two texture slots cover the largest maxInputs_, 2 for a mixer, so the count in
                // this record never promises more entries than there are. The codes below have to
                // be refused because of the id, not because of a broken record.
                ProcessOpenGLStruct frame{static_cast<FFUInt32>(maxInputs_), textures, fbo.fbo()};
                const struct {
                    FFUInt32 code;
                    FFMixed input;
                } calls[] = {
                    {FF_DEINSTANTIATE_GL, mixedUInt(0)},       {FF_GET_PARAMETER, mixedUInt(0)},
                    {FF_SET_PARAMETER, mixedPointer(&set)},    {FF_SET_TIME, mixedPointer(&seconds)},
                    {FF_RESIZE, mixedPointer(&viewport)},      {FF_SET_PARAMETER_ELEMENT_VALUE, mixedPointer(&element)},
                    {FF_SET_BEATINFO, mixedPointer(&beat)},    {FF_SET_SAMPLERATE, mixedUInt(48000)},
                    {FF_PROCESS_OPENGL, mixedPointer(&frame)}, {FF_GET_INPUT_STATUS, mixedUInt(0)},
                };
                for (const auto& k : calls) {
                    const std::string what = "code " + std::to_string(k.code) + " with " + who;
                    glBindFramebuffer(GL_FRAMEBUFFER, fbo.fbo());
                    glViewport(0, 0, 64, 64);
                    expectAnswer(c, what, k.code, call(c, what, k.code, k.input, id), Expect::Fail);
                }
                // Display may refuse in two ways, with a null pointer or with the pointer-sized
                // failure, so it stands outside the list that expects FF_FAIL.
                const std::string what = "code 7 with " + who;
                const FFMixed r = call(c, what, FF_GET_PARAMETER_DISPLAY, mixedUInt(0), id);
                if (r.PointerValue && !isPointerFail(r)) c.fail(what + ": answered a text");
            }
        }
        {
            Check c(report_, "deinitialise (2) and initialise (34) again");
            // Taken as a string before code 2 and compared afterwards: the plug-in's descriptions
            // must stay readable and unchanged between deinitialise and the next initialise.
            const std::string firstName = library_->paramName(0);
            expectAnswer(c, "2", FF_DEINITIALISE, call(c, "2", FF_DEINITIALISE, mixedUInt(0), nullptr), Expect::Zero);
            const FFMixed count = call(c, "4 after 2", FF_GET_NUM_PARAMETERS, mixedUInt(0), nullptr);
            if (low(count) != paramCount_) c.fail("4 after 2 answered " + describe(count));
            if (paramCount_ > 0 && library_->paramName(0) != firstName) c.fail("parameter 0 has another name after 2");
            expectAnswer(c, "34 after 2", FF_INITIALISE_V2, call(c, "34", FF_INITIALISE_V2, mixedUInt(0), nullptr), Expect::Zero);
            // Code 2 twice without a 34 in between must still succeed, and a single 34 afterwards
            // must be enough to instantiate again.
            expectAnswer(c, "2 again", FF_DEINITIALISE, call(c, "2", FF_DEINITIALISE, mixedUInt(0), nullptr), Expect::Zero);
            expectAnswer(c, "2 twice in a row", FF_DEINITIALISE, call(c, "2", FF_DEINITIALISE, mixedUInt(0), nullptr),
                         Expect::Zero);
            expectAnswer(c, "34 after 2 twice", FF_INITIALISE_V2, call(c, "34", FF_INITIALISE_V2, mixedUInt(0), nullptr),
                         Expect::Zero);
            FFInstanceID id = driver_->instantiate(c, "instantiate after 2 and 34", viewport);
            if (id) expectSuccess(c, "a frame", normalFrame(c, "a frame", id, inputs, fbo, viewport));
            driver_->deinstantiate(c, "deinstantiate", id);
        }
        {
            Check c(report_, "deinitialise (2) while an instance is alive");
            // An instance has to outlive deinitialise: after 2 it must still draw, answer get and
            // display text, and be destroyed.
            FFInstanceID id = driver_->instantiate(c, "instantiate", viewport);
            if (id) {
                expectAnswer(c, "2", FF_DEINITIALISE, call(c, "2", FF_DEINITIALISE, mixedUInt(0), nullptr), Expect::Zero);
                expectSuccess(c, "a frame after 2", normalFrame(c, "a frame after 2", id, inputs, fbo, viewport));
                if (paramCount_ > 0) {
                    const float v = driver_->getParam(c, "get (9) after 2", id, 0);
                    if (!std::isfinite(v)) c.fail("get (9) after 2 answered " + floatText(v));
                    expectDisplay(c, "after 2", id, 0);
                }
                driver_->deinstantiate(c, "deinstantiate after 2", id);
            }
            // Puts the library back into its initialised state for the storm that follows, whether
            // or not the instance could be made.
            expectAnswer(c, "34", FF_INITIALISE_V2, call(c, "34", FF_INITIALISE_V2, mixedUInt(0), nullptr), Expect::Zero);
        }
    });
}

// ---- storm ---------------------------------------------------------------------

void LibraryValidator::storm() {
    // Seed and frame count are in the title, so the name of a failed check shows the options
    // needed to repeat it.
    const std::string title = std::to_string(options_.stormFrames) + " frames of random calls (seed " +
                              std::to_string(options_.seed) + ")";
    phase(title, true, [&] {
        const Inputs inputs = smallInputs();
        // Float pixels, so that NaN and infinity survive until the read-back looks for them.
        Framebuffer fbo = Framebuffer::create(32, 32, GL_RGBA32F);
        FFGLViewportStruct viewport = viewportOf(32, 32);
        Check c(report_, title);
        FFInstanceID instance = driver_->instantiate(c, "instantiate 32x32", viewport);
        if (!instance) return;
        std::mt19937 rng(options_.seed);
        auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        auto chance = [&](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; };
        // n must not be 0, as the remainder would be undefined; the loops that pick a parameter
        // test params_ for emptiness first.
        auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        auto valueFor = [&](const ParamInfo& p) {
            const float specials[] = {nan, inf, -inf, -1e30f, 1e30f, p.lo - 1.0f, p.hi + 1.0f, -0.0f};
            // Six in ten values are drawn from the range, one in ten is lo, one in ten is hi, and
            // two in ten come from the specials. When hi is not above lo the draw runs up to lo +
            // 1 and so leaves the range; the check after the set still asks for an answer inside
            // it.
            const double roll = uniform(0.0f, 1.0f);
            if (roll < 0.6) return uniform(p.lo, p.hi > p.lo ? p.hi : p.lo + 1.0f);
            if (roll < 0.7) return p.lo;
            if (roll < 0.8) return p.hi;
            return specials[pick(sizeof specials / sizeof specials[0])];
        };
        const FFUInt32 fftElements = fftIndex_ >= 0 ? params_[static_cast<std::size_t>(fftIndex_)].elements : 0;
        double hostTime = 0.0;
        for (int frame = 0; frame < options_.stormFrames; ++frame) {
            const std::string at = "frame " + std::to_string(frame);
            if (chance(0.9)) {
                // hostTime advances by a sixtieth of a second whenever a time is sent. The jump
                // back changes hostTime too, so time goes on from the earlier point; the other odd
                // values go to t alone, and the next time sent resumes the normal clock. The else
                // chain allows at most one oddity per frame.
                double t = hostTime += 1.0 / 60.0;
                if (chance(0.02)) t = hostTime -= uniform(0.0f, 10.0f);
                else if (chance(0.01)) t = std::numeric_limits<double>::quiet_NaN();
                else if (chance(0.01)) t = std::numeric_limits<double>::infinity();
                else if (chance(0.01)) t = -5.0;
                else if (chance(0.01)) t = 1e12;
                expectAnswer(c, at + ", set time (20)", FF_SET_TIME,
                             call(c, at + ", set time (20)", FF_SET_TIME, mixedPointer(&t), instance), Expect::Zero);
            }
            if (chance(0.5)) {
                const float bpms[] = {0.0f, -120.0f, nan, inf, 1e9f, 1e-6f};
                const float phases[] = {-0.5f, 1.5f, nan, inf};
                // About three in ten tempos and two in ten phases come from the odd lists,
                // independently of each other. The plug-in must answer 0 even to these: bad timing
                // is to be absorbed, not refused.
                SetBeatinfoStruct beat{chance(0.7) ? uniform(40.0f, 220.0f) : bpms[pick(6)],
                                       chance(0.8) ? uniform(0.0f, 1.0f) : phases[pick(4)]};
                expectAnswer(c, at + ", beat information (38)", FF_SET_BEATINFO,
                             call(c, at + ", beat information (38)", FF_SET_BEATINFO, mixedPointer(&beat), instance),
                             Expect::Zero);
            }
            if (fftIndex_ >= 0 && chance(0.3)) {
                const float specials[] = {nan, inf, -1.0f, 100.0f, 1e30f};
                // When this branch is taken each element is set, about one in a hundred to a bad
                // value, and the plug-in must accept them all.
                for (FFUInt32 e = 0; e < fftElements; ++e) {
                    SetParameterElementValueStruct set{};
                    set.ParameterNumber = static_cast<FFUInt32>(fftIndex_);
                    set.ElementNumber = e;
                    set.NewParameterValue = mixedFloat(chance(0.01) ? specials[pick(5)] : uniform(0.0f, 1.0f));
                    const FFMixed r = call(c, at + ", FFT element (37)", FF_SET_PARAMETER_ELEMENT_VALUE, mixedPointer(&set), instance);
                    if (low(r) != FF_SUCCESS)
                        c.fail(at + ", FFT element " + std::to_string(e) + " (37): answered " + describe(r));
                }
                if (chance(0.1)) {
                    SetParameterElementValueStruct set{};
                    set.ParameterNumber = static_cast<FFUInt32>(fftIndex_);
                    // fftElements is the first index past the end, and up to 999 beyond it are
                    // tried. A bad element number must be refused, while a bad value for a good
                    // element is accepted.
                    set.ElementNumber = fftElements + static_cast<FFUInt32>(pick(1000));
                    set.NewParameterValue = mixedFloat(0.5f);
                    expectAnswer(c, at + ", FFT element past the end (37)", FF_SET_PARAMETER_ELEMENT_VALUE,
                                 call(c, at + ", FFT element past the end", FF_SET_PARAMETER_ELEMENT_VALUE, mixedPointer(&set),
                                      instance),
                                 Expect::Fail);
                }
            }
            const std::size_t sets = pick(7);
            for (std::size_t s = 0; s < sets && !params_.empty(); ++s) {
                if (chance(0.1)) {
                    // Half of the bad indices start right at the end, with 3 parameters 3 to 6.
                    // The other half are 0xFFFFFFFC to 0xFFFFFFFF, which are negative when read as
                    // signed.
                    const FFUInt32 index = chance(0.5) ? paramCount_ + static_cast<FFUInt32>(pick(4)) : 0xFFFFFFFFu - static_cast<FFUInt32>(pick(4));
                    const FFUInt32 r = driver_->setParam(c, at + ", set past the end", instance, index, floatBits(0.5f));
                    if (r != FF_FAIL) c.fail(at + ", set (8) of index " + std::to_string(index) + " answered " + hex(r));
                    continue;
                }
                const FFUInt32 index = static_cast<FFUInt32>(pick(params_.size()));
                const ParamInfo& p = params_[index];
                if (p.textual) continue;
                const float value = valueFor(p);
                const std::string what = at + ", parameter " + std::to_string(index) + " set to " + floatText(value);
                expectSuccess(c, what, driver_->setParam(c, what, instance, index, floatBits(value)));
                // Get follows the set at once. Just the range is required, not the value, since
                // the plug-in has to bring special values into range.
                const float got = driver_->getParam(c, what, instance, index);
                if (!std::isfinite(got) || got < p.lo || got > p.hi)
                    c.fail(what + ": get (9) answered " + floatText(got));
            }
            if (chance(0.05)) {
                // The list mixes ordinary rates with values such as 0, 0xFFFFFFFF and the bit
                // pattern of the float 44100. The code must answer 0 to each of them, also with
                // garbage in the upper half.
                const FFUInt32 rates[] = {44100, 48000, 0, 7999, 8000, 384000, 384001, floatBits(44100.0f), 0xFFFFFFFFu};
                expectAnswer(c, at + ", sample rate (40)", FF_SET_SAMPLERATE,
                             call(c, at + ", sample rate (40)", FF_SET_SAMPLERATE, dirtyUInt(rates[pick(9)]), instance),
                             Expect::Zero);
            }
            for (int d = 0; d < 2 && !params_.empty(); ++d)
                expectDisplay(c, at + ", parameter", instance, static_cast<FFUInt32>(pick(params_.size())));
            if (chance(0.02)) {
                const int w = 1 + static_cast<int>(pick(32)), h = 1 + static_cast<int>(pick(32));
                // The offset is drawn from what the size leaves free: with w = 10 it is 0 to 22,
                // so x + w stays within 32. viewport is replaced, so later frames use the new size
                // until the next resize.
                viewport = viewportOf(w, h, static_cast<int>(pick(static_cast<std::size_t>(33 - w))),
                                      static_cast<int>(pick(static_cast<std::size_t>(33 - h))));
                expectAnswer(c, at + ", resize (23)", FF_RESIZE,
                             call(c, at + ", resize (23)", FF_RESIZE, mixedPointer(&viewport), instance), Expect::Zero);
            }
            expectSuccess(c, at, normalFrame(c, at, instance, inputs, fbo, viewport));
            // Pixels are read back on frames 99, 199 and so on and on the last one: a run of 250
            // frames looks at 99, 199 and 249.
            if (frame % 100 == 99 || frame + 1 == options_.stormFrames) {
                if (!allFinite(fbo.readRGBA())) c.fail(at + ": the output holds NaN or infinite pixels");
            }
        }
        driver_->deinstantiate(c, "deinstantiate", instance);
    });
}

// ---- unload --------------------------------------------------------------------

void LibraryValidator::reload() {
    phase("unload and load again", true, [&] {
        Check c(report_, "unload and load again");
        expectAnswer(c, "2 before unloading", FF_DEINITIALISE, call(c, "2", FF_DEINITIALISE, mixedUInt(0), nullptr),
                     Expect::Zero);
        // The driver was built from this library, so it goes first. The GL context stays, and the
        // earlier phases have destroyed their instances by now.
        driver_.reset();
        library_.reset();
        std::string error;
        library_ = Library::load(path_, &error);
        // driver_ and library_ are both null on this path. run therefore tests library_ before its
        // last call, and nothing in between uses the driver.
        if (!library_) {
            c.fail("the second load failed: " + error);
            return;
        }
        // The capture was installed in the first load and has to be installed again in the new one
        // for this phase to see its log lines. The result is not looked at, because load has
        // already reported a library without SetLogCallback.
        installLogCapture(*library_);
        driver_ = std::make_unique<Driver>(*library_);
        if (library_->id() != id_ || library_->name() != name_) c.fail("the library names itself differently");
        expectAnswer(c, "34", FF_INITIALISE_V2, call(c, "34", FF_INITIALISE_V2, mixedUInt(0), nullptr), Expect::Zero);
        const FFGLViewportStruct viewport = viewportOf(64, 64);
        const Inputs inputs = usualInputs();
        Framebuffer fbo = Framebuffer::create(64, 64);
        FFInstanceID id = driver_->instantiate(c, "instantiate", viewport);
        if (id) expectSuccess(c, "a frame", normalFrame(c, "a frame", id, inputs, fbo, viewport));
        driver_->deinstantiate(c, "deinstantiate", id);
    });
}

void LibraryValidator::run() {
    if (!load()) return;
    // No census here: these questions go to the prototype and open no instance.
    phase("information", false, [&] {
        if (identity()) parameterDescriptions();
    });
    // Stops for a type beyond mixer and also when identity failed, since type_ is then still
    // FF_FAIL. The later phases need the number of inputs, which follows from the type.
    if (type_ > FF_MIXER) return;
    codeSweep();
    pastTheEnd();
    tinyBuffers();
    extremeValues();
    unusualFrames();
    resizeEveryFrame();
    manyInstances();
    twoInstances();
    // The order matters from here on: endingCodes deinitialises the library and initialises it
    // again, storm needs it in that state, and reload replaces library_ and driver_.
    endingCodes();
    storm();
    reload();
    if (library_) {
        Check c(report_, "deinitialise (2) as the last call");
        expectAnswer(c, "2", FF_DEINITIALISE, call(c, "2", FF_DEINITIALISE, mixedUInt(0), nullptr), Expect::Zero);
    }
    // Released in the reverse order of load, so that the library is unloaded while the GL context
    // still exists.
    driver_.reset();
    library_.reset();
    context_.reset();
}

}  // namespace

void validateLibrary(const std::string& path, const Options& options, Report& report) {
    LibraryValidator validator(path, options, report);
    validator.run();
}

}  // namespace validation
}  // namespace kvhost
