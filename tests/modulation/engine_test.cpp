// The modulation engine driven with synthetic spectra and tempo records.
#include "framework/Modulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kelvaro {
namespace {

constexpr float kRate = 44100.0f;
constexpr uint64_t kBinCount = 512;
// A power of two: frame times add up exactly, so interval boundaries are
// met on the frame they are meant to be met.
constexpr float kDt = 1.0f / 128.0f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

float src(const ModulationEngine& e, ModSource s) { return e.source(static_cast<int32_t>(s)); }

// One engine with its per-frame inputs, the way the plug-in base feeds it.
struct Rig {
    ModulationEngine engine;
    ModulationSettings settings;
    HostTempo tempo;  // not live: no host tempo unless a test says so
    std::vector<float> bins = std::vector<float>(kBinCount, 0.0f);
    float rate = kRate;

    void frame(float dt = kDt) { engine.update(dt, bins.data(), bins.size(), rate, tempo, settings); }
    void frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) frame(dt);
    }
    // Bass band at 44100 Hz / 512 bins is bins 1..5.
    void setBass(float v) {
        for (int i = 1; i <= 5; ++i) bins[i] = v;
    }
    bool beatThisFrame() const { return src(engine, ModSource::Beat) == 1.0f; }
};

uint64_t splitMix64(uint64_t x) {
    uint64_t z = x + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// ---------------------------------------------------------------- option lists

TEST(ModulationOptions, TextsMatchTheEnumerations) {
    EXPECT_EQ(modSourceNames(), (std::vector<std::string>{"Off", "Bass", "Mid", "Treble", "Level", "Beat", "Tempo", "LFO"}));
    EXPECT_EQ(static_cast<int>(modSourceNames().size()), kModSourceCount);
    EXPECT_EQ(lfoShapeNames(), (std::vector<std::string>{"Sine", "Triangle", "Saw", "Square", "Random"}));
    EXPECT_EQ(lfoSyncNames(),
              (std::vector<std::string>{"Free", "1/4 Beat", "1/2 Beat", "1 Beat", "2 Beats", "1 Bar", "2 Bars"}));
    EXPECT_EQ(&modSourceNames(), &modSourceNames()) << "one list, built once";
}

// ---------------------------------------------------------------- reset state

TEST(ModulationEngineReset, SourcesAtRest) {
    struct Case {
        LfoShape shape;
        float lfo;
    };
    // Phase 0: the start of every wave; Random is the value of cycle 0.
    const Case cases[] = {{LfoShape::Sine, 0.0f},   {LfoShape::Triangle, 0.0f},       {LfoShape::Saw, 0.0f},
                          {LfoShape::Square, 1.0f}, {LfoShape::Random, 0.883310795f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        ModulationEngine e;
        e.lfoShape = static_cast<uint32_t>(c.shape);
        for (ModSource s : {ModSource::Off, ModSource::Bass, ModSource::Mid, ModSource::Treble, ModSource::Level,
                            ModSource::Beat, ModSource::Tempo}) {
            EXPECT_EQ(src(e, s), 0.0f) << static_cast<int>(s);
        }
        EXPECT_NEAR(src(e, ModSource::LFO), c.lfo, 1e-7f);  // 1e-7: Random is a 24-bit fraction
    }
}

TEST(ModulationEngineReset, ResetRestoresEveryField) {
    Rig r;
    r.tempo = {true, 130.0f, 0.7f};
    r.setBass(1.0f);
    r.frames(100);
    r.engine.reset();
    const ModulationEngine fresh;
    EXPECT_EQ(r.engine.bands[0].value, 0.0f);
    EXPECT_EQ(r.engine.beatDetector.warmup, 0.0);
    EXPECT_EQ(r.engine.beatDetector.mean, 0.0f);
    EXPECT_FALSE(r.engine.beatDetector.hadBeat);
    EXPECT_EQ(r.engine.tempoEstimator.count, 0u);
    EXPECT_EQ(r.engine.bpm, fresh.bpm);
    EXPECT_EQ(r.engine.beats, 0.0);
    EXPECT_EQ(r.engine.sinceTempoBeat, 1e9);
    EXPECT_FALSE(r.engine.tempoFromHost);
    EXPECT_FALSE(r.engine.tempoBeatSeen);
    EXPECT_FALSE(r.engine.hadPhase);
    EXPECT_EQ(r.engine.barCount, 0);
    EXPECT_EQ(r.engine.lfoPhase, 0.0);
    EXPECT_FALSE(r.engine.audioSeen);
}

TEST(ModulationEngineSource, OutOfRangeSourcesReadZero) {
    Rig r;
    r.settings.lfoShape = static_cast<int32_t>(LfoShape::Square);  // LFO reads 1 at phase 0
    r.frame(0.0f);
    for (int32_t s : {-1, 8, 1000, std::numeric_limits<int32_t>::min()}) {
        EXPECT_EQ(r.engine.source(s), 0.0f) << s;
    }
    EXPECT_EQ(src(r.engine, ModSource::LFO), 1.0f);
}

// ---------------------------------------------------------------- spectrum

TEST(BandRms, SineLandsInItsBand) {
    struct Case {
        float rate;
        int bin;
        int band;  // index into (level, bass, mid, treble)
        int bandBins;
        int levelBins;
    };
    const Case cases[] = {
        {44100.0f, 1, 1, 5, 371},     // lowest bin of every band
        {44100.0f, 5, 1, 5, 371},     // 215 Hz: last bass bin
        {44100.0f, 6, 2, 87, 371},    // 258 Hz: first mid bin
        {44100.0f, 92, 2, 87, 371},   // 3962 Hz
        {44100.0f, 93, 3, 279, 371},  // 4005 Hz: first treble bin
        {44100.0f, 371, 3, 279, 371},
        {48000.0f, 86, 3, 256, 341},  // same bin is treble at 48 kHz
        {48000.0f, 85, 2, 80, 341},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, bin " + std::to_string(c.bin));
        std::vector<float> bins(kBinCount, 0.0f);
        bins[c.bin] = 0.5f;
        const std::array<float, 4> b = analyseBands(bins.data(), bins.size(), c.rate);
        for (int i = 0; i < 4; ++i) {
            float expected = 0.0f;
            if (i == c.band) expected = std::sqrt(0.25f / c.bandBins);
            if (i == 0) expected = std::sqrt(0.25f / c.levelBins);
            EXPECT_FLOAT_EQ(b[i], expected) << "band " << i;
        }
    }
}

TEST(BandRms, BinsOutsideEveryBandAreIgnored) {
    std::vector<float> bins(kBinCount, 0.0f);
    bins[0] = 3.0f;    // 0 Hz
    bins[372] = 3.0f;  // 16020 Hz
    bins[511] = 3.0f;
    for (float v : analyseBands(bins.data(), bins.size(), kRate)) EXPECT_EQ(v, 0.0f);
}

TEST(BandRms, NarrowSpectrumFallsBackToTheCentreBin) {
    // binHz 5512.5: bass and mid hold no bin and read |bin 0|; bins 1 and 2
    // (5.5 and 11 kHz) make up treble and level; bin 3 is above 16 kHz.
    const float bins[4] = {-0.7f, 0.3f, 0.4f, 0.9f};
    const std::array<float, 4> b = analyseBands(bins, 4, kRate);
    const float rms12 = std::sqrt((0.09f + 0.16f) / 2.0f);
    EXPECT_FLOAT_EQ(b[0], rms12);
    EXPECT_FLOAT_EQ(b[1], 0.7f);
    EXPECT_FLOAT_EQ(b[2], 0.7f);
    EXPECT_FLOAT_EQ(b[3], rms12);

    // The centre of a band above the spectrum reads the last bin.
    EXPECT_FLOAT_EQ(bandRms(bins, 4, kRate, 30000.0f, 40000.0f), 0.9f);
    const float nanFirst[4] = {kNaN, 0.3f, 0.4f, 0.9f};
    EXPECT_EQ(bandRms(nanFirst, 4, kRate, 20.0f, 250.0f), 0.0f);
}

TEST(BandRms, NonFiniteBinsAreLeftOut) {
    std::vector<float> bins(kBinCount, 0.0f);
    bins[1] = 0.6f;
    bins[2] = kNaN;
    bins[3] = kInf;
    bins[4] = 0.8f;
    bins[5] = -kInf;
    EXPECT_FLOAT_EQ(bandRms(bins.data(), bins.size(), kRate, 20.0f, 250.0f), std::sqrt((0.36f + 0.64f) / 2.0f));
}

TEST(BandRms, LowEdgeBelongsToTheBandHighEdgeDoesNot) {
    // 8 Hz over 4 bins: bin i sits at exactly i Hz.
    const float bins[4] = {0.0f, 0.6f, 0.8f, 5.0f};
    EXPECT_FLOAT_EQ(bandRms(bins, 4, 8.0f, 1.0f, 3.0f), std::sqrt((0.36f + 0.64f) / 2.0f));
    EXPECT_FLOAT_EQ(bandRms(bins, 4, 8.0f, 2.0f, 3.0f), 0.8f);
}

TEST(BandRms, DegenerateInputsReadZero) {
    std::vector<float> bins(kBinCount, 1.0f);
    struct Case {
        const char* what;
        const float* data;
        uint64_t count;
        float rate;
        float lo, hi;
    };
    const Case cases[] = {
        {"no bins", nullptr, kBinCount, kRate, 20.0f, 250.0f},
        {"count 0", bins.data(), 0, kRate, 20.0f, 250.0f},
        {"rate 0", bins.data(), kBinCount, 0.0f, 20.0f, 250.0f},
        {"negative rate", bins.data(), kBinCount, -44100.0f, 20.0f, 250.0f},
        {"NaN rate", bins.data(), kBinCount, kNaN, 20.0f, 250.0f},
        {"hi == lo", bins.data(), kBinCount, kRate, 250.0f, 250.0f},
        {"hi < lo", bins.data(), kBinCount, kRate, 250.0f, 20.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bandRms(c.data, c.count, c.rate, c.lo, c.hi), 0.0f) << c.what;
    }
}

// ---------------------------------------------------------------- envelopes

TEST(EnvelopeFollower, AttackReleaseAndInstantTimes) {
    struct Case {
        const char* what;
        float start, target, dt, attack, release, expected;
    };
    const Case cases[] = {
        {"rising uses attack", 0.0f, 1.0f, 0.01f, 0.1f, 5.0f, 1.0f - std::exp(-0.1f)},
        {"falling uses release", 1.0f, 0.0f, 0.01f, 5.0f, 0.1f, std::exp(-0.1f)},
        {"attack 0 jumps even at dt 0", 0.2f, 0.9f, 0.0f, 0.0f, 1.0f, 0.9f},
        {"release 0 jumps even at dt 0", 0.9f, 0.2f, 0.0f, 1.0f, 0.0f, 0.2f},
        {"attack at the 1e-4 limit still jumps", 0.0f, 1.0f, 1e-6f, 1e-4f, 1.0f, 1.0f},
        {"attack just above the limit follows", 0.0f, 1.0f, 1e-6f, 2e-4f, 1.0f, 1.0f - std::exp(-1e-6f / 2e-4f)},
        {"dt 0 holds", 0.3f, 1.0f, 0.0f, 0.1f, 0.1f, 0.3f},
        {"negative dt holds", 0.3f, 1.0f, -0.5f, 0.1f, 0.1f, 0.3f},
        {"equal target uses release", 0.5f, 0.5f, 0.01f, 1.0f, 0.0f, 0.5f},
        {"NaN target holds", 0.4f, kNaN, 0.01f, 0.0f, 0.0f, 0.4f},
        {"infinite target holds", 0.4f, kInf, 0.01f, 0.0f, 0.0f, 0.4f},
    };
    for (const Case& c : cases) {
        EnvelopeFollower f;
        f.value = c.start;
        EXPECT_FLOAT_EQ(f.follow(c.target, c.dt, c.attack, c.release), c.expected) << c.what;
        EXPECT_FLOAT_EQ(f.value, c.expected) << c.what;
    }
}

TEST(ModulationEngineBands, ThresholdAndSensitivityShapeTheTarget) {
    struct Case {
        float rms, sensitivity, threshold, expected;
    };
    const Case cases[] = {
        {0.25f, 4.0f, 0.95f, 1.0f},  // (4 * 0.25 - 0.95) / 0.05
        {0.2f, 4.0f, 0.95f, 0.0f},   // negative, clamped
        {0.5f, 1.0f, 0.0f, 0.5f},
        {0.3f, 1.0f, 0.2f, 0.125f},  // (0.3 - 0.2) / 0.8
        {0.97f, 1.0f, 2.0f, 0.4f},   // threshold limited to 0.95: (0.97 - 0.95) / 0.05
        {0.5f, -3.0f, 0.0f, 0.0f},   // negative sensitivity reads as 0
        {0.9f, 4.0f, 0.0f, 1.0f},    // clamped to 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rms " + std::to_string(c.rms) + " s " + std::to_string(c.sensitivity) + " t " +
                     std::to_string(c.threshold));
        Rig r;
        r.settings = {c.sensitivity, c.threshold, 0.0f, 0.0f, 0.5f, 0, 0};  // instant envelopes
        r.setBass(c.rms);
        r.frame();
        // 1e-5: float rounding of the difference, magnified by the division by 1 - t
        EXPECT_NEAR(src(r.engine, ModSource::Bass), c.expected, 1e-5f);
    }
}

TEST(ModulationEngineBands, EachBandFeedsItsOwnSource) {
    Rig r;
    r.settings = {1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0, 0};
    r.bins[3] = 0.5f;    // bass
    r.bins[20] = 0.5f;   // mid
    r.bins[200] = 0.5f;  // treble
    r.frame();
    EXPECT_FLOAT_EQ(src(r.engine, ModSource::Bass), std::sqrt(0.25f / 5));
    EXPECT_FLOAT_EQ(src(r.engine, ModSource::Mid), std::sqrt(0.25f / 87));
    EXPECT_FLOAT_EQ(src(r.engine, ModSource::Treble), std::sqrt(0.25f / 279));
    EXPECT_FLOAT_EQ(src(r.engine, ModSource::Level), std::sqrt(0.75f / 371));
    EXPECT_TRUE(r.engine.audioSeen);
}

TEST(ModulationEngineBands, AttackAndReleaseOverFrames) {
    Rig r;
    r.settings = {1.0f, 0.0f, 0.5f, 2.0f, 0.5f, 0, 0};
    r.setBass(0.8f);
    r.frames(64);  // 0.5 s = one attack time constant
    EXPECT_NEAR(src(r.engine, ModSource::Bass), 0.8f * (1.0f - std::exp(-1.0f)), 1e-5f);  // 1e-5: 64 float steps
    r.setBass(0.0f);
    const float top = src(r.engine, ModSource::Bass);
    r.frames(256);  // 2 s = one release time constant
    EXPECT_NEAR(src(r.engine, ModSource::Bass), top * std::exp(-1.0f), 1e-5f);  // 1e-5: 256 float steps
}

TEST(ModulationEngineBands, SilenceMovesNothing) {
    for (bool nullBins : {false, true}) {
        SCOPED_TRACE(nullBins ? "no bins" : "zero bins");
        Rig r;
        r.settings.sensitivity = 4.0f;
        r.settings.threshold = 0.0f;
        for (int i = 0; i < 256; ++i) {
            r.engine.update(kDt, nullBins ? nullptr : r.bins.data(), nullBins ? 0 : r.bins.size(), kRate, r.tempo,
                            r.settings);
            for (ModSource s : {ModSource::Bass, ModSource::Mid, ModSource::Treble, ModSource::Level, ModSource::Beat}) {
                ASSERT_EQ(src(r.engine, s), 0.0f) << "frame " << i << " source " << static_cast<int>(s);
            }
        }
        EXPECT_FALSE(r.engine.audioSeen);
        EXPECT_FALSE(r.engine.beatDetector.hadBeat);
        EXPECT_EQ(r.engine.tempoEstimator.count, 0u);
    }
}

TEST(ModulationEngineBands, AudioSeenNeedsLevelOrBassAboveOneMillionth) {
    struct Case {
        int bin;
        float value;
        bool seen;
    };
    const Case cases[] = {
        {3, 1e-5f, true},     // bass RMS 1e-5/sqrt(5) > 1e-6
        {3, 2e-6f, false},    // bass 0.89e-6, level smaller still
        {200, 1e-4f, true},   // treble only, seen through the level band
        {450, 1.0f, false},   // above 16 kHz: in no band
    };
    for (const Case& c : cases) {
        Rig r;
        r.bins[c.bin] = c.value;
        r.frame();
        EXPECT_EQ(r.engine.audioSeen, c.seen) << "bin " << c.bin << " value " << c.value;
    }
}

// ---------------------------------------------------------------- beats and tempo

// Kicks on the bass band, one frame each, `period` frames apart, starting
// after the detector's warm-up.
struct KickTrain {
    struct Kick {
        bool beat;
        float estimate;
        double interval;
    };
    std::vector<Kick> kicks;
    int strayBeats = 0;
};

KickTrain runKicks(Rig& r, int period, int kickCount, float dt) {
    KickTrain out;
    const int start = static_cast<int>(std::ceil(0.5 / dt));
    const int total = start + period * (kickCount - 1) + 1;
    for (int i = 0; i < total; ++i) {
        const bool kick = i >= start && (i - start) % period == 0;
        r.setBass(kick ? 1.0f : 0.0f);
        r.frame(dt);
        if (kick) {
            out.kicks.push_back({r.beatThisFrame(), r.engine.tempoEstimator.bpm(), r.engine.beatDetector.lastInterval});
        } else if (r.beatThisFrame()) {
            ++out.strayBeats;
        }
    }
    return out;
}

TEST(ModulationEngineTempo, KickTrainGivesItsTempoFromTheFourthInterval) {
    struct Case {
        double seconds;
        float dt;
        float bpm;  // 0: never stored
    };
    const Case cases[] = {
        {0.5, kDt, 120.0f},
        {0.75, kDt, 80.0f},
        {0.4, 0.0125f, 150.0f},
        {1.5, kDt, 80.0f},      // 40 BPM, doubled
        {0.3, 0.0125f, 100.0f}, // 200 BPM, halved; 0.0125f rounds up, so 24 frames reach 0.3
        {0.29, 0.01f, 0.0f},    // faster than 200 BPM
        {1.51, 0.01f, 0.0f},    // slower than 40 BPM
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("interval " + std::to_string(c.seconds));
        Rig r;
        const int period = static_cast<int>(std::lround(c.seconds / c.dt));
        const KickTrain t = runKicks(r, period, 7, c.dt);
        EXPECT_EQ(t.strayBeats, 0);
        ASSERT_EQ(t.kicks.size(), 7u);
        for (size_t k = 0; k < t.kicks.size(); ++k) {
            SCOPED_TRACE("kick " + std::to_string(k));
            EXPECT_TRUE(t.kicks[k].beat);
            if (k == 0) {
                EXPECT_EQ(t.kicks[k].interval, -1.0) << "the first beat has no interval";
            } else {
                EXPECT_NEAR(t.kicks[k].interval, c.seconds, 1e-6);  // 1e-6: float frame times summed
            }
            // Interval k is stored with kick k; the fourth makes the estimate.
            const float expected = (c.bpm > 0.0f && k >= 4) ? c.bpm : 0.0f;
            EXPECT_NEAR(t.kicks[k].estimate, expected, 1e-3f);  // 1e-3: inexact frame time in the median
        }
        r.setBass(0.0f);
        r.frame(c.dt);
        EXPECT_NEAR(r.engine.bpm, c.bpm > 0.0f ? c.bpm : 120.0f, 1e-3f);  // 1e-3: as above
    }
}

TEST(ModulationEngineTempo, EstimateFollowsTheMedianOfTheRing) {
    struct Case {
        std::vector<double> intervals;
        float bpm;
    };
    const Case cases[] = {
        {{0.5, 0.5, 0.5}, 0.0f},                       // three are not enough
        {{0.5, 0.5, 0.5, 0.6}, 60.0f / 0.5f},          // even count: mean of 0.5 and 0.5
        {{0.4, 0.5, 0.6, 0.7}, 60.0f / 0.55f},         // mean of the middle two
        {{0.7, 0.4, 0.5, 0.6, 0.45}, 60.0f / 0.5f},    // odd count: middle after sorting
        {{1.0, 1.0, 1.0, 1.0}, 120.0f},                // 60 doubled
        {{0.375, 0.375, 0.375, 0.375}, 80.0f},         // exactly 160 halves to 80
        {{0.29, 1.51, 0.5, 0.5, 0.5}, 0.0f},           // out of range ignored: three left
        // The ring keeps the last eight: five old 1.0 s intervals are pushed out.
        {{1.0, 1.0, 1.0, 1.0, 1.0, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4}, 150.0f},
    };
    for (const Case& c : cases) {
        TempoEstimator est;
        for (double i : c.intervals) est.push(i);
        EXPECT_FLOAT_EQ(est.bpm(), c.bpm) << "after " << c.intervals.size() << " intervals";
        EXPECT_LE(est.count, 8u);
    }
}

TEST(ModulationEngineBeat, OnsetsCloserThanTheRefractoryGapCountOnce) {
    Rig r;
    // Kicks at 0.5, 0.65 and 0.9 s.
    const float dt = 0.01f;
    const int start = 50;
    std::vector<int> beats;
    for (int i = 0; i < 100; ++i) {
        const bool kick = i == start || i == start + 15 || i == start + 40;
        r.setBass(kick ? 1.0f : 0.0f);
        r.frame(dt);
        if (r.beatThisFrame()) beats.push_back(i);
    }
    EXPECT_EQ(beats, (std::vector<int>{start, start + 40}));
    // Measured from the accepted beat, not from the suppressed onset.
    EXPECT_NEAR(r.engine.beatDetector.lastInterval, 0.4, 1e-6);  // 1e-6: float frame times summed
}

TEST(ModulationEngineBeat, NothingFiresDuringTheFirstQuarterSecond) {
    Rig r;
    r.settings.sensitivity = 4.0f;
    std::vector<int> beats;
    // A loud kick every 8 frames (1/16 s) from the first frame on.
    for (int i = 0; i <= 40; ++i) {
        r.setBass(i % 8 == 0 ? 1000.0f : 0.0f);
        r.frame();
        if (r.beatThisFrame()) beats.push_back(i);
    }
    // Frame 32 begins with exactly 0.25 s of input behind it.
    ASSERT_FALSE(beats.empty());
    EXPECT_EQ(beats.front(), 32);

    // The warm-up starts again after a reset.
    r.engine.reset();
    r.setBass(1000.0f);
    r.frame();
    EXPECT_FALSE(r.beatThisFrame());
}

TEST(ModulationEngineBeat, QuietOrSteadyBassIsNoBeat) {
    struct Case {
        const char* what;
        float kick, floor;
    };
    const Case cases[] = {
        {"below the threshold", 0.04f, 0.0f},  // default threshold 0.05
        {"no rise over a loud floor", 0.6f, 0.6f},
    };
    for (const Case& c : cases) {
        Rig r;
        int beats = 0;
        for (int i = 0; i < 512; ++i) {
            r.setBass(i % 64 == 0 ? c.kick : c.floor);
            r.frame();
            if (i > 64 && r.beatThisFrame()) ++beats;  // a rising floor may fire once at the start
        }
        EXPECT_EQ(beats, 0) << c.what;
    }
}

TEST(ModulationEngineBeat, PulseDecaysFromTheBeat) {
    Rig r;
    const KickTrain t = runKicks(r, 64, 1, kDt);
    ASSERT_TRUE(t.kicks.at(0).beat);
    r.setBass(0.0f);
    const double widened = static_cast<double>(0.12f);
    for (int n : {1, 13, 51, 128}) {
        Rig copy = r;
        copy.frames(n);
        const double since = n * static_cast<double>(kDt);
        EXPECT_FLOAT_EQ(src(copy.engine, ModSource::Beat), static_cast<float>(std::exp(-since / widened))) << n;
    }
    // Far out on the tail the float constant and the decimal one part ways;
    // the pulse follows the float one.
    Rig late = r;
    late.frames(512);
    const float expected = static_cast<float>(std::exp(-4.0 / widened));
    ASSERT_NE(expected, static_cast<float>(std::exp(-4.0 / 0.12)));
    EXPECT_EQ(src(late.engine, ModSource::Beat), expected);

    r.frames(51);  // 0.3984 s
    EXPECT_NEAR(src(r.engine, ModSource::Beat), 0.0357f, 5e-4f);  // 5e-4: 51 frames is not quite 0.4 s
}

TEST(ModulationEngineBeat, MeanAdaptsWithAOneSecondTimeConstant) {
    for (float dt : {kDt, 0.05f}) {
        BeatDetector d;
        const int n = static_cast<int>(std::lround(1.0 / dt));
        for (int i = 0; i < n; ++i) d.process(1.0f, dt, 0.05f);
        EXPECT_NEAR(d.mean, 1.0f - std::exp(-1.0f), 1e-5f) << dt;  // 1e-5: float steps, frame time not exactly 1 s
        EXPECT_NEAR(d.warmup, 1.0, 1e-6) << dt;                    // 1e-6: float frame times summed
    }
}

TEST(ModulationEngineBeat, BadDeltaTimeChangesNothing) {
    // An infinite dt is the engine's to refuse (see BadDeltaTimeStillTakesTheTimelessSteps).
    for (float dt : {0.0f, -0.01f, kNaN}) {
        BeatDetector d;
        d.warmup = 1.0;
        EXPECT_FALSE(d.process(10.0f, dt, 0.05f)) << dt;
        EXPECT_EQ(d.warmup, 1.0);
        EXPECT_EQ(d.mean, 0.0f);
        EXPECT_EQ(d.sinceBeat, 1e9);
    }
    BeatDetector d;
    d.warmup = 1.0;
    EXPECT_FALSE(d.process(kNaN, 0.01f, 0.05f));
    EXPECT_EQ(d.warmup, 1.0);
}

// ---------------------------------------------------------------- beat position

TEST(ModulationEngineTempo, WithoutHostTheTempoPulsesAtTheEstimate) {
    Rig r;
    std::vector<int> pulses;
    for (int i = 1; i <= 200; ++i) {
        r.frame();
        if (src(r.engine, ModSource::Tempo) == 1.0f) pulses.push_back(i);
    }
    // 120 BPM: one whole beat per 64 frames.
    EXPECT_EQ(pulses, (std::vector<int>{64, 128, 192}));
    EXPECT_FALSE(r.engine.tempoFromHost);
    EXPECT_EQ(r.engine.bpm, 120.0f);
    r.frames(13);
    const double since = (200 + 13 - 192) * static_cast<double>(kDt);
    EXPECT_FLOAT_EQ(src(r.engine, ModSource::Tempo), static_cast<float>(std::exp(-since / static_cast<double>(0.12f))));
}

TEST(ModulationEngineTempo, HostBarPhaseDrivesTheBeatPosition) {
    struct Case {
        const char* what;
        std::vector<float> phases;
        double beats;
        int64_t bars;
        bool pulseOnLast;
    };
    const Case cases[] = {
        {"first frame at half a bar", {0.5f}, 2.0, 0, true},
        {"first frame at the bar start", {0.0f}, 0.0, 0, false},
        {"wrap counts a bar", {0.9f, 0.1f}, 4.0 * (1.0 + 0.1f), 1, true},
        {"backwards is no bar", {0.9f, 0.6f}, 4.0 * 0.6f, 0, true},
        {"small step inside a beat", {0.3f, 0.32f}, 4.0 * 0.32f, 0, false},
        {"two wraps", {0.8f, 0.2f, 0.7f, 0.1f}, 4.0 * (2.0 + 0.1f), 2, true},
        {"phase above 1 folds", {2.25f}, 1.0, 0, true},
        {"negative phase folds", {-0.25f}, 3.0, 0, true},
        {"NaN phase reads 0", {0.5f, kNaN}, 0.0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.tempo.live = true;
        r.tempo.bpm = 128.0f;
        for (float p : c.phases) {
            r.tempo.barPhase = p;
            r.frame();
        }
        EXPECT_TRUE(r.engine.tempoFromHost);
        EXPECT_EQ(r.engine.bpm, 128.0f);
        EXPECT_NEAR(r.engine.beats, c.beats, 1e-6);  // 1e-6: bar phase is a float
        EXPECT_EQ(r.engine.barCount, c.bars);
        EXPECT_EQ(src(r.engine, ModSource::Tempo) == 1.0f, c.pulseOnLast);
    }
}

TEST(ModulationEngineTempo, HostTempoIsUsedOnlyWhenLiveAndPositive) {
    struct Case {
        bool live;
        float bpm;
        bool fromHost;
    };
    const Case cases[] = {
        {true, 128.0f, true}, {false, 128.0f, false}, {true, 0.0f, false},
        {true, -90.0f, false}, {true, kNaN, false},   {true, kInf, false},
    };
    for (const Case& c : cases) {
        Rig r;
        r.tempo = {c.live, c.bpm, 0.25f};
        r.frame();
        EXPECT_EQ(r.engine.tempoFromHost, c.fromHost) << c.live << " " << c.bpm;
        if (!c.fromHost) {
            EXPECT_EQ(r.engine.bpm, 120.0f);
            EXPECT_DOUBLE_EQ(r.engine.beats, 120.0 * kDt / 60.0);
        }
    }
}

TEST(ModulationEngineTempo, HandOverBetweenHostAndEstimate) {
    Rig r;
    r.tempo = {true, 128.0f, 0.9f};
    r.frame();
    EXPECT_DOUBLE_EQ(r.engine.beats, 4.0 * 0.9f);

    // Host goes silent: beats continue from where the host left them.
    r.tempo.live = false;
    r.frame();
    EXPECT_FALSE(r.engine.hadPhase);
    EXPECT_DOUBLE_EQ(r.engine.beats, 4.0 * 0.9f + 120.0 * kDt / 60.0);

    // Back with a smaller phase: after a gap that is no bar wrap.
    r.tempo = {true, 128.0f, 0.1f};
    r.frame();
    EXPECT_EQ(r.engine.barCount, 0);
    EXPECT_DOUBLE_EQ(r.engine.beats, 4.0 * 0.1f);
    EXPECT_EQ(src(r.engine, ModSource::Tempo), 1.0f) << "the jump back changes the whole beat";
}

// ---------------------------------------------------------------- LFO

TEST(LfoWave, ShapesAtKnownPhases) {
    struct Case {
        LfoShape shape;
        double phase;
        float value;
    };
    const Case cases[] = {
        {LfoShape::Sine, 0.0, 0.0f},      {LfoShape::Sine, 0.25, 0.5f},     {LfoShape::Sine, 0.5, 1.0f},
        {LfoShape::Sine, 0.75, 0.5f},     {LfoShape::Sine, 3.5, 1.0f},      {LfoShape::Triangle, 0.25, 0.5f},
        {LfoShape::Triangle, 0.5, 1.0f},  {LfoShape::Triangle, 0.75, 0.5f}, {LfoShape::Triangle, 0.999, 0.002f},
        {LfoShape::Saw, 0.3, 0.3f},       {LfoShape::Saw, 7.3, 0.3f},       {LfoShape::Saw, -0.25, 0.75f},
        {LfoShape::Square, 0.0, 1.0f},    {LfoShape::Square, 0.4999, 1.0f}, {LfoShape::Square, 0.5, 0.0f},
        {LfoShape::Square, 0.99, 0.0f},   {LfoShape::Square, 1.0, 1.0f},
    };
    for (const Case& c : cases) {
        // 1e-5: double wave rounded to float, and inexact decimal phases
        EXPECT_NEAR(lfoWave(static_cast<uint32_t>(c.shape), c.phase), c.value, 1e-5f)
            << "shape " << static_cast<int>(c.shape) << " phase " << c.phase;
    }
}

TEST(LfoWave, RandomIsTheTopOfSplitMix64PerCycle) {
    for (int64_t cycle : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{12345}, int64_t{999999}, int64_t{-1},
                          int64_t{-7}}) {
        const float expected =
            static_cast<float>(static_cast<double>(splitMix64(static_cast<uint64_t>(cycle)) >> 40) / 16777216.0);
        const uint32_t random = static_cast<uint32_t>(LfoShape::Random);
        const double c = static_cast<double>(cycle);
        EXPECT_EQ(lfoWave(random, c), expected) << cycle;
        EXPECT_EQ(lfoWave(random, c + 0.5), expected) << cycle;
        EXPECT_EQ(lfoWave(random, c + 0.999), expected) << cycle;
        EXPECT_GE(expected, 0.0f);
        EXPECT_LT(expected, 1.0f);
    }
    EXPECT_NEAR(lfoWave(static_cast<uint32_t>(LfoShape::Random), 0.0), 0.883310795f, 1e-7f);  // 1e-7: 24-bit value
    EXPECT_NE(lfoWave(static_cast<uint32_t>(LfoShape::Random), 0.0), lfoWave(static_cast<uint32_t>(LfoShape::Random), 1.0));
    // Far outside the 64-bit range the seed saturates instead of being undefined.
    const float huge = lfoWave(static_cast<uint32_t>(LfoShape::Random), 1e30);
    EXPECT_GE(huge, 0.0f);
    EXPECT_LT(huge, 1.0f);
}

TEST(LfoWave, NonFinitePhaseAndUnknownShapeGiveZero) {
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (uint32_t shape = 0; shape < 5; ++shape) {
        for (double x : bad) EXPECT_EQ(lfoWave(shape, x), 0.0f) << shape << " " << x;
    }
    for (uint32_t shape : {5u, 100u, 0xffffffffu}) EXPECT_EQ(lfoWave(shape, 0.25), 0.0f) << shape;
}

TEST(ModulationEngineLfo, FreeRunsAtTheRate) {
    Rig r;
    r.settings.lfoRate = 0.5f;
    r.settings.lfoShape = static_cast<int32_t>(LfoShape::Square);
    r.frames(127);
    EXPECT_EQ(src(r.engine, ModSource::LFO), 1.0f);
    r.frame();  // 1 s: exactly half a cycle
    EXPECT_DOUBLE_EQ(r.engine.lfoPhase, 0.5);
    EXPECT_EQ(src(r.engine, ModSource::LFO), 0.0f);
    r.frames(128);
    EXPECT_DOUBLE_EQ(r.engine.lfoPhase, 1.0);
    EXPECT_EQ(src(r.engine, ModSource::LFO), 1.0f);

    struct Case {
        float rate;
        int32_t sync;
        double phaseAfterOneSecond;
    };
    const Case cases[] = {
        {0.25f, 0, 0.25}, {4.0f, 0, 4.0}, {-2.0f, 0, 0.0},  // negative rate stands still
        {kNaN, 0, 0.0},   {0.25f, 7, 0.25}, {0.25f, -1, 0.25},  // unknown sync runs free
    };
    for (const Case& c : cases) {
        Rig q;
        q.settings.lfoRate = c.rate;
        q.settings.lfoSync = c.sync;
        q.frames(128);
        EXPECT_DOUBLE_EQ(q.engine.lfoPhase, c.phaseAfterOneSecond) << c.rate << " sync " << c.sync;
    }
}

TEST(ModulationEngineLfo, FreePhaseStaysBelowOneMillion) {
    ModulationEngine e;
    e.lfoPhase = 1e6 - 0.25;
    ModulationSettings s;
    s.lfoRate = 10.0f;
    e.update(0.05f, nullptr, 0, kRate, HostTempo{}, s);
    EXPECT_NEAR(e.lfoPhase, 10.0 * 0.05f - 0.25, 1e-6);  // 1e-6: fmod of a large double
}

TEST(ModulationEngineLfo, SyncLocksToTheBeatPosition) {
    struct Case {
        LfoSync sync;
        double beatsPerCycle;
    };
    const Case cases[] = {{LfoSync::QuarterBeat, 0.25}, {LfoSync::HalfBeat, 0.5}, {LfoSync::OneBeat, 1.0},
                          {LfoSync::TwoBeats, 2.0},     {LfoSync::OneBar, 4.0},   {LfoSync::TwoBars, 8.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sync));
        // Host: bar phase 0.3 is 1.2 beats.
        Rig host;
        host.tempo = {true, 140.0f, 0.3f};
        host.settings.lfoSync = static_cast<int32_t>(c.sync);
        host.settings.lfoRate = 10.0f;  // ignored when synced
        host.frame();
        EXPECT_NEAR(host.engine.lfoPhase, 4.0 * 0.3f / c.beatsPerCycle, 1e-9);  // 1e-9: double division

        // No host, no beats: 120 BPM, so "1 Bar" is one cycle per 2 s.
        Rig free;
        free.settings.lfoSync = static_cast<int32_t>(c.sync);
        free.settings.lfoShape = static_cast<int32_t>(LfoShape::Saw);
        free.frames(128);
        EXPECT_DOUBLE_EQ(free.engine.lfoPhase, 2.0 / c.beatsPerCycle);
    }
    Rig bar;
    bar.settings.lfoSync = static_cast<int32_t>(LfoSync::OneBar);
    bar.settings.lfoShape = static_cast<int32_t>(LfoShape::Saw);
    bar.frames(128);
    EXPECT_FLOAT_EQ(src(bar.engine, ModSource::LFO), 0.5f);
    bar.frames(128);
    EXPECT_FLOAT_EQ(src(bar.engine, ModSource::LFO), 0.0f) << "one cycle after 2 s";
}

// ---------------------------------------------------------------- bad delta time

TEST(ModulationEngineUpdate, BadDeltaTimeStillTakesTheTimelessSteps) {
    for (float dt : {0.0f, -1.0f, kNaN, kInf}) {
        SCOPED_TRACE(dt);
        Rig r;
        r.settings.attack = 0.0f;
        r.settings.threshold = 0.0f;
        r.settings.lfoShape = static_cast<int32_t>(LfoShape::Triangle);
        r.settings.lfoRate = 5.0f;
        r.setBass(0.5f);
        r.tempo = {true, 100.0f, 0.25f};
        r.frame(dt);
        EXPECT_FLOAT_EQ(src(r.engine, ModSource::Bass), 0.5f) << "zero-time attack";
        EXPECT_DOUBLE_EQ(r.engine.beats, 1.0) << "host beat position";
        EXPECT_EQ(r.engine.lfoShape, static_cast<uint32_t>(LfoShape::Triangle));
        EXPECT_EQ(r.engine.beatDetector.warmup, 0.0);
        EXPECT_EQ(r.engine.sinceTempoBeat, 0.0) << "the whole beat still registers";

        // Without host tempo and with free LFO nothing advances.
        Rig q;
        q.settings.lfoRate = 5.0f;
        q.frame(dt);
        EXPECT_EQ(q.engine.beats, 0.0);
        EXPECT_EQ(q.engine.lfoPhase, 0.0);
        EXPECT_EQ(q.engine.sinceTempoBeat, 1e9);
    }
}

}  // namespace
}  // namespace kelvaro
