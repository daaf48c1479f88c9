// The framework alone: a plug-in of 8 own parameters plus the 15 of the
// modulation block, driven with a live 512-bin spectrum and host beats. The
// frame's draw is skipped, so what is timed is the per-frame work of the
// framework: clock, smoothing, modulation and the plug-in's update. After a
// warm-up a frame must not allocate; a frame that does fails the benchmark.
#include "bench/AllocationCounter.h"
#include "framework/PluginBase.h"
#include "host/GLContext.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace kelvaro {
namespace {

// The values double as parameter indices. ParamCount is 8, the index right after the plug-in's own
// parameters, and create() uses it to reach the first one of the modulation block.
enum Param : uint32_t { Amount, Speed, Scale, Count, Mode, CenterX, CenterY, Angle, ParamCount };

const char* const kBody = R"GLSL(
uniform float uAmount;
void main() {
    fragColor = vec4(vec3(uAmount), 1.0);
}
)GLSL";

// Exposes single stages of the frame to the benchmarks and replaces the draw with an immediate
// success, so processFrame can be timed without drawing.
class BenchPlugin final : public PluginBase {
public:
    explicit BenchPlugin(const PluginMetadata* metadata_) : PluginBase(metadata_) {
        SetMinInputs(1);
        SetMaxInputs(1);
        std::vector<ParamDesc> descs;
        descs.push_back(FloatParam (Amount,  "Amount",   0.5f, 0.0f, 1.0f, 0.05f));
        descs.push_back(FloatParam (Speed,   "Speed",    1.0f, 0.0f, 4.0f, 0.1f));
        descs.push_back(FloatParam (Scale,   "Scale",    1.0f, 0.25f, 4.0f, 0.2f));
        descs.push_back(IntParam   (Count,   "Count",    8, 1, 64));
        descs.push_back(OptionParam(Mode,    "Mode",     {"Soft", "Hard", "Stepped"}, 0));
        descs.push_back(XPosParam  (CenterX, "Center X", 0.5f, 0.03f));
        descs.push_back(YPosParam  (CenterY, "Center Y", 0.5f, 0.03f));
        descs.push_back(makeCyclic(FloatParam(Angle, "Angle", 0.0f, 0.0f, 360.0f, 0.05f)));

        ModulationConfig config;
        // The six continuous parameters are listed as targets; the integer Count and the option
        // Mode are not.
        config.targets = {Amount, Speed, Scale, CenterX, CenterY, Angle};
        config.mod1Source = static_cast<int32_t>(ModSource::Bass);
        config.mod1Target = 0;
        config.mod1Depth = 0.5f;
        config.mod2Source = static_cast<int32_t>(ModSource::LFO);
        config.mod2Target = 5;
        config.mod2Depth = 0.25f;
        setupParameters(std::move(descs), config);
    }

    const char* fragmentBody() override { return kBody; }
    void setUniforms(ffglex::FFGLShader& shader) override { shader.Set("uAmount", paramValue(Amount)); }
    // Accumulates the way the plug-ins' update does.
    void update(float dt) override {
        // With Speed and Scale both at 1, a frame of 1/60 s adds about 0.0167. The sum is kept in
        // double because small steps added to a growing float would lose precision.
        phase += static_cast<double>(dt) * paramValue(Speed) * paramValue(Scale);
        steps += paramInt(Count);
    }
    PluginKind kind() const override { return PluginKind::Effect; }
    const char* kindPrelude() const override { return ""; }
    // The draw is what this benchmark leaves out.
    FFUInt32 renderFrame(ProcessOpenGLStruct*) override { return FF_SUCCESS; }

    // The host's element store of the spectrum, as code 37 writes it.
    void setBin(uint32_t bin, float value) { FindParamRecord(modBase + 14)->elements[bin].value = value; }
    // Pieces of a frame, to see where its time goes.
    void smoothOnly(float dt) { layout.smooth(dt); }
    // Runs the modulation step by itself. It does not advance the host's time or spectrum, so the
    // caller has to make the host calls first if the input is to move.
    void modulationOnly(float dt) { updateModulation(dt); }

    double phase = 0.0;
    int64_t steps = 0;
};

const PluginMetadata kMetadata = {"KE99", "KV Bench", PluginKind::Effect, 1, 0, "Framework benchmark.", nullptr};

// Simulated time advances by this fixed step, not by the real clock, so each run sees the same
// sequence of beats whatever the speed of the machine.
constexpr double kFrameStep = 1.0 / 60.0;
constexpr float kHostBpm = 120.0f;
// At 60 frames a second this is 5 simulated seconds, or 10 beats at 120 BPM.
constexpr int kWarmUpFrames = 300;
constexpr uint32_t kBins = 512;

// One initialised instance and the host calls of its frames.
struct Rig {
    BenchPlugin plugin{&kMetadata};
    ProcessOpenGLStruct record{};
    double time = 0.0;
    uint64_t frames = 0;

    // Needs a current GL context. Defaults go in before initialiseGL, the spectrum before the
    // first frame, and the warm-up comes last so that one-time allocations are over when counting
    // starts. Returns false if the plug-in does not initialise.
    bool create() {
        const FFGLViewportStruct viewport{0, 0, 1920, 1080};
        for (uint32_t i = 0; i < plugin.GetNumParams(); ++i) {
            // Indices without a record are skipped, as there is no default to read.
            const FFGLParamRecord* p = plugin.GetParamRecord(i);
            if (p) plugin.setParameter(i, p->defaultValue);
        }
        if (plugin.initialiseGL(&viewport) != FF_SUCCESS) return false;
        // Has to follow the loop above, which would otherwise put this parameter back to its
        // default.
        plugin.setParameter(ParamCount, 1.0f);  // "Modulation" at full amount
        plugin.setSampleRate(44100);
        // A falling curve: bin 0 gets 0.25 and bin 511 about 0.049. Bins 1 to 5 are overwritten by
        // hostCalls() on each frame.
        for (uint32_t i = 0; i < kBins; ++i) plugin.setBin(i, 0.25f / std::sqrt(1.0f + 0.05f * i));
        for (int i = 0; i < kWarmUpFrames; ++i) frame();
        return true;
    }
    // Also runs after a failed create(). The GL context must still be current here, so the rig has
    // to go before the context does.
    ~Rig() { plugin.deinitialiseGL(); }

    // Time, beat information, a kick in the bass bins on every beat.
    void hostCalls() {
        time += kFrameStep;
        plugin.setHostTime(time);
        // A bar of four beats lasts 240 / BPM seconds, here 2. At 3 s this gives 1.5 bars, and the
        // fraction passed on is the position in the bar, 0.5.
        const double bars = time * kHostBpm / 240.0;
        plugin.setBeatInfo(kHostBpm, static_cast<float>(bars - std::floor(bars)));
        // A beat at 120 BPM is 30 frames: frames 0 to 2 are loud, 3 to 29 quiet, and frame 30
        // starts the next kick.
        const float bass = frames % 30 < 3 ? 0.9f : 0.1f;
        for (uint32_t bin = 1; bin <= 5; ++bin) plugin.setBin(bin, bass);
        ++frames;
    }
    FFUInt32 frame() {
        hostCalls();
        return plugin.processFrame(&record);
    }
};

// The benchmark functions receive nothing but the State, so main hands them the instance through
// this pointer. It is set just while the benchmarks run.
Rig* rig = nullptr;
// Once set it stays set, so one allocating run is enough to make main return 1.
bool allocated = false;

// The difference is taken first, because building the message below allocates on this same thread.
// kAvgIterations divides by the iterations: 600 allocations in 300 frames are shown as 2.
void reportAllocations(benchmark::State& state, uint64_t before) {
    const uint64_t count = kvbench::allocationsOnThisThread() - before;
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
    if (count != 0) {
        allocated = true;
        const std::string message = "allocations after warm-up: " + std::to_string(count) + " in " +
                                    std::to_string(state.iterations()) + " frame(s)";
        state.SkipWithError(message.c_str());
    }
}

// The host calls are part of the timed frame. The rig is shared, so time and beat position carry
// on from the previous run instead of starting over.
void frameworkFrame(benchmark::State& state) {
    const uint64_t before = kvbench::allocationsOnThisThread();
    for (auto _ : state) benchmark::DoNotOptimize(rig->frame());
    reportAllocations(state, before);
}

// Makes no host calls, so neither time, beat nor spectrum changes between iterations.
void smoothing(benchmark::State& state) {
    const uint64_t before = kvbench::allocationsOnThisThread();
    for (auto _ : state) rig->plugin.smoothOnly(static_cast<float>(kFrameStep));
    reportAllocations(state, before);
}

// The host calls stay inside the loop to keep beat and spectrum moving, so their cost is in this
// figure too.
void modulation(benchmark::State& state) {
    const uint64_t before = kvbench::allocationsOnThisThread();
    for (auto _ : state) {
        rig->hostCalls();
        rig->plugin.modulationOnly(static_cast<float>(kFrameStep));
    }
    reportAllocations(state, before);
}

}  // namespace
}  // namespace kelvaro

// Returns 2 for unknown arguments, 1 if the setup fails or a frame allocates, and 0 otherwise.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    std::string error;
    // Declared before the rig, so that it is destroyed after it on every way out.
    auto context = kvhost::GLContext::create(&error);
    if (!context) {
        std::fprintf(stderr, "kv_framework_bench: %s\n", error.c_str());
        return 1;
    }
    {
        // This scope ends the rig while the context is still alive. The local name hides the
        // global one, which is why the pointer below is set by its qualified name.
        auto rig = std::make_unique<kelvaro::Rig>();
        if (!rig->create()) {
            std::fprintf(stderr, "kv_framework_bench: the benchmark plug-in does not initialise\n");
            return 1;
        }
        kelvaro::rig = rig.get();
        const auto configure = [](benchmark::internal::Benchmark* b) {
            b->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);
        };
        configure(benchmark::RegisterBenchmark("framework/frame (8+15 params, 512 bins)", kelvaro::frameworkFrame));
        configure(benchmark::RegisterBenchmark("framework/smoothing only", kelvaro::smoothing));
        configure(benchmark::RegisterBenchmark("framework/modulation only (with host calls)", kelvaro::modulation));
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        // Cleared before the rig it points to is destroyed at the end of the scope.
        kelvaro::rig = nullptr;
    }
    // An error set on a benchmark's state shows in the report but does not change the exit status,
    // so the flag is turned into one here.
    if (kelvaro::allocated) {
        std::fprintf(stderr, "kv_framework_bench: frames allocate after warm-up\n");
        return 1;
    }
    return 0;
}
