// One plug-in instance, created and driven the way a host does it.
#pragma once

#include "host/GLObjects.h"
#include "host/Library.h"

#include <memory>
#include <string>
#include <vector>

namespace kvhost {

// create, process and deinstantiate run with the caller's context current;
// after each, the GL state is checked, every difference is appended to
// stateErrors() and the state is put back, so a fault is reported only by the
// call that caused it. The destructor deinstantiates if needed, so the context must
// still be current when an Instance is destroyed.
class Instance {
public:
    // Null when code 18 fails. State differences of the call go to
    // *stateErrors (when given) and, on success, into the instance's list too.
    static std::unique_ptr<Instance> create(Library& library, FFGLViewportStruct viewport,
                                            std::vector<std::string>* stateErrors = nullptr);
    ~Instance();

    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    FFInstanceID id() const { return id_; }
    bool alive() const { return id_ != nullptr; }
    Library& library() { return library_; }
    const FFGLViewportStruct& viewport() const { return viewport_; }

    // Any code with this instance's id.
    FFMixed call(FFUInt32 code, FFMixed input) { return library_.call(code, input, id_); }

    FFUInt32 setParam(FFUInt32 index, float value);
    FFUInt32 setParam(const std::string& name, float value);  // FF_FAIL for an unknown name
    float getParam(FFUInt32 index);
    const char* display(FFUInt32 index);  // the plug-in's pointer as it comes
    FFUInt32 setTime(double seconds);
    FFUInt32 setBeatInfo(float bpm, float barPhase);
    FFUInt32 setSampleRate(FFUInt32 hz);
    FFUInt32 setElement(FFUInt32 param, FFUInt32 element, float value);
    FFUInt32 resize(FFGLViewportStruct viewport);  // the new viewport is used from then on

    // Binds hostFbo (draw and read) and sets the viewport, then sends code 17
    // with the inputs in order (null entries stay null; no array when empty).
    FFUInt32 process(const std::vector<const FFGLTextureStruct*>& inputs, GLuint hostFbo);
    // Sends the record as it is, with whatever the caller bound.
    FFUInt32 process(ProcessOpenGLStruct* frame);

    FFUInt32 deinstantiate();  // code 19; FF_FAIL when already gone

    const std::vector<std::string>& stateErrors() const { return stateErrors_; }
    void clearStateErrors() { stateErrors_.clear(); }

private:
    Instance(Library& library, FFInstanceID id, FFGLViewportStruct viewport);
    void recordState(const char* call, const HostState& expected);

    Library& library_;
    FFInstanceID id_;
    FFGLViewportStruct viewport_;
    std::vector<std::string> stateErrors_;
};

}  // namespace kvhost
