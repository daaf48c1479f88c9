/*
 * Turns spectrum bins, host tempo and settings into modulation values. Each update measures four
 * bands, feeds them to envelopes, and passes the raw bass to the beat detector, whose intervals
 * feed the tempo estimator. Host tempo, or else the estimate, moves the beat position, which
 * drives the tempo pulse and the synced LFO. The source method only reads what the last update
 * left, so update must come first in a frame.
 */
#include "framework/Modulation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvaro {

namespace {

// Widened from single precision on purpose: the pulse shapes are defined by
// the float constant, not by the decimal one.
constexpr double kPulseTau = static_cast<double>(0.12f);
// Shortest time in seconds between two beats, which caps detection at 300 beats per minute.
constexpr double kRefractory = static_cast<double>(0.2f);

// LFO cycle length in beats, in the same order as lfoSyncNames, with a bar as 4 beats. Entry 0 is
// the free-running case and must not be used as a divisor.
constexpr double kBeatsPerCycle[7] = {0.0, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0};

float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

}  // namespace

const std::vector<std::string>& modSourceNames() {
    static const std::vector<std::string> names = {"Off", "Bass", "Mid", "Treble", "Level", "Beat", "Tempo", "LFO"};
    return names;
}

const std::vector<std::string>& lfoShapeNames() {
    static const std::vector<std::string> names = {"Sine", "Triangle", "Saw", "Square", "Random"};
    return names;
}

const std::vector<std::string>& lfoSyncNames() {
    static const std::vector<std::string> names = {"Free", "1/4 Beat", "1/2 Beat", "1 Beat",
                                                   "2 Beats", "1 Bar",   "2 Bars"};
    return names;
}

// --- envelope ---

float EnvelopeFollower::follow(float target, float dt, float attack, float release) {
    // Holding the old value keeps one NaN or infinite input from sticking in the envelope.
    if (!std::isfinite(target)) {
        return value;
    }
    const float tau = target > value ? attack : release;
    // A tiny, zero or NaN time constant jumps to the target even when dt is 0, and avoids a
    // division by zero.
    if (!(tau > 1e-4f)) {
        value = target;
    } else if (dt > 0.0f) {
        // The exponential step makes the result independent of frame rate: a dt equal to tau
        // covers about 63% of the gap, whether taken in one step or two halves.
        value += (1.0f - std::exp(-dt / tau)) * (target - value);
    }
    return value;
}

// --- beat detector ---

bool BeatDetector::process(float e, float dt, float threshold) {
    if (!(dt > 0.0f) || !std::isfinite(e)) {
        return false;
    }
    sinceBeat += dt;
    const float sd = std::sqrt(std::max(0.0f, variance));
    // Compares against statistics from before this frame, so an onset does not raise its own bar.
    // With mean 0.2 and sd 0.05 the margin is max(0.04, 0.075), so e must exceed 0.275.
    const bool beat = warmup >= 0.25 && e > threshold &&
                      e > mean + std::max(0.1f * mean + 0.02f, 1.5f * sd) && sinceBeat >= kRefractory;

    // One-second time constant, adapted on every frame so the mean follows the
    // music's loudness whether or not this frame was a beat.
    const float a = 1.0f - std::exp(-dt);
    const float dd = e - mean;
    warmup += dt;
    mean += dd * a;
    // Uses the difference from the old mean. With variance 0, dd 0.2 and a 0.5, the mean moves by
    // 0.1 and the variance becomes 0.01.
    variance = (variance + dd * a * dd) * (1.0f - a);

    if (beat) {
        // The first beat has no predecessor; -1 marks that, and update pushes only positive
        // intervals.
        lastInterval = hadBeat ? sinceBeat : -1.0;
        sinceBeat = 0.0;
        hadBeat = true;
    }
    return beat;
}

float BeatDetector::pulse() const {
    if (!hadBeat) {
        return 0.0f;
    }
    // Falls from 1 at the beat to about 0.37 after 0.12 seconds.
    return static_cast<float>(std::exp(-sinceBeat / kPulseTau));
}

// --- tempo estimator ---

void TempoEstimator::push(double interval) {
    // 40 to 200 BPM; anything else is a missed or doubled beat.
    if (!(interval >= 0.3 && interval <= 1.5)) {
        return;
    }
    intervals[next] = interval;
    // A ring of eight: the newest interval overwrites the oldest, and count stops at 8.
    next = (next + 1) % 8;
    count = std::min<uint64_t>(count + 1, 8);
}

// Returns 0 until four intervals are stored, which update takes as no estimate.
float TempoEstimator::bpm() const {
    if (count < 4) {
        return 0.0f;
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, 8));
    // Insertion sort of at most eight: no library sort needed, and GCC's
    // array-bounds analysis of std::sort misfires here under the sanitizers.
    double sorted[8] = {};
    for (size_t i = 0; i < n; ++i) {
        size_t j = i;
        for (; j > 0 && sorted[j - 1] > intervals[i]; --j) {
            sorted[j] = sorted[j - 1];
        }
        sorted[j] = intervals[i];
    }
    // The median shrugs off a stray interval: 0.5, 0.5, 0.52 and 1.0 give 0.51, about 117.6 BPM.
    const double median = (n % 2 == 1) ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
    // The limits in push keep this within 40 to 200, so the loops below end: 60 becomes 120, and
    // 200 becomes 100.
    double b = 60.0 / median;
    // Fold into one octave so half- and double-time detections agree.
    while (b < 80.0) {
        b *= 2.0;
    }
    while (b >= 160.0) {
        b *= 0.5;
    }
    return static_cast<float>(b);
}

// --- spectrum ---

float bandRms(const float* bins, uint64_t count, float sampleRate, float lo, float hi) {
    if (!bins || count == 0 || !(sampleRate > 0.0f) || !std::isfinite(sampleRate) || !(hi > lo)) {
        return 0.0f;
    }
    // Bins run from 0 Hz towards half the sample rate: 1024 bins at 48000 Hz are about 23.4 Hz
    // apart.
    const double binHz = static_cast<double>(sampleRate) * 0.5 / static_cast<double>(count);
    double sum = 0.0;
    uint64_t counted = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const double f = static_cast<double>(i) * binHz;
        if (f < lo) {
            continue;
        }
        // The upper edge is excluded, so neighbouring bands do not count the same bin twice.
        if (f >= hi) {
            break;
        }
        const float v = bins[i];
        if (!std::isfinite(v)) {
            continue;
        }
        sum += static_cast<double>(v) * static_cast<double>(v);
        ++counted;
    }
    if (counted > 0) {
        return static_cast<float>(std::sqrt(sum / static_cast<double>(counted)));
    }
    // A band narrower than one bin still reads the bin it falls into.
    double index = std::round(std::sqrt(static_cast<double>(lo) * static_cast<double>(hi)) / binHz);
    // With 64 bins at 48000 Hz, spacing is 375 Hz and no bin lies in 20 to 250 Hz; the geometric
    // mean, about 71 Hz, rounds to bin 0.
    const double last = static_cast<double>(count - 1);
    // Written negated so that NaN also becomes 0 before the integer conversion.
    if (!(index >= 0.0)) {
        index = 0.0;
    }
    if (index > last) {
        index = last;
    }
    const float v = bins[static_cast<uint64_t>(index)];
    return std::isfinite(v) ? std::fabs(v) : 0.0f;
}

// The order is level, bass, mid, treble; update reads the results by these positions.
std::array<float, 4> analyseBands(const float* bins, uint64_t count, float sampleRate) {
    return {bandRms(bins, count, sampleRate, 20.0f, 16000.0f), bandRms(bins, count, sampleRate, 20.0f, 250.0f),
            bandRms(bins, count, sampleRate, 250.0f, 4000.0f), bandRms(bins, count, sampleRate, 4000.0f, 16000.0f)};
}

// --- LFO ---

float lfoWave(uint32_t shape, double x) {
    if (!std::isfinite(x)) {
        return 0.0f;
    }
    const double fl = std::floor(x);
    // Floor makes negative phases fold forwards: -0.25 gives 0.75.
    const double f = x - fl;
    switch (static_cast<LfoShape>(shape)) {
        case LfoShape::Sine:
            return static_cast<float>(0.5 - 0.5 * std::cos(6.283185307179586 * f));
        case LfoShape::Triangle:
            return static_cast<float>(1.0 - std::fabs(2.0 * f - 1.0));
        case LfoShape::Saw:
            return static_cast<float>(f);
        case LfoShape::Square:
            return f < 0.5 ? 1.0f : 0.0f;
        case LfoShape::Random: {
            // Saturate instead of the undefined conversion of an out-of-range double.
            int64_t cycle;
            if (fl >= 9.2233720368547758e18) {
                cycle = std::numeric_limits<int64_t>::max();
            } else if (fl < -9.2233720368547758e18) {
                cycle = std::numeric_limits<int64_t>::min();
            } else {
                cycle = static_cast<int64_t>(fl);
            }
            // Hashing the cycle number holds one value for the whole cycle and gives the same
            // value whenever that cycle recurs.
            uint64_t z = static_cast<uint64_t>(cycle) + 0x9e3779b97f4a7c15ULL;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            // The top 24 bits scaled by 2^-24 fit a float exactly and stay below 1.
            return static_cast<float>(static_cast<double>(z >> 40) * (1.0 / 16777216.0));
        }
    }
    return 0.0f;
}

// --- engine ---

void ModulationEngine::reset() {
    for (EnvelopeFollower& band : bands) {
        band = EnvelopeFollower{};
    }
    beatDetector = BeatDetector{};
    tempoEstimator = TempoEstimator{};
    bpm = 120.0f;
    tempoFromHost = false;
    beats = 0.0;
    lastBeatFloor = 0.0;
    sinceTempoBeat = 1e9;
    tempoBeatSeen = false;
    hadPhase = false;
    prevPhase = 0.0f;
    barCount = 0;
    lfoPhase = 0.0;
    lfoShape = 0;
    audioSeen = false;
}

void ModulationEngine::update(float dt, const float* bins, uint64_t count, float sampleRate, const HostTempo& tempo,
                              const ModulationSettings& settings) {
    // A bad delta still runs the update: host tempo, synced LFO and instant
    // envelopes do not depend on elapsed time.
    const float d = (dt > 0.0f && std::isfinite(dt)) ? dt : 0.0f;

    const std::array<float, 4> rms = analyseBands(bins, count, sampleRate);
    const float level = rms[0];
    const float bass = rms[1];
    // Latches: silence later does not clear it, only reset does.
    if (level > 1e-6f || bass > 1e-6f) {
        audioSeen = true;
    }

    const float s = std::max(0.0f, settings.sensitivity);
    // The cap keeps the divisor 1 - t at 0.05 or more; a NaN threshold becomes 0.
    const float t = settings.threshold > 0.0f ? std::min(settings.threshold, 0.95f) : 0.0f;

    const float bandInputs[4] = {bass, rms[2], rms[3], level};
    for (int i = 0; i < 4; ++i) {
        // Rescales what lies above the threshold to 0..1: with s 1 and t 0.2, an input of 0.6
        // gives 0.5.
        const float target = clamp01((s * bandInputs[i] - t) / (1.0f - t));
        bands[i].follow(target, d, settings.attack, settings.release);
    }

    // The raw bass, not its envelope: the envelope's attack would smear onsets.
    const bool beat = beatDetector.process(s * bass, d, t);
    if (beat && beatDetector.lastInterval > 0.0) {
        tempoEstimator.push(beatDetector.lastInterval);
    }

    if (tempo.live && tempo.bpm > 0.0f && std::isfinite(tempo.bpm)) {
        tempoFromHost = true;
        bpm = tempo.bpm;
        const float p = std::isfinite(tempo.barPhase) ? tempo.barPhase - std::floor(tempo.barPhase) : 0.0f;
        // Only a drop of more than half a bar counts as a new bar: 0.98 to 0.02 does, a small step
        // back from 0.50 to 0.45 does not.
        if (hadPhase && p < prevPhase - 0.5f) {
            ++barCount;
        }
        prevPhase = p;
        hadPhase = true;
        beats = (static_cast<double>(barCount) + static_cast<double>(p)) * 4.0;
    } else {
        tempoFromHost = false;
        // Forgets the phase so that a returning host tempo is not compared with a stale one.
        hadPhase = false;
        float b = tempoEstimator.bpm();
        if (!(b > 0.0f)) {
            b = 120.0f;
        }
        bpm = b;
        beats += static_cast<double>(b) * static_cast<double>(d) / 60.0;
    }

    sinceTempoBeat += d;
    const double beatFloor = std::floor(beats);
    // Tests for any change, not just an increase, because a host phase can also move beats
    // backwards.
    if (beatFloor != lastBeatFloor) {
        lastBeatFloor = beatFloor;
        sinceTempoBeat = 0.0;
        tempoBeatSeen = true;
    }

    lfoShape = static_cast<uint32_t>(settings.lfoShape);
    if (settings.lfoSync >= 1 && settings.lfoSync <= 6) {
        // With sync 5 a cycle lasts 4 beats, so beat 6 gives phase 1.5.
        lfoPhase = beats / kBeatsPerCycle[settings.lfoSync];
    } else {
        const double rate = static_cast<double>(std::max(0.0f, settings.lfoRate));
        // Accumulating keeps the phase continuous when the rate changes. The wrap at a whole
        // number bounds it without disturbing the fraction.
        lfoPhase = std::fmod(rate * static_cast<double>(d) + lfoPhase, 1e6);
    }
}

// Band indices follow the order of bandInputs in update; an unknown source yields 0, like Off.
float ModulationEngine::source(int32_t s) const {
    switch (static_cast<ModSource>(s)) {
        case ModSource::Bass:
            return bands[0].value;
        case ModSource::Mid:
            return bands[1].value;
        case ModSource::Treble:
            return bands[2].value;
        case ModSource::Level:
            return bands[3].value;
        case ModSource::Beat:
            return beatDetector.pulse();
        case ModSource::Tempo:
            return tempoBeatSeen ? static_cast<float>(std::exp(-sinceTempoBeat / kPulseTau)) : 0.0f;
        case ModSource::LFO:
            return lfoWave(lfoShape, lfoPhase);
        case ModSource::Off:
            break;
    }
    return 0.0f;
}

}  // namespace kelvaro
