// The modulation block through plugMain: its 15 parameters behind the
// plug-in's own, the host's spectrum, tempo and sample rate reaching the
// analysis, the offsets seen in the rendered output, and the configurations
// that are refused.
//
// The healthy test plug-in draws uColor * uLevel with uLevel = "Level"
// (parameter 0, the first modulation target) and "Red" at 1, so the red
// channel of a float framebuffer is the modulated level, unclamped by the
// framebuffer.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using kvhost::Framebuffer;
using kvhost::Instance;
using kvhost::Library;

const std::string kName = "KV Test Source";
const std::string kInfo = "[Kelvaro FX] info: " + kName;
const std::string kError = "[Kelvaro FX] error: " + kName;

std::string testLib(const std::string& variant) {
    return std::string(KV_TEST_PLUGIN_DIR) + "/kv_test_" + variant + ".so";
}

constexpr FFUInt32 kOwnCount = 13;  // "Modulation" follows them
constexpr FFUInt32 kFft = kOwnCount + 14;
constexpr FFUInt32 kBins = 512;
constexpr double kFrame = 0.1;  // seconds per frame: the clock's largest step, so envelopes and smoothing settle fast

const FFGLViewportStruct kViewport = {0, 0, 4, 4};

const std::vector<std::string> kSources = {"Off", "Bass", "Mid", "Treble", "Level", "Beat", "Tempo", "LFO"};
const std::vector<std::string> kTargets = {"Level", "Scale", "Angle", "Count"};
const std::vector<std::string> kShapes = {"Sine", "Triangle", "Saw", "Square", "Random"};
const std::vector<std::string> kSyncs = {"Free", "1/4 Beat", "1/2 Beat", "1 Beat", "2 Beats", "1 Bar", "2 Bars"};

class ModBlock : public kvtest::HostTest {
protected:
    void SetUp() override {
        kvtest::HostTest::SetUp();
        out = Framebuffer::create(4, 4, GL_RGBA32F);
        ASSERT_TRUE(out.valid());
    }

    static std::unique_ptr<Library> load(const std::string& variant) { return kvtest::loadWithLog(testLib(variant)); }

    // One host frame: time first (so the clock's step is exactly kFrame after
    // the first frame, which counts as no time), then the frame itself.
    float frame(Instance& inst) {
        inst.setTime(frames * kFrame);
        ++frames;
        EXPECT_EQ(inst.process({}, out.fbo()), FF_SUCCESS);
        return out.readRGBA()[0];
    }

    // The first `loud` bins get the value, the rest 0.
    static void setSpectrum(Instance& inst, float value, FFUInt32 loud = kBins) {
        for (FFUInt32 e = 0; e < kBins; ++e) {
            ASSERT_EQ(inst.setElement(kFft, e, e < loud ? value : 0.0f), FF_SUCCESS) << "element " << e;
        }
    }

    Framebuffer out;
    int frames = 0;
};


std::vector<std::string> infoLines() {
    std::vector<std::string> lines;
    for (const std::string& line : kvhost::logLines()) {
        if (line.rfind("[Kelvaro FX] info: ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// --- the parameters ---

struct BlockParam {
    const char* name;
    FFUInt32 type;
    float min, max;  // as the host's range query shows them
    float defaultValue;
    const char* group;
    std::vector<std::string> options;
    float highest, lowest;  // what a far too large and a far too small value become
};

TEST_F(ModBlock, FifteenParametersBehindThePluginsOwn) {
    auto lib = load("healthy");
    ASSERT_TRUE(lib);
    ASSERT_EQ(lib->paramCount(), kOwnCount + 15);
    // clang-format off
    const std::vector<BlockParam> block = {
        {"Modulation",      10, 0.0f,  1.0f,  0.0f,  "Modulation", {},       1.0f,  0.0f},
        {"Mod 1 Source",    11, 0.0f,  1.0f,  1.0f,  "Modulation", kSources, 7.0f,  0.0f},
        {"Mod 1 Target",    11, 0.0f,  1.0f,  0.0f,  "Modulation", kTargets, 3.0f,  0.0f},
        {"Mod 1 Depth",     10, -1.0f, 1.0f,  0.5f,  "Modulation", {},       1.0f,  -1.0f},
        {"Mod 2 Source",    11, 0.0f,  1.0f,  7.0f,  "Modulation", kSources, 7.0f,  0.0f},
        {"Mod 2 Target",    11, 0.0f,  1.0f,  1.0f,  "Modulation", kTargets, 3.0f,  0.0f},
        {"Mod 2 Depth",     10, -1.0f, 1.0f,  0.25f, "Modulation", {},       1.0f,  -1.0f},
        {"LFO Rate",        10, 0.01f, 10.0f, 0.5f,  "Modulation", {},       10.0f, 0.01f},
        {"LFO Shape",       11, 0.0f,  1.0f,  0.0f,  "Modulation", kShapes,  4.0f,  0.0f},
        {"LFO Sync",        11, 0.0f,  1.0f,  0.0f,  "Modulation", kSyncs,   6.0f,  0.0f},
        {"Sensitivity",     10, 0.0f,  4.0f,  1.0f,  "Audio",      {},       4.0f,  0.0f},
        {"Audio Threshold", 10, 0.0f,  0.95f, 0.05f, "Audio",      {},       0.95f, 0.0f},
        {"Attack",          10, 0.0f,  0.5f,  0.01f, "Audio",      {},       0.5f,  0.0f},
        {"Release",         10, 0.0f,  2.0f,  0.25f, "Audio",      {},       2.0f,  0.0f},
        {"FFT",             12, 0.0f,  1.0f,  0.0f,  "Audio",      {},       0.0f,  0.0f},
    };
    // clang-format on
    auto inst = Instance::create(*lib, kViewport);
    ASSERT_NE(inst, nullptr);
    for (size_t k = 0; k < block.size(); ++k) {
        const BlockParam& p = block[k];
        const FFUInt32 i = kOwnCount + static_cast<FFUInt32>(k);
        SCOPED_TRACE(std::string("parameter ") + std::to_string(i) + " '" + p.name + "'");
        EXPECT_EQ(lib->paramName(i), p.name);
        EXPECT_EQ(lib->paramType(i), p.type);
        const RangeStruct range = lib->paramRange(i);
        EXPECT_EQ(range.min, p.min);
        EXPECT_EQ(range.max, p.max);
        EXPECT_EQ(lib->paramDefault(i), p.defaultValue);
        EXPECT_EQ(lib->paramGroup(i), p.group);
        EXPECT_EQ(inst->getParam(i), p.defaultValue);

        const FFUInt32 expectedElements = p.type == 12 ? kBins : p.type == 11 ? p.options.size() : 1;
        EXPECT_EQ(lib->paramElementCount(i), expectedElements);
        for (size_t e = 0; e < p.options.size(); ++e) {
            const auto element = static_cast<FFUInt32>(e);
            EXPECT_EQ(lib->paramElementName(i, element), p.options[e]);
            EXPECT_EQ(lib->paramElementValue(i, element), static_cast<float>(e));
            // The instance shows the same text for the index.
            ASSERT_EQ(inst->setParam(i, static_cast<float>(e)), FF_SUCCESS);
            EXPECT_STREQ(inst->display(i), p.options[e].c_str());
        }
        // The range behind the host's 0..1 of an option is its index range.
        EXPECT_EQ(inst->setParam(i, 1e6f), FF_SUCCESS);
        EXPECT_EQ(inst->getParam(i), p.highest);
        EXPECT_EQ(inst->setParam(i, -1e6f), FF_SUCCESS);
        EXPECT_EQ(inst->getParam(i), p.lowest);
    }
    EXPECT_TRUE(kvhost::logLines().empty());
}

// --- what the host sends into the block ---

TEST_F(ModBlock, SpectrumElementsBelongToTheInstance) {
    auto lib = load("healthy");
    ASSERT_TRUE(lib);
    auto inst = Instance::create(*lib, kViewport);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->setElement(kFft, 0, 0.25f), FF_SUCCESS);
    EXPECT_EQ(inst->setElement(kFft, kBins - 1, 0.75f), FF_SUCCESS);
    EXPECT_EQ(inst->setElement(kFft, kBins, 0.5f), FF_FAIL);
    EXPECT_EQ(inst->setElement(kFft + 1, 0, 0.5f), FF_FAIL);
    EXPECT_EQ(inst->setElement(0, 0, 0.5f), FF_FAIL);  // "Level" has no elements

    GetParameterElementStruct first{kFft, 0}, last{kFft, kBins - 1};
    const auto valueOf = [&](GetParameterElementStruct& q, FFInstanceID id) {
        return kvhost::bitsFloat(lib->call(FF_GET_PARAMETER_ELEMENT_VALUE, &q, id).UIntValue);
    };
    EXPECT_EQ(valueOf(first, inst->id()), 0.25f);
    EXPECT_EQ(valueOf(last, inst->id()), 0.75f);
    // Neither the prototype nor another instance hears it.
    EXPECT_EQ(valueOf(first, nullptr), 0.0f);
    auto other = Instance::create(*lib, kViewport);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(valueOf(last, other->id()), 0.0f);
    // Without an instance there is nothing to write to.
    SetParameterElementValueStruct set{};
    set.ParameterNumber = kFft;
    set.NewParameterValue = kvhost::mixedFloat(1.0f);
    EXPECT_EQ(lib->call(FF_SET_PARAMETER_ELEMENT_VALUE, &set).UIntValue, FF_FAIL);
}

struct AudioLine {
    const char* label;
    std::vector<FFUInt32> sampleRates;  // sent in this order, before any frame
    int silentFrames;                   // frames before the spectrum is written
    float bin;                          // the value of every bin from then on
    std::vector<std::string> lines;     // every info line of 12 frames
};

class ModBlockAudioLine : public ModBlock, public ::testing::WithParamInterface<AudioLine> {};

TEST_P(ModBlockAudioLine, WrittenOnceOnTheFirstAudibleFrame) {
    const AudioLine& c = GetParam();
    auto lib = load("healthy");
    ASSERT_TRUE(lib);
    auto inst = Instance::create(*lib, kViewport);
    ASSERT_NE(inst, nullptr);
    for (FFUInt32 rate : c.sampleRates) {
        EXPECT_EQ(inst->setSampleRate(rate), FF_SUCCESS);
    }
    for (int f = 0; f < 12; ++f) {
        if (f == c.silentFrames) setSpectrum(*inst, c.bin);
        frame(*inst);
        // Not before the spectrum arrives.
        if (f < c.silentFrames) {
            EXPECT_TRUE(infoLines().empty()) << "frame " << f;
        }
    }
    EXPECT_EQ(infoLines(), c.lines);
}

const std::string kAudio48 = kInfo + ": receiving audio spectrum from the host (512 bins at 48000 Hz)";
const std::string kAudio44 = kInfo + ": receiving audio spectrum from the host (512 bins at 44100 Hz)";

INSTANTIATE_TEST_SUITE_P(
    Cases, ModBlockAudioLine,
    ::testing::Values(
        AudioLine{"host_rate", {48000}, 0, 0.4f, {kAudio48}},
        AudioLine{"no_rate_sent", {}, 0, 0.4f, {kAudio44}},
        AudioLine{"after_silent_frames", {48000}, 5, 0.4f, {kAudio48}},
        // The float's bits of 44100 (a known host mistake) and a rate below
        // any real one are ignored; the last plausible rate stays.
        AudioLine{"implausible_rates_ignored", {48000, kvhost::floatBits(44100.0f), 4000, 400000}, 0, 0.4f,
                  {kAudio48}},
        AudioLine{"rate_at_the_limits", {384000, 8000}, 0, 0.4f,
                  {kInfo + ": receiving audio spectrum from the host (512 bins at 8000 Hz)"}},
        AudioLine{"zeros_are_no_audio", {48000}, 0, 0.0f, {}},
        AudioLine{"below_a_millionth_is_no_audio", {48000}, 0, 5e-7f, {}},
        AudioLine{"quiet_but_audible", {48000}, 0, 2e-6f, {kAudio48}}),
    [](const ::testing::TestParamInfo<AudioLine>& info) { return std::string(info.param.label); });

TEST_F(ModBlock, AudioLineIsPerInstance) {
    auto lib = load("healthy");
    ASSERT_TRUE(lib);
    auto first = Instance::create(*lib, kViewport);
    auto second = Instance::create(*lib, kViewport);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->setSampleRate(48000);
    setSpectrum(*first, 0.4f);
    setSpectrum(*second, 0.4f);
    for (int f = 0; f < 3; ++f) frame(*first);
    EXPECT_EQ(infoLines(), std::vector<std::string>{kAudio48});
    kvhost::clearLog();
    for (int f = 0; f < 3; ++f) frame(*second);
    EXPECT_EQ(infoLines(), std::vector<std::string>{kAudio44});
}

struct TempoLine {
    const char* label;
    float bpm;
    std::vector<std::string> lines;
};

class ModBlockTempoLine : public ModBlock, public ::testing::WithParamInterface<TempoLine> {};

TEST_P(ModBlockTempoLine, WrittenOnceForTheHostsTempo) {
    const TempoLine& c = GetParam();
    auto lib = load("healthy");
    ASSERT_TRUE(lib);
    auto inst = Instance::create(*lib, kViewport);
    ASSERT_NE(inst, nullptr);
    frame(*inst);
    EXPECT_TRUE(infoLines().empty()) << "the estimate's tempo is not the host's";
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(inst->setBeatInfo(c.bpm, 0.1f * f), FF_SUCCESS);
        frame(*inst);
    }
    // More than a second without beat information, then the host returns:
    // the tempo comes from the host again, but the line was already written.
    for (int f = 0; f < 12; ++f) frame(*inst);
    for (int f = 0; f < 3; ++f) {
        inst->setBeatInfo(c.bpm, 0.5f);
        frame(*inst);
    }
    EXPECT_EQ(infoLines(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModBlockTempoLine,
    ::testing::Values(TempoLine{"half_rounds_up", 127.5f, {kInfo + ": receiving host tempo (128 BPM)"}},
                      TempoLine{"below_half_rounds_down", 127.4f, {kInfo + ": receiving host tempo (127 BPM)"}},
                      TempoLine{"zero_is_no_tempo", 0.0f, {}},
                      TempoLine{"negative_is_no_tempo", -120.0f, {}}),
    [](const ::testing::TestParamInfo<TempoLine>& info) { return std::string(info.param.label); });

// --- offsets in the output ---

struct ModCase {
    const char* label;
    std::vector<std::pair<const char*, float>> params;  // set by name after instantiation
    float bin;         // spectrum bins (at 48000 Hz); negative: no spectrum sent
    FFUInt32 loudBins; // how many bins, from the lowest, carry the value; the rest are 0
    float barPhase;    // sent with 120 BPM before every frame; negative: no beat information
    int frames;
    float red;         // the modulated "Level" on the last frame
};

class ModBlockOutput : public ModBlock, public ::testing::WithParamInterface<ModCase> {};

TEST_P(ModBlockOutput, LevelMovesByDepthMasterAndSource) {
    const ModCase& c = GetParam();
    auto lib = load("healthy");
    ASSERT_TRUE(lib);
    auto inst = Instance::create(*lib, kViewport);
    ASSERT_NE(inst, nullptr);
    for (const auto& p : c.params) {
        ASSERT_EQ(inst->setParam(p.first, p.second), FF_SUCCESS) << p.first;
    }
    if (c.bin >= 0.0f) {
        inst->setSampleRate(48000);
        setSpectrum(*inst, c.bin, c.loudBins);
    }
    float red = 0.0f;
    for (int f = 0; f < c.frames; ++f) {
        if (c.barPhase >= 0.0f) inst->setBeatInfo(120.0f, c.barPhase);
        red = frame(*inst);
    }
    // The plug-in does the same single-precision steps; a few ULP leave room
    // for the shader's multiply by the red component 1.
    EXPECT_FLOAT_EQ(red, c.red);
    EXPECT_EQ(inst->deinstantiate(), FF_SUCCESS);
    for (const std::string& e : inst->stateErrors()) ADD_FAILURE() << e;
}

// Sources used: the LFO's "Square" is 1 for the first half of a cycle, and at
// the default rate of 0.5 Hz ten frames of 0.1 s stay inside it; a "Saw" synced
// to "1 Bar" reads the host's bar phase; a constant spectrum with "Attack" 0
// gives every band the bin value at once. The offset is
// (max - min) x depth x master x source, and "Level" spans 0..1.
constexpr float kLfo = 7, kBass = 1, kLevelSrc = 4, kTreble = 3, kOff = 0;
constexpr float kSquare = 3, kSaw = 2, kOneBar = 5;

const std::vector<std::pair<const char*, float>> kSlot1SquareOnly = {
    {"Mod 1 Source", kLfo}, {"LFO Shape", kSquare}, {"Mod 2 Source", kOff}};

std::vector<std::pair<const char*, float>> with(std::vector<std::pair<const char*, float>> base,
                                                std::vector<std::pair<const char*, float>> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

const std::vector<std::pair<const char*, float>> kFlatAudio = {
    {"Attack", 0.0f}, {"Audio Threshold", 0.0f}, {"Mod 2 Source", kOff}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ModBlockOutput,
    ::testing::Values(
        ModCase{"master_zero_moves_nothing",
                {{"Mod 1 Source", kLfo}, {"LFO Shape", kSquare}, {"Mod 1 Depth", -1.0f},
                 {"Mod 2 Source", kLfo}, {"Mod 2 Target", 0}, {"Mod 2 Depth", -1.0f}},
                -1, kBins, -1, 10, 1.0f},
        ModCase{"negative_depth_lowers", with(kSlot1SquareOnly, {{"Mod 1 Depth", -0.5f}, {"Modulation", 0.6f}}),
                -1, kBins, -1, 10, 1.0f + (-0.5f * 0.6f) * 1.0f},
        ModCase{"master_half", with(kSlot1SquareOnly, {{"Mod 1 Depth", -0.5f}, {"Modulation", 0.5f}}),
                -1, kBins, -1, 10, 0.75f},
        ModCase{"positive_depth_raises",
                with(kSlot1SquareOnly, {{"Level", 0.2f}, {"LFO Rate", 0.01f}, {"Modulation", 0.6f}}),
                -1, kBins, -1, 10, 0.2f + (0.5f * 0.6f) * 1.0f},
        ModCase{"clamped_at_max", with(kSlot1SquareOnly, {{"Mod 1 Depth", 0.5f}, {"Modulation", 1.0f}}),
                -1, kBins, -1, 10, 1.0f},
        ModCase{"two_slots_add_and_clamp_at_zero",
                {{"Mod 1 Source", kLfo}, {"LFO Shape", kSquare}, {"Mod 1 Depth", -1.0f},
                 {"Mod 2 Source", kLfo}, {"Mod 2 Target", 0}, {"Mod 2 Depth", -0.75f}, {"Modulation", 1.0f}},
                -1, kBins, -1, 10, 0.0f},
        ModCase{"two_slots_add",
                {{"Mod 1 Source", kLfo}, {"LFO Shape", kSquare}, {"Mod 1 Depth", -0.25f},
                 {"Mod 2 Source", kLfo}, {"Mod 2 Target", 0}, {"Mod 2 Depth", -0.5f}, {"Modulation", 1.0f}},
                -1, kBins, -1, 10, 1.0f + (-0.25f * 1.0f) * 1.0f + (-0.5f * 1.0f) * 1.0f},
        ModCase{"source_off_adds_nothing",
                {{"Mod 1 Source", kOff}, {"Mod 1 Depth", -1.0f}, {"Mod 2 Source", kOff}, {"Modulation", 1.0f}},
                -1, kBins, -1, 10, 1.0f},
        ModCase{"other_target_leaves_level",
                with(kSlot1SquareOnly, {{"Mod 1 Target", 1}, {"Mod 1 Depth", -1.0f}, {"Modulation", 1.0f}}),
                -1, kBins, -1, 10, 1.0f},
        ModCase{"synced_saw_reads_the_bar_phase",
                {{"Mod 1 Source", kLfo}, {"LFO Shape", kSaw}, {"LFO Sync", kOneBar}, {"Mod 1 Depth", -0.8f},
                 {"Mod 2 Source", kOff}, {"Modulation", 0.5f}},
                -1, kBins, 0.25f, 3, 1.0f + (-0.8f * 0.5f) * 0.25f},
        ModCase{"bass_of_a_constant_spectrum",
                with(kFlatAudio, {{"Mod 1 Source", kBass}, {"Mod 1 Depth", -1.0f}, {"Modulation", 1.0f}}),
                0.4f, kBins, -1, 1, 1.0f - 0.4f},
        ModCase{"level_with_sensitivity",
                with(kFlatAudio, {{"Mod 1 Source", kLevelSrc}, {"Sensitivity", 2.0f}, {"Mod 1 Depth", -1.0f},
                                  {"Modulation", 1.0f}}),
                0.4f, kBins, -1, 1, 1.0f - 2.0f * 0.4f},
        ModCase{"threshold_lifts_the_floor",
                with(kFlatAudio, {{"Audio Threshold", 0.05f}, {"Mod 1 Source", kBass}, {"Mod 1 Depth", -1.0f},
                                  {"Modulation", 1.0f}}),
                0.4f, kBins, -1, 1, 1.0f - (0.4f - 0.05f) / (1.0f - 0.05f)},
        ModCase{"no_spectrum_no_bass",
                with(kFlatAudio, {{"Mod 1 Source", kBass}, {"Mod 1 Depth", -1.0f}, {"Modulation", 1.0f}}),
                -1, kBins, -1, 3, 1.0f},
        // Bins 1 to 5 lie at 46.9 to 234.4 Hz, all inside the bass band (bin 0 is in no band).
        ModCase{"bass_only_spectrum",
                with(kFlatAudio, {{"Mod 1 Source", kBass}, {"Mod 1 Depth", -1.0f}, {"Modulation", 1.0f}}),
                0.4f, 6, -1, 1, 1.0f - 0.4f},
        ModCase{"treble_source_ignores_bass",
                with(kFlatAudio, {{"Mod 1 Source", kTreble}, {"Mod 1 Depth", -1.0f}, {"Modulation", 1.0f}}),
                0.4f, 6, -1, 1, 1.0f}),
    [](const ::testing::TestParamInfo<ModCase>& info) { return std::string(info.param.label); });

// The free LFO at a known phase: it starts at 0 with the instance, the first
// frame counts no time, and at 2 Hz each 0.1 s frame adds 0.2 of a cycle.
TEST_F(ModBlock, FreeSquareLfoFollowsItsRate) {
    auto lib = load("healthy");
    ASSERT_TRUE(lib);
    auto inst = Instance::create(*lib, kViewport);
    ASSERT_NE(inst, nullptr);
    for (const auto& p : with(kSlot1SquareOnly, {{"LFO Rate", 2.0f}, {"Mod 1 Depth", -0.5f}, {"Modulation", 1.0f}})) {
        ASSERT_EQ(inst->setParam(p.first, p.second), FF_SUCCESS) << p.first;
    }
    // phase:                0    0.2   0.4   0.6   0.8
    const float expected[] = {0.5f, 0.5f, 0.5f, 1.0f, 1.0f};
    for (int f = 0; f < 5; ++f) {
        EXPECT_FLOAT_EQ(frame(*inst), expected[f]) << "frame " << f;
    }
}

// --- refused configurations ---

struct Refusal {
    const char* variant;
    std::string line;  // written by every construction, the prototype's included
};

class ModBlockRefusals : public ModBlock, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ModBlockRefusals, NoParametersAndNoInstance) {
    const Refusal& r = GetParam();
    auto lib = load(r.variant);
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->initialise(), FF_SUCCESS);
    EXPECT_EQ(lib->paramCount(), 0u);
    EXPECT_EQ(kvhost::logLines(), std::vector<std::string>{r.line});

    kvhost::clearLog();
    std::vector<std::string> errors;
    auto inst = Instance::create(*lib, kViewport, &errors);
    EXPECT_EQ(inst, nullptr);
    for (const std::string& e : errors) ADD_FAILURE() << e;
    EXPECT_EQ(kvhost::logLines(),
              (std::vector<std::string>{r.line, kError + ": cannot initialise, parameter layout is invalid"}));
}

const std::string kNoTargets = kError + ": invalid modulation setup (no targets or default target out of range)";

INSTANTIATE_TEST_SUITE_P(
    Cases, ModBlockRefusals,
    ::testing::Values(
        Refusal{"bad_mod_target", kError + ": modulation target 13 is not a continuous parameter of this plugin"},
        Refusal{"option_mod_target", kError + ": modulation target 4 is not a continuous parameter of this plugin"},
        Refusal{"no_mod_targets", kNoTargets},
        Refusal{"mod_target_out_of_range", kNoTargets}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.variant); });

}  // namespace
