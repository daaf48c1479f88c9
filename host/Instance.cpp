/*
 * Turns host actions into plugMain calls that carry one instance id, with arguments packed into an
 * FFMixed or into a local record passed by address. Creating, processing and deinstantiating are
 * bracketed by a HostState: captured before the call, compared after it, with differences kept as
 * text and then undone. The parameter, time, beat, sample-rate and resize calls go through without
 * that check. The id doubles as the life flag, and deinstantiate clears it.
 */
#include "host/Instance.h"

namespace kvhost {

namespace {
// A problem "x" found after "process" is stored as "process: x", so the list still tells the calls
// apart when it spans many frames.
void appendProblems(std::vector<std::string>& to, const char* call, const std::vector<std::string>& problems) {
    for (const auto& p : problems) to.push_back(std::string(call) + ": " + p);
}
}  // namespace

Instance::Instance(Library& library, FFInstanceID id, FFGLViewportStruct viewport)
    : library_(library), id_(id), viewport_(viewport) {}

std::unique_ptr<Instance> Instance::create(Library& library, FFGLViewportStruct viewport,
                                           std::vector<std::string>* stateErrors) {
    const HostState expected = captureHostState();
    const FFMixed result = library.call(FF_INSTANTIATE_GL, &viewport);
    std::vector<std::string> problems;
    const auto found = checkGLState(expected);
    appendProblems(problems, "instantiate", found);
    // recordState needs an instance, which does not exist yet, so the same check and reset are
    // written out here.
    if (!found.empty()) resetGLState(expected);
    // Copied out ahead of the failure test, because the null return below drops the local list.
    if (stateErrors) stateErrors->insert(stateErrors->end(), problems.begin(), problems.end());
    if (isFailedInstance(result)) return nullptr;
    // std::make_unique cannot reach the private constructor, hence the plain new.
    std::unique_ptr<Instance> instance(new Instance(library, result.PointerValue, viewport));
    instance->stateErrors_ = std::move(problems);
    return instance;
}

Instance::~Instance() {
    if (alive()) deinstantiate();
}

void Instance::recordState(const char* call, const HostState& expected) {
    const auto problems = checkGLState(expected);
    appendProblems(stateErrors_, call, problems);
    // Each fault is reported once, by the call that caused it.
    if (!problems.empty()) resetGLState(expected);
}

// The float travels as its bit pattern, 1.0f as 0x3F800000. The record lives in this frame, so its
// address is good only until the call returns.
FFUInt32 Instance::setParam(FFUInt32 index, float value) {
    SetParameterStruct record{};
    record.ParameterNumber = index;
    record.NewParameterValue = mixedFloat(value);
    return call(FF_SET_PARAMETER, mixedPointer(&record)).UIntValue;
}

FFUInt32 Instance::setParam(const std::string& name, float value) {
    const int index = library_.paramIndex(name);
    // Tested before the cast, which would turn -1 into index 4294967295.
    if (index < 0) return FF_FAIL;
    return setParam(static_cast<FFUInt32>(index), value);
}

float Instance::getParam(FFUInt32 index) { return bitsFloat(call(FF_GET_PARAMETER, mixedUInt(index)).UIntValue); }

const char* Instance::display(FFUInt32 index) {
    return static_cast<const char*>(call(FF_GET_PARAMETER_DISPLAY, mixedUInt(index)).PointerValue);
}

FFUInt32 Instance::setTime(double seconds) {
    return call(FF_SET_TIME, mixedPointer(&seconds)).UIntValue;
}

FFUInt32 Instance::setBeatInfo(float bpm, float barPhase) {
    SetBeatinfoStruct record{bpm, barPhase};
    return call(FF_SET_BEATINFO, mixedPointer(&record)).UIntValue;
}

FFUInt32 Instance::setSampleRate(FFUInt32 hz) { return call(FF_SET_SAMPLERATE, mixedUInt(hz)).UIntValue; }

FFUInt32 Instance::setElement(FFUInt32 param, FFUInt32 element, float value) {
    SetParameterElementValueStruct record{};
    record.ParameterNumber = param;
    record.ElementNumber = element;
    record.NewParameterValue = mixedFloat(value);
    return call(FF_SET_PARAMETER_ELEMENT_VALUE, mixedPointer(&record)).UIntValue;
}

FFUInt32 Instance::resize(FFGLViewportStruct viewport) {
    const FFUInt32 result = call(FF_RESIZE, mixedPointer(&viewport)).UIntValue;
    // After a refusal the old viewport stays, so process keeps drawing at the size last agreed.
    if (result == FF_SUCCESS) viewport_ = viewport;
    return result;
}

FFUInt32 Instance::process(const std::vector<const FFGLTextureStruct*>& inputs, GLuint hostFbo) {
    // Copies, so the plug-in cannot change the caller's records through the
    // non-const pointers the record type asks for.
    std::vector<FFGLTextureStruct> copies(inputs.size());
    std::vector<FFGLTextureStruct*> pointers(inputs.size(), nullptr);
    for (size_t i = 0; i < inputs.size(); ++i) {
        // A null input keeps its place: {a, null, b} is sent as a count of 3 with the middle
        // pointer null.
        if (!inputs[i]) continue;
        copies[i] = *inputs[i];
        pointers[i] = &copies[i];
    }
    ProcessOpenGLStruct frame{};
    frame.numInputTextures = static_cast<FFUInt32>(inputs.size());
    frame.inputTextures = pointers.empty() ? nullptr : pointers.data();
    frame.HostFBO = hostFbo;
    // Bound before delegating, since the other overload captures the expected state as its first
    // step and these settings must already be in place.
    glBindFramebuffer(GL_FRAMEBUFFER, hostFbo);
    glViewport(static_cast<GLint>(viewport_.x), static_cast<GLint>(viewport_.y),
               static_cast<GLsizei>(viewport_.width), static_cast<GLsizei>(viewport_.height));
    return process(&frame);
}

FFUInt32 Instance::process(ProcessOpenGLStruct* frame) {
    const HostState expected = captureHostState();
    const FFUInt32 result = call(FF_PROCESS_OPENGL, mixedPointer(frame)).UIntValue;
    recordState("process", expected);
    return result;
}

FFUInt32 Instance::deinstantiate() {
    if (!alive()) return FF_FAIL;
    const HostState expected = captureHostState();
    // call() passes id_, so the id may be cleared only after this.
    const FFUInt32 result = call(FF_DEINSTANTIATE_GL, mixedUInt(0)).UIntValue;
    recordState("deinstantiate", expected);
    // The plug-in has released the object whatever it answered.
    id_ = nullptr;
    return result;
}

}  // namespace kvhost
