/*
 * Loads a plug-in's shared library, finds its entry points and wraps the global plugMain codes in
 * typed queries. These go through call() and decode the returned FFMixed as an integer, a float's
 * bits, a pointer or a text. Answers are not cached, so each query asks the plug-in again. The log
 * capture at the end stands apart: one callback feeds a list shared by the whole process and
 * guarded by a mutex, whichever library it is installed on.
 */
#include "host/Library.h"

#include "host/Platform.h"

#include <cstdio>
#include <mutex>

namespace kvhost {

std::unique_ptr<Library> Library::load(const std::string& path, std::string* error) {
    std::string why;
    void* handle = platform::openLibrary(path, &why);
    if (!handle) {
        if (error) *error = "cannot load " + path + ": " + why;
        return nullptr;
    }
    // Owned from here on, so the early return for a missing plugMain also unloads the library,
    // through the destructor.
    std::unique_ptr<Library> library(new Library());
    library->path_ = path;
    library->handle_ = handle;
    library->plugMain_ = reinterpret_cast<FF_Main_FuncPtr>(platform::findSymbol(handle, "plugMain"));
    // A null result is kept rather than treated as an error: hasLogCallback() reports it and
    // setLogCallback then does nothing.
    library->setLogCallback_ = reinterpret_cast<void(FFGL_CALL*)(FFGLLogCallback)>(
        platform::findSymbol(handle, "SetLogCallback"));
    if (!library->plugMain_) {
        if (error) *error = path + " exports no plugMain";
        return nullptr;
    }
    return library;
}

Library::~Library() { platform::closeLibrary(handle_); }

void Library::setLogCallback(FFGLLogCallback callback) {
    if (setLogCallback_) setLogCallback_(callback);
}

// The other overloads and Instance::call end here. Global queries leave instance null.
FFMixed Library::call(FFUInt32 code, FFMixed input, FFInstanceID instance) {
    return plugMain_(code, input, instance);
}

namespace {
// Pointer answers, with the pointer-sized FF_FAIL some plug-ins give taken as none.
const void* pointerOf(FFMixed result) { return isFailedInstance(result) ? nullptr : result.PointerValue; }

// Copies the text at once, so the result does not depend on how long the plug-in keeps its buffer.
std::string textOf(FFMixed result) {
    const char* text = static_cast<const char*>(pointerOf(result));
    return text ? text : "";
}
}  // namespace

const PluginInfoStruct* Library::info() {
    // The suffix matters: a plain 0 would convert equally well to FFUInt32 and to a null pointer,
    // and the overloaded call would be ambiguous.
    return static_cast<const PluginInfoStruct*>(pointerOf(call(FF_GET_INFO, 0u)));
}

std::string Library::id() {
    const PluginInfoStruct* record = info();
    if (!record) return "";
    // The length comes from the array, not from a terminator, so all four bytes are taken as they
    // are.
    return std::string(record->PluginUniqueID, sizeof record->PluginUniqueID);
}

std::string Library::name() {
    const PluginInfoStruct* record = info();
    if (!record) return "";
    const char* field = record->PluginName;
    // The scan is bounded by the field, since a name that fills all 16 bytes has no NUL. "Blur"
    // followed by a NUL gives 4, a full field gives 16.
    size_t length = 0;
    while (length < sizeof record->PluginName && field[length] != '\0') ++length;
    return std::string(field, length);
}

FFUInt32 Library::type() {
    const PluginInfoStruct* record = info();
    return record ? record->PluginType : FF_FAIL;
}

const PluginExtendedInfoStruct* Library::extendedInfo() {
    return static_cast<const PluginExtendedInfoStruct*>(pointerOf(call(FF_GET_EXTENDED_INFO, 0u)));
}

FFUInt32 Library::caps(FFUInt32 cap) { return call(FF_GET_PLUGIN_CAPS, cap).UIntValue; }

const char* Library::shortName() {
    return static_cast<const char*>(pointerOf(call(FF_GET_PLUGIN_SHORT_NAME, 0u)));
}

FFUInt32 Library::initialise() { return call(FF_INITIALISE_V2, 0u).UIntValue; }
FFUInt32 Library::deinitialise() { return call(FF_DEINITIALISE, 0u).UIntValue; }

FFUInt32 Library::paramCount() { return call(FF_GET_NUM_PARAMETERS, 0u).UIntValue; }

std::string Library::paramName(FFUInt32 index) { return textOf(call(FF_GET_PARAMETER_NAME, index)); }
FFUInt32 Library::paramType(FFUInt32 index) { return call(FF_GET_PARAMETER_TYPE, index).UIntValue; }
float Library::paramDefault(FFUInt32 index) {
    return bitsFloat(call(FF_GET_PARAMETER_DEFAULT, index).UIntValue);
}

RangeStruct Library::paramRange(FFUInt32 index) {
    GetRangeStruct query{};
    query.parameterNumber = index;
    // The result of the call is ignored, so this preset is the answer when the plug-in writes no
    // range of its own.
    query.range = {0.0f, 1.0f};
    call(FF_GET_RANGE, &query);
    return query.range;
}

FFUInt32 Library::paramElementCount(FFUInt32 index) {
    return call(FF_GET_NUM_PARAMETER_ELEMENTS, index).UIntValue;
}

std::string Library::paramElementName(FFUInt32 index, FFUInt32 element) {
    GetParameterElementStruct query{index, element};
    return textOf(call(FF_GET_PARAMETER_ELEMENT_NAME, &query));
}

float Library::paramElementValue(FFUInt32 index, FFUInt32 element) {
    GetParameterElementStruct query{index, element};
    return bitsFloat(call(FF_GET_PARAMETER_ELEMENT_VALUE, &query).UIntValue);
}

FFUInt32 Library::paramUsage(FFUInt32 index) { return call(FF_GET_PARAMETER_USAGE, index).UIntValue; }
FFUInt32 Library::paramVisibility(FFUInt32 index) {
    return call(FF_GET_PARAMETER_VISIBILITY, index).UIntValue;
}
FFUInt32 Library::paramSeparatorCount(FFUInt32 index) {
    return call(FF_GET_NUM_ELEMENT_SEPARATORS, index).UIntValue;
}
FFUInt32 Library::paramSeparatorIndex(FFUInt32 index, FFUInt32 separator) {
    // The element record serves here too, with the separator's number in its second field.
    GetParameterElementStruct query{index, separator};
    return call(FF_GET_SEPARATOR_ELEMENT_INDEX, &query).UIntValue;
}

std::string Library::paramGroup(FFUInt32 index) {
    // The plug-in writes no terminator: a zeroed buffer one longer than
    // maxToWrite always ends in one.
    char buffer[257] = {};
    GetStringStruct query{};
    query.parameterNumber = index;
    query.stringBuffer = buffer;
    query.maxToWrite = sizeof buffer - 1;
    // An empty string can mean a refusal or a group name that is itself empty; callers cannot tell
    // the two apart.
    if (call(FF_GET_PARAM_GROUP, &query).UIntValue != FF_SUCCESS) return "";
    return buffer;
}

// Asks for the names one by one and stops at the first exact match, so with duplicate names the
// lowest index wins. Each lookup costs up to one plug-in call per parameter, plus one for the
// count.
int Library::paramIndex(const std::string& name) {
    const FFUInt32 count = paramCount();
    // Taken as a count, FF_FAIL would send the loop through a huge range of indices.
    if (count == FF_FAIL) return -1;
    for (FFUInt32 i = 0; i < count; ++i) {
        if (paramName(i) == name) return static_cast<int>(i);
    }
    return -1;
}

// ---- log capture -----------------------------------------------------------

namespace {
// Guards both the list and the echo flag, as a plug-in may log from a thread of its own.
std::mutex logMutex;
std::vector<std::string> capturedLines;
bool echoLines = false;

void FFGL_CALL captureLine(const char* line) {
    if (!line) return;
    // Held through the print as well, so echoed lines come out whole and in the order of the list.
    std::lock_guard<std::mutex> lock(logMutex);
    capturedLines.emplace_back(line);
    if (echoLines) {
        const std::string& text = capturedLines.back();
        // Only the echo gets a missing line end added: "ready" is printed with one, "ready\n" as
        // it is. The stored text keeps the form it arrived in.
        const bool ended = !text.empty() && text.back() == '\n';
        std::fprintf(stderr, "[plug-in] %s%s", line, ended ? "" : "\n");
    }
}
}  // namespace

bool installLogCapture(Library& library) {
    if (!library.hasLogCallback()) return false;
    // Each library gets the same callback, so lines of several plug-ins mix in arrival order with
    // nothing to name their source.
    library.setLogCallback(captureLine);
    return true;
}

std::vector<std::string> logLines() {
    std::lock_guard<std::mutex> lock(logMutex);
    // Returns a copy made under the lock, so the caller can walk it while plug-ins go on logging.
    return capturedLines;
}

void clearLog() {
    std::lock_guard<std::mutex> lock(logMutex);
    capturedLines.clear();
}

void setLogEcho(bool toStderr) {
    std::lock_guard<std::mutex> lock(logMutex);
    echoLines = toStderr;
}

}  // namespace kvhost
