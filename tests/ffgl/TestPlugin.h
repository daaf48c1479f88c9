// A small plug-in on the bare FFGL layer: one parameter of each record kind,
// counters on every call the dispatcher makes, and switches for its failures.
#pragma once

#include "ffgl/FFGLPlugin.h"
#include "ffgl/FFGLPluginInfo.h"

#include <vector>

struct TestControls {
    // Calls the dispatcher made.
    int constructed = 0;
    int destroyed = 0;
    int initialiseGL = 0;
    int deinitialiseGL = 0;
    int connects = 0;
    int disconnects = 0;
    int frames = 0;
    std::vector<unsigned> setOrder;  // indices of every setParameter, in order
    FFGLViewportStruct lastViewport{0, 0, 0, 0};

    // Faults to inject.
    bool factoryFails = false;
    bool factoryThrows = false;
    int refuseIndex = -1;  // setParameter refuses this index
    bool initialiseFails = false;
};

extern TestControls controls;

// Indices of the test plug-in's parameters.
enum : FFUInt32 { kAmount, kCount, kEnabled, kTrigger, kMode, kFft, kSecret, kNumParams };

class TestPlugin : public CFFGLPlugin {
public:
    TestPlugin();
    ~TestPlugin() override;

    FFUInt32 initialiseGL(const FFGLViewportStruct* viewport) override;
    FFUInt32 deinitialiseGL() override;
    FFUInt32 processFrame(ProcessOpenGLStruct* frame) override;
    const char* parameterDisplay(FFUInt32 index) override;
    FFUInt32 setParameter(FFUInt32 index, float value) override;
    float getParameter(FFUInt32 index) override;
    const char* shortName() override { return "KV Test"; }
    FFUInt32 connect() override;
    FFUInt32 disconnect() override;

    // What the base stored from the host.
    FFGLViewportStruct viewport() const { return currentViewport; }
    float hostBpm() const { return bpm; }
    float hostBarPhase() const { return barPhase; }
    double time() const { return hostTime; }
    FFUInt32 sampleRate() const { return hostSampleRate; }
    const std::string& host() const { return hostName; }
    const std::string& hostVer() const { return hostVersion; }

private:
    std::vector<float> values;
    char display[16] = {};
};

FFUInt32 createTestPlugin(CFFGLPlugin** out);

// plugMain with the upper half of a 32-bit input filled with garbage, as a
// host may leave it.
FFMixed callUInt(FFUInt32 code, FFUInt32 value, FFInstanceID id = nullptr);
FFMixed callPtr(FFUInt32 code, const void* pointer, FFInstanceID id = nullptr);
uint64_t bits64(FFMixed result);
uint32_t floatBits(float value);
float bitsToFloat(uint32_t bits);
