// Host-facing operations of one plug-in object. The dispatcher (plugMain)
// turns each host call into one of these virtual calls; the plug-in base
// overrides the ones it implements. Slot order is fixed.
#pragma once

#include "FFGLPluginManager.h"

#include <string>

class CFFGLPlugin : public CFFGLPluginManager {
public:
    explicit CFFGLPlugin(bool supportTopLeftTextureOrientation);
    ~CFFGLPlugin() override;

    // --- the 18 slots, in order (destructor above is the first) ---
    virtual FFUInt32 initialiseGL(const FFGLViewportStruct* viewport) = 0;
    virtual FFUInt32 deinitialiseGL() = 0;
    virtual const char* parameterDisplay(FFUInt32 index);
    virtual FFUInt32 setParameter(FFUInt32 index, float value);
    virtual FFUInt32 setTextParameter(FFUInt32 index, const char* text);  // FF_FAIL
    virtual float getParameter(FFUInt32 index);
    virtual FFMixed getTextParameter(FFUInt32 index);  // UIntValue FF_FAIL
    virtual FFUInt32 processFrame(ProcessOpenGLStruct* frame) = 0;
    virtual FFUInt32 setHostTime(double seconds);
    virtual FFUInt32 setBeatInfo(float bpm, float barPhase);
    virtual FFUInt32 setHostInfo(const char* hostName, const char* hostVersion);
    virtual FFUInt32 setSampleRate(FFUInt32 rate);
    virtual FFUInt32 inputStatus(FFUInt32 index);  // 1 below the maximum inputs, else FF_FAIL
    virtual const char* shortName();               // null: none
    virtual FFUInt32 connect();                    // 0
    virtual FFUInt32 disconnect();                 // 0
    virtual FFUInt32 resize(const FFGLViewportStruct* viewport);  // copies the viewport

    // Dispatcher bookkeeping: connect runs once before the first frame.
    bool isConnected() const { return connected; }
    void markConnected(bool c) { connected = c; }

protected:
    FFGLViewportStruct currentViewport{0, 0, 0, 0};
    float bpm = 120.0f;
    float barPhase = 0.0f;
    double hostTime = 0.0;
    FFUInt32 hostSampleRate = 0;
    std::string hostName;
    std::string hostVersion;

private:
    bool connected = false;
};
