// Two libraries in one process must share nothing: not the log function, not
// the prototype, not parameter records, not instance ids.
#include "host/Validate.h"
#include "host/ValidateSupport.h"

#include <cmath>
#include <filesystem>
#include <memory>

namespace kvhost {
namespace validation {

namespace {

// One capture per library, so a line can only arrive where it was sent.
std::vector<std::string> linesA, linesB;
// The callback receives only the text and no user pointer, so the function itself has to identify
// the library. That is why there are two nearly identical captures and two file-level vectors. A
// null line is ignored, and the text is copied into a string, so the plug-in's buffer need not
// outlive the call.
void FFGL_CALL captureA(const char* line) {
    if (line) linesA.emplace_back(line);
}
void FFGL_CALL captureB(const char* line) {
    if (line) linesB.emplace_back(line);
}

// Everything the checks need to know about one library, filled by load() and then used as the
// reference for later comparisons. The driver is built on the library, so it is declared after it:
// members are destroyed in reverse order, which lets the driver go first.
struct Side {
    const char* letter;
    std::unique_ptr<Library> library;
    std::unique_ptr<Driver> driver;
    std::vector<std::string>* lines;
    FFGLLogCallback capture;
    std::string name;
    FFUInt32 maxInputs = 0;
    FFUInt32 count = 0;
    std::vector<std::string> paramNames;
    // Index of the parameter found by findFft(), or -1 when the library has none; the FFT steps
    // are skipped in that case.
    int fft = -1;
    FFUInt32 fftElements = 0;
};

// Takes the first parameter that is both a buffer and marked for FFT use. Without a match it
// returns -1 and leaves elements as it was, so Side keeps its 0.
int findFft(Library& library, FFUInt32 count, FFUInt32& elements) {
    for (FFUInt32 i = 0; i < count; ++i) {
        if (library.paramType(i) == FF_TYPE_BUFFER && library.paramUsage(i) == FF_USAGE_FFT) {
            elements = library.paramElementCount(i);
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<std::string> namesOf(Library& library, FFUInt32 count) {
    std::vector<std::string> names;
    for (FFUInt32 i = 0; i < count; ++i) names.push_back(library.paramName(i));
    return names;
}

class PairValidator {
public:
    PairValidator(std::string first, std::string second, Report& report)
        : paths_{std::move(first), std::move(second)}, report_(report) {}

    void run();

private:
    bool load();
    // Instantiates on side s, sends the audio spectrum and beat information
    // and renders a few frames: enough for the plug-in to write a log line.
    void provokeLine(Check& c, Side& s);
    FFUInt32 frame(Check& c, Side& s, FFInstanceID id, const std::string& what);

    std::string paths_[2];
    Report& report_;
    // Declared ahead of the sides, textures and framebuffer, so it is destroyed after them. This
    // matters when load() fails and run() returns before its own teardown.
    std::unique_ptr<GLContext> context_;
    // The values are positional and follow the member order of Side; a field inserted in the
    // middle of Side must be inserted here too.
    Side sides_[2] = {{"A", nullptr, nullptr, &linesA, captureA, {}, 0, 0, {}, -1, 0},
                      {"B", nullptr, nullptr, &linesB, captureB, {}, 0, 0, {}, -1, 0}};
    std::vector<Texture> textures_;
    // frame() passes pointers to these elements, so the vector is filled completely before the
    // first frame and not resized while one is being rendered.
    std::vector<FFGLTextureStruct> records_;
    std::unique_ptr<Framebuffer> fbo_;
};

// Returns false only when nothing further can run: no context, one file given twice, or a library
// that does not load. A missing log callback or a failed initialise is reported, but loading
// continues so that the later checks still give results.
bool PairValidator::load() {
    Check c(report_, "load both libraries");
    std::string error;
    context_ = GLContext::create(&error);
    if (!context_) {
        c.fail("no GL context: " + error);
        return false;
    }
    std::error_code ec;
    // With the error code overload, a path that does not exist yields false instead of throwing,
    // and Library::load then reports it by its own message.
    if (std::filesystem::equivalent(paths_[0], paths_[1], ec)) {
        c.fail("both paths name the same file; the loader would hand out one library");
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        Side& s = sides_[i];
        s.library = Library::load(paths_[i], &error);
        if (!s.library) {
            c.fail(error);
            return false;
        }
        if (!s.library->hasLogCallback()) c.fail(paths_[i] + " exports no SetLogCallback");
        // Installed before the information calls and initialise, so whatever the library logs
        // during them already has a capture to go to.
        s.library->setLogCallback(s.capture);
        s.driver = std::make_unique<Driver>(*s.library);
        s.name = s.library->name();
        const FFUInt32 type = s.library->type();
        // An effect gets one input, a mixer two and any other type none; frame() uses this as its
        // upper limit.
        s.maxInputs = type == FF_EFFECT ? 1 : type == FF_MIXER ? 2 : 0;
        if (s.library->initialise() != FF_SUCCESS) c.fail(std::string(s.letter) + ": initialise (34) failed");
        s.count = s.library->paramCount();
        // FF_FAIL is the largest 32-bit value; kept as a count it would send the loops over
        // parameters through some four billion indices.
        if (s.count == FF_FAIL) s.count = 0;
        s.paramNames = namesOf(*s.library, s.count);
        s.fft = findFft(*s.library, s.count, s.fftElements);
    }
    return true;
}

FFUInt32 PairValidator::frame(Check& c, Side& s, FFInstanceID id, const std::string& what) {
    std::vector<const FFGLTextureStruct*> inputs;
    for (FFUInt32 i = 0; i < s.maxInputs && i < records_.size(); ++i) inputs.push_back(&records_[i]);
    const FFUInt32 r = s.driver->process(c, what, id, inputs, fbo_->fbo(), {0, 0, 64, 64});
    if (r != FF_SUCCESS) c.fail(what + ": answered " + hex(r));
    return r;
}

// Works on a fresh instance each time and removes it again, so run() can call it repeatedly for
// the same side. The caller judges the result by comparing the captured lines before and after.
void PairValidator::provokeLine(Check& c, Side& s) {
    const std::string who = s.letter;
    FFInstanceID id = s.driver->instantiate(c, "instantiate on " + who, {0, 0, 64, 64});
    if (!id) return;
    for (int f = 0; f < 4; ++f) {
        for (FFUInt32 e = 0; s.fft >= 0 && e < s.fftElements; ++e) {
            SetParameterElementValueStruct set{};
            set.ParameterNumber = static_cast<FFUInt32>(s.fft);
            set.ElementNumber = e;
            set.NewParameterValue = mixedFloat(0.8f);
            s.driver->call(c, "FFT element on " + who, FF_SET_PARAMETER_ELEMENT_VALUE, &set, id);
        }
        // The second value moves through 0, 0.25, 0.5 and 0.75 over the four frames, so the
        // plug-in sees a beat that advances.
        SetBeatinfoStruct beat{128.0f, 0.25f * static_cast<float>(f)};
        s.driver->call(c, "beat information on " + who, FF_SET_BEATINFO, &beat, id);
        frame(c, s, id, "frame on " + who);
    }
    s.driver->deinstantiate(c, "deinstantiate on " + who, id);
}

void PairValidator::run() {
    if (!load()) return;
    for (int i = 0; i < 2; ++i) textures_.push_back(Texture::testCard(64, 64, i, 128, 128));
    for (const auto& t : textures_) records_.push_back(t.record());
    fbo_ = std::make_unique<Framebuffer>(Framebuffer::create(64, 64));
    // Taken once the host's textures and framebuffer exist, so their names belong to the baseline
    // and cannot be counted as left behind.
    const NameCensus before = NameCensus::take();
    Side& a = sides_[0];
    Side& b = sides_[1];
    {
        Check c(report_, "each library keeps its own information and prototype");
        if (a.library->info() == b.library->info()) c.fail("both libraries answer code 0 with the same record");
        const std::string idA = a.library->id(), nameA = a.name;
        // B's whole life cycle of the prototype must leave A's untouched.
        b.library->deinitialise();
        b.library->initialise();
        b.library->paramCount();
        b.library->deinitialise();
        if (a.library->paramCount() != a.count) c.fail("A's parameter count changed after B was deinitialised");
        if (namesOf(*a.library, a.count) != a.paramNames) c.fail("A's parameter names changed after B was deinitialised");
        if (a.library->id() != idA || a.library->name() != nameA) c.fail("A's information changed");
        a.library->deinitialise();
        // B was deinitialised above as well, so its count and names are read here while neither
        // library is initialised. Both are initialised again below because the following checks
        // create instances.
        if (b.library->paramCount() != b.count || namesOf(*b.library, b.count) != b.paramNames)
            c.fail("B's parameters changed after A was deinitialised");
        a.library->initialise();
        b.library->initialise();
    }
    {
        Check c(report_, "each library has its own log function");
        // Lines from loading and from the prototype check would otherwise satisfy the test for a
        // line from A, or look like a stray line in B.
        linesA.clear();
        linesB.clear();
        provokeLine(c, a);
        if (linesA.empty()) c.fail("A wrote no line to its log function (audio spectrum and beat information sent)");
        if (!linesB.empty()) c.fail("a line of A reached B's log function: \"" + linesB.front() + "\"");
        for (const auto& line : linesA) {
            if (line.find(a.name) == std::string::npos) c.fail("A's log function got a line not naming A: \"" + line + "\"");
        }
        // From here on sizes are compared instead of clearing the vectors, so the lines stay
        // available for the format check at the end.
        const std::size_t seenA = linesA.size();
        provokeLine(c, b);
        if (linesB.empty()) c.fail("B wrote no line to its log function (audio spectrum and beat information sent)");
        if (linesA.size() != seenA) c.fail("a line of B reached A's log function: \"" + linesA.back() + "\"");
        // Removing A's function must not silence B.
        a.library->setLogCallback(nullptr);
        const std::size_t seenB = linesB.size();
        provokeLine(c, a);
        if (linesA.size() != seenA) c.fail("A still wrote to its log function after it was removed");
        if (linesB.size() != seenB) c.fail("with A's log function removed, A's line reached B's");
        provokeLine(c, b);
        if (linesB.size() == seenB) c.fail("B stopped logging when A's log function was removed");
        // Restored so that lines A writes during the remaining checks are captured and examined
        // too.
        a.library->setLogCallback(a.capture);
    }
    {
        Check c(report_, "instance ids and parameter values do not cross libraries");
        FFInstanceID ia = a.driver->instantiate(c, "instantiate on A", {0, 0, 64, 64});
        FFInstanceID ib = b.driver->instantiate(c, "instantiate on B", {0, 0, 64, 64});
        if (ia && ib) {
            // A's id is unknown to B.
            SetParameterStruct set{};
            set.NewParameterValue = mixedFloat(1.0f);
            // The test needs ids that differ between the libraries: if both handed out the same
            // value, ia would also be a live instance in B and these calls would be accepted.
            // Deinstantiation comes last, and the frame rendered on A afterwards shows that its
            // instance survived.
            const struct {
                FFUInt32 code;
                FFMixed input;
            } calls[] = {{FF_GET_PARAMETER, mixedUInt(0)},
                         {FF_SET_PARAMETER, mixedPointer(&set)},
                         {FF_SET_SAMPLERATE, mixedUInt(48000)},
                         {FF_DEINSTANTIATE_GL, mixedUInt(0)}};
            for (const auto& k : calls) {
                const std::string what = "B's code " + std::to_string(k.code) + " with A's instance id";
                const FFMixed r = b.driver->call(c, what, k.code, k.input, ia);
                if (low(r) != FF_FAIL) c.fail(what + ": answered " + describe(r) + ", expected FF_FAIL");
            }
            const FFMixed display = b.driver->call(c, "B's code 7 with A's id", FF_GET_PARAMETER_DISPLAY, mixedUInt(0), ia);
            // Both a null pointer and the pointer form of failure count as a refusal; only a real
            // text is reported.
            if (display.PointerValue && !isPointerFail(display)) c.fail("B's code 7 answered a text for A's instance id");
            frame(c, a, ia, "frame on A after B saw its id");
            if (a.count > 0 && b.count > 0) {
                const float before = b.driver->getParam(c, "get on B", ib, 0);
                GetRangeStruct range{};
                range.parameterNumber = 0;
                a.library->call(FF_GET_RANGE, &range);
                // Writing both ends of the range changes A's value at least once wherever it
                // started, unless minimum and maximum are equal.
                a.driver->setParam(c, "set on A", ia, 0, floatBits(range.range.max));
                a.driver->setParam(c, "set on A", ia, 0, floatBits(range.range.min));
                const float after = b.driver->getParam(c, "get on B", ib, 0);
                // NaN compares unequal to itself, so an unchanged NaN would be reported as a
                // change without the second condition.
                if (before != after && !(std::isnan(before) && std::isnan(after)))
                    c.fail("setting A's parameter 0 changed B's from " + floatText(before) + " to " + floatText(after));
            }
            if (a.fft >= 0 && b.fft >= 0) {
                GetParameterElementStruct q{static_cast<FFUInt32>(b.fft), 0};
                // The value is compared as an integer bit pattern, so NaN needs no special case
                // here.
                const FFUInt32 before = low(b.driver->call(c, "B's element", FF_GET_PARAMETER_ELEMENT_VALUE, &q, ib));
                SetParameterElementValueStruct set{};
                set.ParameterNumber = static_cast<FFUInt32>(a.fft);
                set.NewParameterValue = mixedFloat(0.625f);
                a.driver->call(c, "A's FFT element", FF_SET_PARAMETER_ELEMENT_VALUE, &set, ia);
                if (low(b.driver->call(c, "B's element", FF_GET_PARAMETER_ELEMENT_VALUE, &q, ib)) != before)
                    c.fail("an FFT element set on A changed B's");
            }
        }
        {
            Check both(report_, "both libraries render in turn on one context");
            // Alternating the libraries frame by frame makes each one start from the GL state the
            // other left. The loop does not run if either instance is missing.
            for (int f = 0; f < 10 && ia && ib; ++f) {
                frame(both, a, ia, "frame on A");
                frame(both, b, ib, "frame on B");
            }
        }
        a.driver->deinstantiate(c, "deinstantiate on A", ia);
        b.driver->deinstantiate(c, "deinstantiate on B", ib);
    }
    {
        Check c(report_, "GL objects left behind by either library");
        // The host's objects are released while the context still exists and before the second
        // census, after both instances are gone. What is new compared with the baseline is then
        // reported.
        textures_.clear();
        records_.clear();
        fbo_.reset();
        // The host's own objects existed before the census and are gone now.
        const std::vector<std::string> leaked = NameCensus::take().newSince(before);
        if (!leaked.empty()) c.fail(std::to_string(leaked.size()) + " object(s) remain: " + leaked.front() + "...");
    }
    {
        Check c(report_, "log lines of both libraries");
        for (int i = 0; i < 2; ++i) {
            for (const auto& line : *sides_[i].lines) {
                const std::string problem = logLineProblem(line, sides_[i].name);
                if (!problem.empty()) c.fail(std::string(sides_[i].letter) + ": " + problem);
            }
        }
    }
    // The order matters: deinitialise needs the loaded library, the driver goes before the library
    // it was built on, and the context outlasts both libraries.
    for (Side& s : sides_) {
        s.library->deinitialise();
        s.driver.reset();
        s.library.reset();
    }
    context_.reset();
}

}  // namespace

// Results leave only through the report. If run() stops early, the validator's destructor releases
// whatever was loaded.
void validatePair(const std::string& first, const std::string& second, const Options&, Report& report) {
    PairValidator validator(first, second, report);
    validator.run();
}

}  // namespace validation
}  // namespace kvhost
