/*
 * Runs each plug-in call between two snapshots of GL state and turns every difference into a
 * message on the current check. Driver clears pending GL errors, captures state, calls the
 * library, compares, and puts the state back if anything moved. Messages collect in a Check, whose
 * destructor hands them to the Report, so a Check must end before its Report is finished or
 * destroyed. The name census, text validators and blank textures serve the checks beside this
 * path. Everything that touches GL needs a current context on the calling thread.
 */
#include "host/ValidateSupport.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>

namespace kvhost {
namespace validation {

// ---- report ----------------------------------------------------------------

Report::Report(std::string label, bool verbose, std::FILE* progress)
    : label_(std::move(label)), verbose_(verbose), progress_(progress) {}

// Does nothing without a progress file. The flush after each line matters because text still in
// the stdio buffer would be lost if the process crashed in the next plug-in call.
void Report::progressLine(const std::string& text) {
    if (!progress_) return;
    std::fprintf(progress_, "%s\n", text.c_str());
    std::fflush(progress_);
}

// Call this before the work it names, so that the last line in the progress file points at what
// was running. The counts so far travel along: after 12 passes and 1 failure, phase "resize"
// writes "phase 12 1 resize".
void Report::phase(const std::string& name) {
    phase_ = name;
    progressLine("phase " + std::to_string(passed_) + " " + std::to_string(failed_) + " " + name);
    if (verbose_) std::fprintf(stderr, "validate: %s: %s\n", label_.c_str(), name.c_str());
}

// total decides the outcome, not problems, because the list may hold fewer entries than were
// reported. A pass is only counted and prints nothing.
void Report::record(const std::string& check, const std::vector<std::string>& problems, std::size_t total) {
    if (total == 0) {
        ++passed_;
        return;
    }
    ++failed_;
    std::string line = label_ + ": " + check + ": " + (problems.empty() ? "failed" : problems.front());
    // The first problem is already in the line, so 5 failures read "(and 4 more)".
    if (total > 1) line += " (and " + std::to_string(total - 1) + " more)";
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (verbose_) {
        // Starts at 1 because the first problem went to stdout above. Only stored problems can be
        // listed, so this may show fewer than the count in the line.
        for (std::size_t i = 1; i < problems.size(); ++i)
            std::fprintf(stderr, "    %s: %s\n", check.c_str(), problems[i].c_str());
    }
}

// Call once after the last Check has ended; a Check still alive would be missing from these
// totals.
void Report::finish() {
    progressLine("done " + std::to_string(passed_) + " " + std::to_string(failed_));
}

Check::Check(Report& report, std::string name) : report_(report), name_(std::move(name)) {}

// The verdict is given at the end of the scope, so an early return from a test still records it.
// The report is held by reference and must outlive the check.
Check::~Check() { report_.record(name_, problems_, total_); }

void Check::fail(const std::string& problem) {
    // A fault repeated every frame would otherwise fill the memory.
    if (problems_.size() < 200) problems_.push_back(problem);
    // Counts past the storage limit too: 1000 failures keep 200 texts, yet ok() and the "(and 999
    // more)" suffix use the true number.
    ++total_;
}

// ---- values ----------------------------------------------------------------

std::string hex(std::uint32_t value) {
    // Ten characters and the terminator fit easily; 255 becomes "0x000000FF".
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, value);
    return text;
}

// Prints the high half first, so the 16 digits read as one 64-bit number. Whoever compares only
// the low half, as with FF_SUCCESS, still sees stray upper bits in the message.
std::string describe(FFMixed result) {
    char text[40];
    std::snprintf(text, sizeof text, "0x%08" PRIX32 "%08" PRIX32, high(result), low(result));
    return text;
}

// NaN is shown with its bits because different NaN patterns would otherwise look alike.
std::string floatText(float value) {
    if (std::isnan(value)) return "NaN (bits " + hex(floatBits(value)) + ")";
    if (std::isinf(value)) return value > 0 ? "+inf" : "-inf";
    char text[48];
    // Nine significant digits are enough to tell any two floats apart: 0.1f prints as 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// The null and failure tests must come before strnlen, since a failure code is not an address that
// can be read. The first problem found is returned and the rest are not looked for.
std::string displayProblem(const char* text) {
    FFMixed m = mixedPointer(text);
    if (!text) return "no text (null)";
    if (isPointerFail(m)) return "answered FF_FAIL instead of a text";
    // Reads no further than 16 bytes. A result of 16 means no terminator was found there, so 15
    // characters is the longest text accepted.
    const std::size_t length = strnlen(text, 16);
    if (length == 16) return "text is not terminated within 16 bytes";
    for (std::size_t i = 0; i < length; ++i) {
        // The cast keeps bytes from 0x80 up, as in UTF-8 text, from turning negative where char is
        // signed and being taken for control characters.
        if (static_cast<unsigned char>(text[i]) < 0x20)
            return "text has a control character at " + std::to_string(i);
    }
    return "";
}

// An empty vector counts as finite.
bool allFinite(const std::vector<float>& pixels) {
    return std::all_of(pixels.begin(), pixels.end(), [](float v) { return std::isfinite(v); });
}

std::string logLineProblem(const std::string& line, const std::string& pluginName) {
    // The report keeps one line per check.
    auto quoted = [&line]() {
        // Newlines are written as \n, other control characters as ?, and only the first 160 bytes
        // are shown, with dots when more follow.
        std::string shown;
        for (char c : line.substr(0, 160)) {
            if (c == '\n') shown += "\\n";
            else if (static_cast<unsigned char>(c) < 0x20) shown += '?';
            else shown += c;
        }
        return "\"" + shown + (line.size() > 160 ? "...\"" : "\"");
    };
    // This test comes first because compiler logs often contain newlines, and the control
    // character test below would then hide the more useful message. rfind with position 0 is a
    // starts-with test that does not search the rest of the line.
    if (line.rfind("shader compile log: ", 0) == 0 || line.rfind("program link log: ", 0) == 0)
        return "raw GL info log (a shader did not compile or link): " + quoted();
    for (char c : line) {
        if (static_cast<unsigned char>(c) < 0x20) return "line holds a control character: " + quoted();
    }
    const std::string prefix = "[Kelvaro FX] ";
    if (line.rfind(prefix, 0) != 0) return "line does not start with \"[Kelvaro FX] \": " + quoted();
    // Splits the line by position. The prefix has 13 characters, so with level "info" the colon is
    // found at 17, the level is characters 13 to 16 and the text begins at 19.
    const std::size_t levelEnd = line.find(": ", prefix.size());
    const std::string level =
        levelEnd == std::string::npos ? "" : line.substr(prefix.size(), levelEnd - prefix.size());
    // A missing ": " gave an empty level and returns here, so levelEnd is a real position when the
    // text is cut out below.
    if (level != "info" && level != "warning" && level != "error")
        return "line has no level info, warning or error: " + quoted();
    const std::string text = line.substr(levelEnd + 2);
    // The name field holds at most 16 characters of a longer display name.
    const bool nameFills = pluginName.size() >= sizeof(PluginInfoStruct::PluginName);
    // The starts-with test must run before compare: it proves the text is at least as long as the
    // name, and compare would throw for a position past the end. For a name that fills the field,
    // the colon after it is not required. An empty plug-in name fails for every line.
    if (pluginName.empty() || text.rfind(pluginName, 0) != 0 ||
        (!nameFills && text.compare(pluginName.size(), 2, ": ") != 0))
        return "line does not name the plug-in \"" + pluginName + "\": " + quoted();
    return "";
}

// ---- extra GL state ----------------------------------------------------------

namespace {

// Both the capture and the restore walk exactly this many units; bindings on higher units are
// neither seen nor put back.
constexpr int kUnits = 16;  // as many units as checkGLState scans

// binding is the query that reads the bound name, target is what glBindTexture needs to put it
// back. A row with mismatched values would restore the wrong binding.
struct TextureTarget {
    GLenum target, binding;
    const char* name;
};
// The row order is the index order within a unit's slots in ExtraState::values. A new row needs no
// other edit, as the counts and offsets follow from the table.
const TextureTarget kTextureTargets[] = {
    {GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D, "GL_TEXTURE_1D"},
    {GL_TEXTURE_1D_ARRAY, GL_TEXTURE_BINDING_1D_ARRAY, "GL_TEXTURE_1D_ARRAY"},
    {GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BINDING_2D_ARRAY, "GL_TEXTURE_2D_ARRAY"},
    {GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D, "GL_TEXTURE_3D"},
    {GL_TEXTURE_RECTANGLE, GL_TEXTURE_BINDING_RECTANGLE, "GL_TEXTURE_RECTANGLE"},
    {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP, "GL_TEXTURE_CUBE_MAP"},
    {GL_TEXTURE_BUFFER, GL_TEXTURE_BINDING_BUFFER, "GL_TEXTURE_BUFFER"},
    {GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_BINDING_2D_MULTISAMPLE, "GL_TEXTURE_2D_MULTISAMPLE"},
};

// Same pairing as TextureTarget, but for glBindBuffer; these bindings are global rather than per
// texture unit.
struct BufferTarget {
    GLenum target, binding;
    const char* name;
};
// Buffer bindings checkGLState leaves out; all exist in a 4.1 core context.
const BufferTarget kBufferTargets[] = {
    {GL_DRAW_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER_BINDING, "GL_DRAW_INDIRECT_BUFFER"},
    {GL_TRANSFORM_FEEDBACK_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, "GL_TRANSFORM_FEEDBACK_BUFFER"},
    {GL_COPY_READ_BUFFER, GL_COPY_READ_BUFFER_BINDING, "GL_COPY_READ_BUFFER"},
    {GL_COPY_WRITE_BUFFER, GL_COPY_WRITE_BUFFER_BINDING, "GL_COPY_WRITE_BUFFER"},
};

// cap must be valid for glIsEnabled, glEnable and glDisable alike, since capture and restore use
// all three.
struct Capability {
    GLenum cap;
    const char* name;
};
const Capability kCapabilities[] = {
    {GL_FRAMEBUFFER_SRGB, "GL_FRAMEBUFFER_SRGB"},
    {GL_RASTERIZER_DISCARD, "GL_RASTERIZER_DISCARD"},
    {GL_POLYGON_OFFSET_FILL, "GL_POLYGON_OFFSET_FILL"},
    {GL_SAMPLE_ALPHA_TO_COVERAGE, "GL_SAMPLE_ALPHA_TO_COVERAGE"},
    {GL_SAMPLE_COVERAGE, "GL_SAMPLE_COVERAGE"},
    {GL_PRIMITIVE_RESTART, "GL_PRIMITIVE_RESTART"},
    {GL_COLOR_LOGIC_OP, "GL_COLOR_LOGIC_OP"},
    {GL_DEPTH_CLAMP, "GL_DEPTH_CLAMP"},
    {GL_MULTISAMPLE, "GL_MULTISAMPLE"},
    {GL_DITHER, "GL_DITHER"},
    {GL_PROGRAM_POINT_SIZE, "GL_PROGRAM_POINT_SIZE"},
    {GL_CLIP_DISTANCE0, "GL_CLIP_DISTANCE0"},
};

// name serves both glGetIntegerv and glPixelStorei; text is only for messages.
struct PixelStore {
    GLenum name;
    const char* text;
};
// A plug-in that leaves these changed breaks the host's own uploads.
const PixelStore kPixelStores[] = {
    {GL_UNPACK_ALIGNMENT, "GL_UNPACK_ALIGNMENT"},   {GL_UNPACK_ROW_LENGTH, "GL_UNPACK_ROW_LENGTH"},
    {GL_UNPACK_SKIP_ROWS, "GL_UNPACK_SKIP_ROWS"},   {GL_UNPACK_SKIP_PIXELS, "GL_UNPACK_SKIP_PIXELS"},
    {GL_PACK_ALIGNMENT, "GL_PACK_ALIGNMENT"},       {GL_PACK_ROW_LENGTH, "GL_PACK_ROW_LENGTH"},
    {GL_PACK_SKIP_ROWS, "GL_PACK_SKIP_ROWS"},       {GL_PACK_SKIP_PIXELS, "GL_PACK_SKIP_PIXELS"},
};

// The counts are taken from the tables, so the offsets below cannot drift away from them.
constexpr std::size_t kTextureTargetCount = sizeof kTextureTargets / sizeof kTextureTargets[0];
constexpr std::size_t kBufferTargetCount = sizeof kBufferTargets / sizeof kBufferTargets[0];
constexpr std::size_t kCapabilityCount = sizeof kCapabilities / sizeof kCapabilities[0];
constexpr std::size_t kPixelStoreCount = sizeof kPixelStores / sizeof kPixelStores[0];

// Layout of ExtraState::values.
constexpr std::size_t kTexturesAt = 0;
// One block of texture targets per unit, then one sampler per unit. With 8 targets, GL_TEXTURE_3D
// (row 3) on unit 3 is slot 3 * 8 + 3 = 27, and samplers start at 16 * 8 = 128.
constexpr std::size_t kSamplersAt = kTexturesAt + kUnits * kTextureTargetCount;
constexpr std::size_t kBuffersAt = kSamplersAt + kUnits;
// Continuing the sums: buffers at 144, capabilities at 148, pixel stores at 160, feedback at 168,
// pipeline at 169, so 170 values in all.
constexpr std::size_t kCapabilitiesAt = kBuffersAt + kBufferTargetCount;
constexpr std::size_t kPixelStoresAt = kCapabilitiesAt + kCapabilityCount;
constexpr std::size_t kFeedbackAt = kPixelStoresAt + kPixelStoreCount;
constexpr std::size_t kPipelineAt = kFeedbackAt + 1;
constexpr std::size_t kExtraCount = kPipelineAt + 1;

// For queries that yield one integer. The zero start matters because a query GL rejects writes
// nothing, and both snapshots then hold the same 0 instead of garbage.
GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

}  // namespace

// Texture and sampler bindings can be queried only for the active unit, so the walk has to switch
// units. The unit active on entry is put back, otherwise the snapshot itself would change the
// state being measured.
ExtraState captureExtraState() {
    ExtraState state;
    state.values.resize(kExtraCount);
    const GLint active = integer(GL_ACTIVE_TEXTURE);
    for (int unit = 0; unit < kUnits; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        for (std::size_t t = 0; t < kTextureTargetCount; ++t)
            state.values[kTexturesAt + unit * kTextureTargetCount + t] = integer(kTextureTargets[t].binding);
        state.values[kSamplersAt + unit] = integer(GL_SAMPLER_BINDING);
    }
    glActiveTexture(static_cast<GLenum>(active));
    for (std::size_t b = 0; b < kBufferTargetCount; ++b)
        state.values[kBuffersAt + b] = integer(kBufferTargets[b].binding);
    for (std::size_t c = 0; c < kCapabilityCount; ++c)
        state.values[kCapabilitiesAt + c] = glIsEnabled(kCapabilities[c].cap) ? 1 : 0;
    for (std::size_t p = 0; p < kPixelStoreCount; ++p)
        state.values[kPixelStoresAt + p] = integer(kPixelStores[p].name);
    state.values[kFeedbackAt] = integer(GL_TRANSFORM_FEEDBACK_BINDING);
    state.values[kPipelineAt] = integer(GL_PROGRAM_PIPELINE_BINDING);
    return state;
}

// The first argument must be the older snapshot, as the messages depend on it: a binding that went
// from 0 to 7 reads "(7, was 0)". A snapshot of the wrong size, such as a default-made one, gives
// an empty list rather than an error.
std::vector<std::string> compareExtraState(const ExtraState& before, const ExtraState& after) {
    std::vector<std::string> problems;
    if (before.values.size() != kExtraCount || after.values.size() != kExtraCount) return problems;
    auto changed = [&](std::size_t i) { return before.values[i] != after.values[i]; };
    auto was = [&](std::size_t i) {
        return " (" + std::to_string(after.values[i]) + ", was " + std::to_string(before.values[i]) + ")";
    };
    for (int unit = 0; unit < kUnits; ++unit) {
        for (std::size_t t = 0; t < kTextureTargetCount; ++t) {
            const std::size_t i = kTexturesAt + unit * kTextureTargetCount + t;
            if (changed(i))
                problems.push_back(std::string("texture binding of ") + kTextureTargets[t].name + " on unit " +
                                   std::to_string(unit) + " changed" + was(i));
        }
        if (changed(kSamplersAt + unit))
            problems.push_back("sampler binding on unit " + std::to_string(unit) + " changed" +
                               was(kSamplersAt + unit));
    }
    for (std::size_t b = 0; b < kBufferTargetCount; ++b) {
        if (changed(kBuffersAt + b))
            problems.push_back(std::string(kBufferTargets[b].name) + " binding changed" + was(kBuffersAt + b));
    }
    for (std::size_t c = 0; c < kCapabilityCount; ++c) {
        // Capabilities are 0 or 1, so a change tells its direction from the later value alone.
        if (changed(kCapabilitiesAt + c))
            problems.push_back(std::string(kCapabilities[c].name) +
                               (after.values[kCapabilitiesAt + c] ? " was enabled" : " was disabled"));
    }
    for (std::size_t p = 0; p < kPixelStoreCount; ++p) {
        if (changed(kPixelStoresAt + p))
            problems.push_back(std::string(kPixelStores[p].text) + " changed" + was(kPixelStoresAt + p));
    }
    if (changed(kFeedbackAt)) problems.push_back("transform feedback binding changed" + was(kFeedbackAt));
    if (changed(kPipelineAt)) problems.push_back("program pipeline binding changed" + was(kPipelineAt));
    return problems;
}

// Puts back every slot, changed or not, and ignores a state of the wrong size. The active unit
// found on entry is kept, so state restored earlier by resetGLState is not disturbed.
void restoreExtraState(const ExtraState& state) {
    if (state.values.size() != kExtraCount) return;
    const GLint active = integer(GL_ACTIVE_TEXTURE);
    for (int unit = 0; unit < kUnits; ++unit) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        for (std::size_t t = 0; t < kTextureTargetCount; ++t)
            glBindTexture(kTextureTargets[t].target,
                          static_cast<GLuint>(state.values[kTexturesAt + unit * kTextureTargetCount + t]));
        // glBindSampler takes the plain unit number and does not depend on the active unit, unlike
        // glBindTexture above, which needs the switch.
        glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(state.values[kSamplersAt + unit]));
    }
    glActiveTexture(static_cast<GLenum>(active));
    for (std::size_t b = 0; b < kBufferTargetCount; ++b)
        glBindBuffer(kBufferTargets[b].target, static_cast<GLuint>(state.values[kBuffersAt + b]));
    for (std::size_t c = 0; c < kCapabilityCount; ++c) {
        if (state.values[kCapabilitiesAt + c])
            glEnable(kCapabilities[c].cap);
        else
            glDisable(kCapabilities[c].cap);
    }
    for (std::size_t p = 0; p < kPixelStoreCount; ++p)
        glPixelStorei(kPixelStores[p].name, state.values[kPixelStoresAt + p]);
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, static_cast<GLuint>(state.values[kFeedbackAt]));
    glBindProgramPipeline(static_cast<GLuint>(state.values[kPipelineAt]));
}

// ---- driver ------------------------------------------------------------------

FFMixed Driver::call(Check& check, const std::string& what, FFUInt32 code, FFMixed input, FFInstanceID id) {
    // Errors of the validator's own GL calls must not be blamed on the plug-in.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
    // Both snapshots come after the error drain and directly before the call, so they describe
    // what the plug-in was given, including the framebuffer and viewport set by process(). The
    // drain is bounded so that a driver which keeps reporting errors cannot hang the run.
    const HostState host = captureHostState();
    const ExtraState before = captureExtraState();
    const FFMixed result = library_->call(code, input, id);
    // The host state is checked before the second extra snapshot, since that snapshot switches
    // texture units and makes GL calls of its own.
    std::vector<std::string> problems = checkGLState(host);
    const std::vector<std::string> extra = compareExtraState(before, captureExtraState());
    problems.insert(problems.end(), extra.begin(), extra.end());
    if (!problems.empty()) {
        for (const auto& p : problems) check.fail(what + ": GL state: " + p);
        // Restoring after a difference keeps one fault from being reported again by each later
        // call. Without a difference nothing needs to be put back.
        resetGLState(host);
        restoreExtraState(before);
    }
    return result;
}

// No instance exists yet, so the id passed is null. A null return means a failure that has already
// been reported to the check; the caller need only stop.
FFInstanceID Driver::instantiate(Check& check, const std::string& what, const FFGLViewportStruct& viewport) {
    const FFMixed result = call(check, what, FF_INSTANTIATE_GL, &viewport, nullptr);
    if (isFailedInstance(result)) {
        check.fail(what + ": instantiate (18) answered " + describe(result));
        return nullptr;
    }
    return result.PointerValue;
}

void Driver::deinstantiate(Check& check, const std::string& what, FFInstanceID& id) {
    if (!id) return;
    // The u in 0u selects the integer overload; a plain 0 would convert equally well to the
    // pointer overload and be ambiguous.
    const FFMixed result = call(check, what, FF_DEINSTANTIATE_GL, 0u, id);
    if (low(result) != FF_SUCCESS) check.fail(what + ": deinstantiate (19) answered " + describe(result));
    // Cleared even when the plug-in answered with a failure, so a second call with the same
    // variable returns at once instead of using the id again.
    id = nullptr;
}

FFUInt32 Driver::setParam(Check& check, const std::string& what, FFInstanceID id, FFUInt32 index, FFUInt32 bits) {
    // Padding and the unused half of the value hold garbage, as hosts may leave them.
    SetParameterStruct record;
    std::memset(&record, 0xA5, sizeof record);
    record.ParameterNumber = index;
    // Copies raw bits rather than a float, so that NaN patterns and integer values reach the
    // plug-in unchanged. The answer is returned without being judged; the caller decides whether
    // it was right.
    std::memcpy(&record.NewParameterValue, &bits, sizeof bits);
    return low(call(check, what, FF_SET_PARAMETER, &record, id));
}

// The low 32 bits are taken as a float whatever they are, so a failure code also comes back as a
// number and the caller must test for it.
float Driver::getParam(Check& check, const std::string& what, FFInstanceID id, FFUInt32 index) {
    return bitsFloat(low(call(check, what, FF_GET_PARAMETER, mixedUInt(index), id)));
}

FFUInt32 Driver::process(Check& check, const std::string& what, FFInstanceID id,
                         const std::vector<const FFGLTextureStruct*>& inputs, GLuint fbo,
                         const FFGLViewportStruct& viewport) {
    // The plug-in gets copies, so anything it writes into the texture records cannot reach the
    // caller's. Both vectors have their final size before any address is taken, which keeps the
    // pointers valid until the call returns.
    std::vector<FFGLTextureStruct> copies(inputs.size());
    std::vector<FFGLTextureStruct*> pointers(inputs.size(), nullptr);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // A null input stays a null pointer in the array but still counts in numInputTextures,
        // which lets a check offer missing inputs.
        if (!inputs[i]) continue;
        copies[i] = *inputs[i];
        pointers[i] = &copies[i];
    }
    ProcessOpenGLStruct record{};
    record.numInputTextures = static_cast<FFUInt32>(inputs.size());
    record.inputTextures = pointers.empty() ? nullptr : pointers.data();
    record.HostFBO = fbo;
    // Done before processRecord so that the snapshots in call() treat this framebuffer and
    // viewport as the host's own. They stay set after the return.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
               static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
    return processRecord(check, what, id, &record);
}

// For checks that build the record themselves; unlike process() it binds nothing, so the current
// framebuffer and viewport are used as they are. The record is passed on unexamined.
FFUInt32 Driver::processRecord(Check& check, const std::string& what, FFInstanceID id, ProcessOpenGLStruct* record) {
    return low(call(check, what, FF_PROCESS_OPENGL, record, id));
}

// ---- names -------------------------------------------------------------------

namespace {

// Pairs the word used in messages with the test for one kind of object.
struct NameKind {
    const char* name;
    GLboolean (*isName)(GLuint);
};

// These wrappers give the glIs* entry points one ordinary function type for the table, even where
// GL uses another calling convention or a loader defines them as macros.
GLboolean isTexture(GLuint n) { return glIsTexture(n); }
GLboolean isBuffer(GLuint n) { return glIsBuffer(n); }
GLboolean isVertexArray(GLuint n) { return glIsVertexArray(n); }
GLboolean isFramebuffer(GLuint n) { return glIsFramebuffer(n); }
GLboolean isRenderbuffer(GLuint n) { return glIsRenderbuffer(n); }
GLboolean isShader(GLuint n) { return glIsShader(n); }
GLboolean isProgram(GLuint n) { return glIsProgram(n); }
GLboolean isSampler(GLuint n) { return glIsSampler(n); }
GLboolean isPipeline(GLuint n) { return glIsProgramPipeline(n); }
GLboolean isFeedback(GLuint n) { return glIsTransformFeedback(n); }
GLboolean isQuery(GLuint n) { return glIsQuery(n); }

// The row index is stored as the kind in each census entry, so it ties the entries to their names
// in messages.
const NameKind kNameKinds[] = {
    {"texture", isTexture},         {"buffer", isBuffer},   {"vertex array", isVertexArray},
    {"framebuffer", isFramebuffer}, {"renderbuffer", isRenderbuffer},
    {"shader", isShader},           {"program", isProgram}, {"sampler", isSampler},
    {"program pipeline", isPipeline}, {"transform feedback", isFeedback}, {"query", isQuery},
};

// Names handed out recently lie below what the driver would hand out next;
// drivers that reuse freed names stay far below the fixed floor.
GLuint scanLimit() {
    // Each probe object is deleted at once and only its number is kept, so the probing adds
    // nothing to the census that follows.
    GLuint highest = 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    highest = std::max(highest, name);
    glDeleteTextures(1, &name);
    glGenBuffers(1, &name);
    highest = std::max(highest, name);
    glDeleteBuffers(1, &name);
    glGenVertexArrays(1, &name);
    highest = std::max(highest, name);
    glDeleteVertexArrays(1, &name);
    glGenFramebuffers(1, &name);
    highest = std::max(highest, name);
    glDeleteFramebuffers(1, &name);
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    highest = std::max(highest, shader);
    glDeleteShader(shader);
    const GLuint program = glCreateProgram();
    highest = std::max(highest, program);
    glDeleteProgram(program);
    // Leaves a margin above the highest probe: 5 gives the floor of 16384, while 20000 gives
    // 24096. Names above the limit are not seen.
    return std::max<GLuint>(16384, highest + 4096);
}

}  // namespace

// Costs one GL query per kind and number, at least 16384 for each kind, so it belongs around a
// test and not in every frame.
NameCensus NameCensus::take() {
    NameCensus census;
    const GLuint limit = scanLimit();
    for (int kind = 0; kind < static_cast<int>(sizeof kNameKinds / sizeof kNameKinds[0]); ++kind) {
        // Starts at 1 because 0 is never an object name. A name that was generated but never bound
        // is not yet a texture or buffer to glIs*, so such names are not counted.
        for (GLuint n = 1; n <= limit; ++n) {
            // Entries are added by rising kind and then rising name, which is the sort order of
            // std::pair. newSince relies on this for its binary search, so a change to the loops
            // would need a sort.
            if (kNameKinds[kind].isName(n)) census.names_.emplace_back(kind, n);
        }
    }
    // Empties the error queue so that errors raised while scanning are not found by later code.
    // Errors pending before the call are dropped as well.
    while (glGetError() != GL_NO_ERROR) {
    }
    return census;
}

// Compares kind and number, not object identity: if texture 12 is deleted and a new texture gets
// number 12, it is not listed.
std::vector<std::string> NameCensus::newSince(const NameCensus& before) const {
    std::vector<std::string> found;
    for (const auto& entry : names_) {
        if (!std::binary_search(before.names_.begin(), before.names_.end(), entry))
            found.push_back(std::string(kNameKinds[entry.first].name) + " " + std::to_string(entry.second));
    }
    return found;
}

// ---- blank textures ----------------------------------------------------------

std::unique_ptr<BlankTexture> BlankTexture::create(int width, int height, GLenum internalFormat) {
    std::unique_ptr<BlankTexture> texture(new BlankTexture(width, height));
    glGenTextures(1, &texture->handle_);
    glBindTexture(GL_TEXTURE_2D, texture->handle_);
    // No pixels are passed, but GL still checks the format and type. GL_RGBA8 gets bytes, every
    // other internal format is described as float.
    const GLenum type = internalFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, GL_RGBA, type, nullptr);
    // Only level 0 exists and the default minifying filter expects mipmaps, so without this line
    // the texture would be incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Leaves 0 bound on the active unit rather than the earlier texture, so the caller must bind
    // again whatever it had there.
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

BlankTexture::~BlankTexture() {
    // Needs the context that owns the texture, or one sharing with it, to be current.
    if (handle_) glDeleteTextures(1, &handle_);
}

// Picture size and allocated size are the same, as no padding is used. The record holds only the
// name, so it must not be used after this object is gone.
FFGLTextureStruct BlankTexture::record() const {
    FFGLTextureStruct r{};
    r.Width = r.HardwareWidth = static_cast<FFUInt32>(width_);
    r.Height = r.HardwareHeight = static_cast<FFUInt32>(height_);
    r.Handle = handle_;
    return r;
}

}  // namespace validation
}  // namespace kvhost
