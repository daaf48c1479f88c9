// Base of every plug-in object: life cycle, parameter store, frame clock,
// main shader, full-screen quad and the modulation block.
#pragma once

#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "framework/Modulation.h"
#include "framework/Params.h"

#include "ffgl/FFGLPlugin.h"
#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"

#include <cstdint>
#include <vector>

namespace kelvaro {

// Stated twice, in the metadata and by the kind() override; initialiseGL refuses to start when the
// two differ.
enum class PluginKind : int32_t { Effect = 0, Source = 1, Mixer = 2 };

// Holds bare pointers, and PluginBase keeps just a pointer to the whole record, so both the record
// and its strings must outlive the plug-in object.
struct PluginMetadata {
    const char* id;
    const char* name;
    PluginKind kind;
    int32_t versionMajor;
    int32_t versionMinor;
    const char* description;
    const char* shortName;  // mixers only; null otherwise
};

// The maker's credit line, shared by every library.
extern const char* const kAboutText;

class PluginBase : public CFFGLPlugin {
public:
    ~PluginBase() override;

    // --- CFFGLPlugin slots ---
    FFUInt32 initialiseGL(const FFGLViewportStruct* viewport) override;
    FFUInt32 deinitialiseGL() override;
    const char* parameterDisplay(FFUInt32 index) override;
    FFUInt32 setParameter(FFUInt32 index, float value) override;
    float getParameter(FFUInt32 index) override;
    FFUInt32 processFrame(ProcessOpenGLStruct* frame) override;
    FFUInt32 setHostTime(double seconds) override;
    FFUInt32 setBeatInfo(float bpm, float barPhase) override;
    FFUInt32 setSampleRate(FFUInt32 rate) override;
    const char* shortName() override;

    // --- operations the kind bases and plug-in classes supply ---
    virtual const char* fragmentBody() = 0;
    virtual void setUniforms(ffglex::FFGLShader& shader) = 0;
    // Runs once per frame, after smoothing and modulation and before renderFrame.
    virtual void update(float dt);
    // Called when the quad and mainShader are ready; returning false makes initialiseGL fail.
    virtual bool initResources();
    // deinitialiseGL calls this without checking that start-up succeeded, so an override must cope
    // with resources that were not created.
    virtual void releaseResources();
    virtual PluginKind kind() const = 0;
    virtual const char* kindPrelude() const = 0;
    virtual FFUInt32 renderFrame(ProcessOpenGLStruct* frame) = 0;
    // Asked before any GL object is created. On false, the text put into reason is logged.
    virtual bool canInitialise(std::string* reason);

    // --- parameter reads for plug-in classes ---
    float paramValue(uint32_t index) const;
    int32_t paramInt(uint32_t index) const;
    bool paramBool(uint32_t index) const;

    const PluginMetadata* getMetadata() const { return metadata; }

protected:
    explicit PluginBase(const PluginMetadata* metadata);

    // Last statement of every plug-in constructor.
    void setupParameters(std::vector<ParamDesc> descs, const ModulationConfig& config);
    void applyLayout(std::vector<ParamDesc> descs);
    void updateModulation(float dt);

    bool compileShader(ffglex::FFGLShader& shader, const char* body, const char* name);
    void setFrameUniforms();

    const PluginMetadata* metadata;
    ParamLayout layout;
    FrameClock clock;
    ffglex::FFGLShader mainShader;
    ffglex::FFGLScreenQuad quad;
    // Cleared when parameter setup fails; initialiseGL then refuses to start.
    bool layoutValid = true;
    bool glInitialised = false;
    char displayBuffer[16] = {};
    bool hasModulation = false;
    // Index of the first modulation parameter, equal to the number of the plug-in's own
    // parameters. Meaningful only while hasModulation is true.
    uint32_t modBase = 0;
    // Translates a position in the target menus into the index of one of the plug-in's own
    // parameters.
    std::vector<uint32_t> modTargets;
    // One offset per parameter of the full layout, rebuilt in each modulated frame.
    std::vector<float> modOffsets;
    std::vector<float> fftBins;
    ModulationEngine engine;
    float sampleRate = 44100.0f;
    bool beatInfoThisFrame = false;
    // Starts huge so that no host tempo counts as live before the host has sent one.
    double sinceBeatInfo = 1e9;
    // This and tempoLogged limit their log message to one per object.
    bool audioLogged = false;
    bool tempoLogged = false;
};

}  // namespace kelvaro
