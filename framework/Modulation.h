// Audio, beat, tempo and LFO analysis behind the modulation block, and what a
// plug-in hands to setupParameters to declare its modulation targets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvaro {

enum class ModSource : int32_t { Off = 0, Bass, Mid, Treble, Level, Beat, Tempo, LFO };
enum class LfoShape : uint32_t { Sine = 0, Triangle, Saw, Square, Random };
enum class LfoSync : int32_t { Free = 0, QuarterBeat, HalfBeat, OneBeat, TwoBeats, OneBar, TwoBars };

constexpr int kModSourceCount = 8;

// Option texts of the source, LFO shape and LFO sync parameters.
const std::vector<std::string>& modSourceNames();
const std::vector<std::string>& lfoShapeNames();
const std::vector<std::string>& lfoSyncNames();

struct ModulationConfig {
    std::vector<uint32_t> targets;  // own parameter indices, in menu order
    int32_t mod1Source = 0;
    uint64_t mod1Target = 0;  // position in targets
    float mod1Depth = 0.0f;
    int32_t mod2Source = 0;
    uint64_t mod2Target = 0;
    float mod2Depth = 0.0f;
};

struct HostTempo {
    bool live = false;
    float bpm = 120.0f;
    float barPhase = 0.0f;
};

struct ModulationSettings {
    float sensitivity = 1.0f;
    float threshold = 0.05f;
    float attack = 0.01f;
    float release = 0.25f;
    float lfoRate = 0.5f;
    int32_t lfoShape = 0;
    int32_t lfoSync = 0;
};

struct EnvelopeFollower {
    float value = 0.0f;
    float follow(float target, float dt, float attack, float release);
};

struct BeatDetector {
    float mean = 0.0f;
    float variance = 0.0f;
    double warmup = 0.0;
    double sinceBeat = 1e9;
    double lastInterval = -1.0;
    bool hadBeat = false;

    bool process(float energy, float dt, float threshold);
    float pulse() const;
};

struct TempoEstimator {
    double intervals[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint64_t count = 0;
    uint64_t next = 0;

    void push(double interval);
    float bpm() const;  // 0 without an estimate
};

// (level, bass, mid, treble)
std::array<float, 4> analyseBands(const float* bins, uint64_t count, float sampleRate);
float bandRms(const float* bins, uint64_t count, float sampleRate, float lo, float hi);
float lfoWave(uint32_t shape, double phase);

class ModulationEngine {
public:
    EnvelopeFollower bands[4];  // bass, mid, treble, level
    BeatDetector beatDetector;
    TempoEstimator tempoEstimator;
    float bpm = 120.0f;
    bool tempoFromHost = false;
    double beats = 0.0;
    double lastBeatFloor = 0.0;
    double sinceTempoBeat = 1e9;
    bool tempoBeatSeen = false;
    bool hadPhase = false;
    float prevPhase = 0.0f;
    int64_t barCount = 0;
    double lfoPhase = 0.0;
    uint32_t lfoShape = 0;
    bool audioSeen = false;

    ModulationEngine() { reset(); }
    void reset();
    void update(float dt, const float* bins, uint64_t count, float sampleRate, const HostTempo& tempo,
                const ModulationSettings& settings);
    float source(int32_t s) const;
};

}  // namespace kelvaro
