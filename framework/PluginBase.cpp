/*
 * Carries a plug-in object through the host's calls: GL start-up and shut-down, parameter access
 * and the frame step. Start-up checks the layout and the kind, creates the quad and the main
 * shader, resets everything that depends on time, and then allows frames. A frame ticks the clock,
 * smooths the parameters, updates the modulation, runs the plug-in's own update and renders. Time,
 * tempo and sample rate arrive in calls of their own and are kept for the frames that follow.
 */
#include "framework/PluginBase.h"

#include <algorithm>
#include <cstring>

namespace kelvaro {

const char* const kAboutText = "Kelvaro FX - real-time video plug-ins by the Kelvaro FX developers";

PluginBase::PluginBase(const PluginMetadata* metadata_) : CFFGLPlugin(false), metadata(metadata_) {
    // The clock, the engine and the members start in their reset state
    // through their own initialisers; only the SDK flag is left.
    SetTimeSupported(true);
}

PluginBase::~PluginBase() = default;

FFUInt32 PluginBase::initialiseGL(const FFGLViewportStruct* viewport) {
    const std::string name = metadata->name;
    // The layout is set up in the constructor, which has no result to return, so a failure there
    // is remembered in this flag and reported to the host here.
    if (!layoutValid) {
        logError(name + ": cannot initialise, parameter layout is invalid");
        return FF_FAIL;
    }
    if (metadata->kind != kind()) {
        logError(name + ": metadata kind does not match the plugin base class");
        return FF_FAIL;
    }
    std::string reason;
    if (!canInitialise(&reason)) {
        logError(name + ": " + reason);
        return FF_FAIL;
    }
    if (!quad.Initialise(false)) {
        logError(name + ": failed to create the fullscreen quad");
        return FF_FAIL;
    }
    if (!compileShader(mainShader, fragmentBody(), "main")) {
        return FF_FAIL;
    }
    // The same object can be started again after deinitialiseGL; without these resets, old time,
    // half-finished smoothing and old modulation would carry over into the new run.
    clock.reset();
    layout.snapCurrentToTargets();
    engine.reset();
    std::fill(modOffsets.begin(), modOffsets.end(), 0.0f);
    if (!initResources()) {
        logError(name + ": plugin-specific GL initialisation failed");
        return FF_FAIL;
    }
    // Comes after the steps that can fail, because processFrame draws only while this is set.
    glInitialised = true;
    if (viewport) {
        currentViewport = *viewport;
    }
    return FF_SUCCESS;
}

FFUInt32 PluginBase::deinitialiseGL() {
    // Reverse order of initialiseGL: the plug-in's own resources go while the shader and the quad
    // still exist.
    releaseResources();
    mainShader.FreeGLResources();
    quad.Release();
    glInitialised = false;
    return FF_SUCCESS;
}

const char* PluginBase::parameterDisplay(FFUInt32 index) {
    if (!layout.get(index)) {
        return nullptr;
    }
    const std::string text = layout.displayText(index);
    // Zero fill plus a copy of at most 15 bytes keeps the text terminated. The returned pointer is
    // the object's own buffer, so the next call overwrites the text.
    std::memset(displayBuffer, 0, sizeof(displayBuffer));
    std::memcpy(displayBuffer, text.data(), std::min(text.size(), sizeof(displayBuffer) - 1));
    return displayBuffer;
}

FFUInt32 PluginBase::setParameter(FFUInt32 index, float value) {
    return layout.setTarget(index, value) ? FF_SUCCESS : FF_FAIL;
}

// Returns the target rather than the smoothed value, so the host reads back what it set and not a
// value in motion.
float PluginBase::getParameter(FFUInt32 index) {
    return index < layout.targets.size() ? layout.targets[index] : 0.0f;
}

FFUInt32 PluginBase::processFrame(ProcessOpenGLStruct* frame) {
    if (!glInitialised || !frame) {
        return FF_FAIL;
    }
    clock.tick();
    const float dt = clock.dt;
    // Smoothing comes first because updateModulation reads current values; update follows both, so
    // it runs with this frame's offsets in place.
    layout.smooth(dt);
    if (hasModulation) {
        updateModulation(dt);
    }
    update(dt);
    return renderFrame(frame);
}

FFUInt32 PluginBase::setHostTime(double seconds) {
    clock.onHostTime(seconds);
    hostTime = seconds;
    return FF_SUCCESS;
}

FFUInt32 PluginBase::setBeatInfo(float bpm_, float barPhase_) {
    CFFGLPlugin::setBeatInfo(bpm_, barPhase_);
    // Consumed by updateModulation, which uses it to measure how long ago the host last sent a
    // tempo.
    beatInfoThisFrame = true;
    return FF_SUCCESS;
}

FFUInt32 PluginBase::setSampleRate(FFUInt32 rate) {
    CFFGLPlugin::setSampleRate(rate);
    // Some hosts send the float's bits instead of an integer; such values
    // fall outside any real sample rate and are ignored.
    if (rate >= 8000 && rate <= 384000) {
        sampleRate = static_cast<float>(rate);
    }
    return FF_SUCCESS;
}

const char* PluginBase::shortName() { return metadata->shortName; }

void PluginBase::update(float) {}

bool PluginBase::initResources() { return true; }

void PluginBase::releaseResources() {}

bool PluginBase::canInitialise(std::string*) { return true; }

}  // namespace kelvaro
