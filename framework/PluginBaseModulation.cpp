/*
 * Adds the shared block of modulation and audio parameters behind a plug-in's own ones and
 * evaluates it once per frame. setupParameters checks the requested targets, appends the block and
 * hands the full list to applyLayout; modBase then marks where the block starts. In a frame,
 * updateModulation gathers the host's spectrum, the tempo and the block's settings, feeds them to
 * the engine and reads back one value per source. The two slots route those values to their
 * targets, and computeOffsets leaves the result in modOffsets.
 */
#include "framework/PluginBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace kelvaro {

namespace {

// Used both as the element count declared for the FFT parameter and as the size of fftBins, so the
// two stay equal.
constexpr uint32_t kFftBins = 512;

// Offsets of the block's parameters from modBase.
enum ModParam : uint32_t {
    // The order must match the calls in setupParameters: each id is base plus one of these
    // offsets, and validateLayout rejects an id that differs from its position.
    Master = 0,
    Mod1Source,
    Mod1Target,
    Mod1Depth,
    Mod2Source,
    Mod2Target,
    Mod2Depth,
    LfoRate,
    LfoShapeParam,
    LfoSyncParam,
    Sensitivity,
    Threshold,
    Attack,
    Release,
    Fft,
    ModParamCount,
};

static_assert(ModParamCount == 15, "the modulation block has 15 parameters");

std::string displayName(const PluginMetadata* metadata) {
    return (metadata && metadata->name) ? metadata->name : "";
}

}  // namespace

// On a bad configuration it logs the reason, clears layoutValid and returns before any layout is
// applied; initialiseGL then refuses to start. Targets are checked while descs still holds just
// the plug-in's own parameters, so the block cannot modulate itself.
void PluginBase::setupParameters(std::vector<ParamDesc> descs, const ModulationConfig& config) {
    const std::string name = displayName(metadata);
    const size_t n = descs.size();

    std::vector<std::string> targetNames;
    targetNames.reserve(config.targets.size());
    for (uint32_t t : config.targets) {
        // The range test must come first, since the second half indexes descs with t.
        if (t >= n || !isContinuousKind(descs[t].kind)) {
            layoutValid = false;
            logError(name + ": modulation target " + std::to_string(t) + " is not a continuous parameter of this plugin");
            return;
        }
        targetNames.push_back(descs[t].name);
    }
    const uint64_t targetCount = targetNames.size();
    // At least one target is required: the target menus would otherwise have no options, and
    // updateModulation would index an empty modTargets.
    if (targetCount == 0 || config.mod1Target >= targetCount || config.mod2Target >= targetCount) {
        layoutValid = false;
        logError(name + ": invalid modulation setup (no targets or default target out of range)");
        return;
    }

    const uint32_t base = static_cast<uint32_t>(n);
    const int32_t target1 = static_cast<int32_t>(static_cast<uint32_t>(config.mod1Target));
    const int32_t target2 = static_cast<int32_t>(static_cast<uint32_t>(config.mod2Target));
    const std::string modGroup = "Modulation";
    const std::string audioGroup = "Audio";

    // The block shares one list with the plug-in's own parameters, and names must be unique across
    // it. A plug-in parameter called "Attack" or "Release" therefore makes the layout invalid.
    descs.reserve(n + ModParamCount);
    // clang-format off
    addParamToGroup(descs, FloatParam (base + Master,        "Modulation",      0.0f,   0.0f,  1.0f,  0.0f), modGroup);
    addParamToGroup(descs, OptionParam(base + Mod1Source,    "Mod 1 Source",    modSourceNames(), config.mod1Source), modGroup);
    // The value of this option is a position in config.targets, not a parameter index;
    // updateModulation translates it through modTargets.
    addParamToGroup(descs, OptionParam(base + Mod1Target,    "Mod 1 Target",    targetNames, target1), modGroup);
    addParamToGroup(descs, FloatParam (base + Mod1Depth,     "Mod 1 Depth",     config.mod1Depth, -1.0f, 1.0f, 0.0f), modGroup);
    addParamToGroup(descs, OptionParam(base + Mod2Source,    "Mod 2 Source",    modSourceNames(), config.mod2Source), modGroup);
    addParamToGroup(descs, OptionParam(base + Mod2Target,    "Mod 2 Target",    targetNames, target2), modGroup);
    addParamToGroup(descs, FloatParam (base + Mod2Depth,     "Mod 2 Depth",     config.mod2Depth, -1.0f, 1.0f, 0.0f), modGroup);
    addParamToGroup(descs, FloatParam (base + LfoRate,       "LFO Rate",        0.5f,   0.01f, 10.0f, 0.0f), modGroup);
    addParamToGroup(descs, OptionParam(base + LfoShapeParam, "LFO Shape",       lfoShapeNames(), 0), modGroup);
    addParamToGroup(descs, OptionParam(base + LfoSyncParam,  "LFO Sync",        lfoSyncNames(), 0), modGroup);
    addParamToGroup(descs, FloatParam (base + Sensitivity,   "Sensitivity",     1.0f,   0.0f,  4.0f,  0.0f), audioGroup);
    addParamToGroup(descs, FloatParam (base + Threshold,     "Audio Threshold", 0.05f,  0.0f,  0.95f, 0.0f), audioGroup);
    addParamToGroup(descs, FloatParam (base + Attack,        "Attack",          0.01f,  0.0f,  0.5f,  0.0f), audioGroup);
    addParamToGroup(descs, FloatParam (base + Release,       "Release",         0.25f,  0.0f,  2.0f,  0.0f), audioGroup);
    addParamToGroup(descs, BufferParam(base + Fft,           "FFT",             kFftBins), audioGroup);
    // clang-format on

    applyLayout(std::move(descs));
    // hasModulation stays false after a failure, so processFrame does not run updateModulation
    // with an unset modBase.
    if (!layoutValid) {
        return;
    }
    hasModulation = true;
    modBase = base;
    modTargets = config.targets;
    modOffsets.assign(layout.size(), 0.0f);
    fftBins.assign(kFftBins, 0.0f);
}

void PluginBase::updateModulation(float dt) {
    // Stays 0 when there is no record for the FFT parameter, and the engine is then told that
    // there are no bins.
    uint64_t k = 0;
    if (const FFGLParamRecord* record = FindParamRecord(modBase + Fft)) {
        // The host's element list may differ in length from fftBins, so the copy stops at the
        // shorter of the two.
        k = std::min<uint64_t>(fftBins.size(), record->elements.size());
        for (uint64_t i = 0; i < k; ++i) {
            fftBins[i] = record->elements[i].value;
        }
    }

    if (beatInfoThisFrame) {
        sinceBeatInfo = 0.0;
    } else {
        sinceBeatInfo += static_cast<double>(dt);
    }
    // The flag covers one frame. A host that stops sending tempo lets sinceBeatInfo grow by dt per
    // frame, and after one second the tempo no longer counts as live.
    beatInfoThisFrame = false;
    // The last tempo sent is passed on even when stale; the engine decides.
    const HostTempo tempo{sinceBeatInfo < 1.0, bpm, barPhase};

    ModulationSettings settings;
    settings.sensitivity = layout.current(modBase + Sensitivity);
    settings.threshold = layout.current(modBase + Threshold);
    settings.attack = layout.current(modBase + Attack);
    settings.release = layout.current(modBase + Release);
    settings.lfoRate = layout.current(modBase + LfoRate);
    settings.lfoShape = layout.currentInt(modBase + LfoShapeParam);
    settings.lfoSync = layout.currentInt(modBase + LfoSyncParam);

    engine.update(dt, fftBins.data(), k, sampleRate, tempo, settings);

    float sources[kModSourceCount];
    // Fills the place of the Off source, which the loop skips; computeOffsets ignores source 0
    // anyway.
    sources[0] = 0.0f;
    for (int32_t s = 1; s < kModSourceCount; ++s) {
        sources[s] = engine.source(s);
    }

    const auto slotFrom = [this](uint32_t sourceParam, uint32_t targetParam, uint32_t depthParam) {
        // Not negative, because setupParameters insists on at least one target; the clamp below
        // therefore has a valid range. With modTargets {4, 7}, menu position 1 selects parameter
        // 7.
        const int32_t last = static_cast<int32_t>(modTargets.size()) - 1;
        const int32_t position = std::min(std::max(layout.currentInt(modBase + targetParam), 0), last);
        ModulationSlot slot;
        slot.source = layout.currentInt(modBase + sourceParam);
        slot.target = modTargets[static_cast<size_t>(position)];
        slot.depth = layout.current(modBase + depthParam);
        return slot;
    };
    const ModulationSlot slots[2] = {slotFrom(Mod1Source, Mod1Target, Mod1Depth),
                                     slotFrom(Mod2Source, Mod2Target, Mod2Depth)};

    // Passing modOffsets replaces last frame's offsets completely; with the master at 0 they all
    // become 0.
    layout.computeOffsets(layout.current(modBase + Master), slots, 2, sources, kModSourceCount, modOffsets);

    if (!audioLogged && engine.audioSeen) {
        audioLogged = true;
        logInfo(displayName(metadata) + ": receiving audio spectrum from the host (" + std::to_string(k) +
                " bins at " + std::to_string(static_cast<long long>(sampleRate)) + " Hz)");
    }
    if (!tempoLogged && engine.tempoFromHost) {
        tempoLogged = true;
        // Formatted from a double so any finite tempo prints without an
        // out-of-range integer conversion.
        char rounded[64];
        // Adding 0.5 before trunc rounds a positive tempo to the nearest whole number: 119.6
        // becomes 120.1 and prints as 120. Even the largest float has 39 digits, which fits the
        // buffer.
        std::snprintf(rounded, sizeof(rounded), "%.0f", std::trunc(static_cast<double>(bpm) + 0.5));
        logInfo(displayName(metadata) + ": receiving host tempo (" + rounded + " BPM)");
    }
}

}  // namespace kelvaro
