// The processor side of a frame: everything processFrame does before it
// draws (clock, smoothing, modulation with a live spectrum and host beats,
// the plug-in's update), timed through plugMain as a host calls it.
#include "bench/AllocationCounter.h"
#include "bench/PluginBench.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>

#include <unistd.h>

namespace kvbench {

namespace {

using kvhost::Framebuffer;
using kvhost::Instance;
using kvhost::Library;
using kvhost::Texture;

constexpr double kFrameStep = 1.0 / 60.0;
constexpr float kHostBpm = 120.0f;
// Enough frames for the beat detector's warm-up, a few tempo intervals and
// the one-time log lines, so that the timed frames are the steady state.
constexpr int kWarmUpFrames = 300;
// Bins 1..5 are the bass band at 44100 Hz with 512 bins.
constexpr FFUInt32 kBassBins[] = {1, 2, 3, 4, 5};
constexpr int kSpectrumBins = 512;

// One instance held the way a host holds it, with frames that the kind base
// refuses before any GL call: an effect gets no input and a mixer one. A
// source always draws, so it gets a 1x1 viewport.
class ProcessorRig {
public:
    static std::unique_ptr<ProcessorRig> create(const PluginEntry& entry, std::string* error);
    // The host's calls of one frame: time, beat information, the bass bins
    // of the spectrum (the rest stays as set), then the frame itself.
    void frame() {
        time_ += kFrameStep;
        instance_->setTime(time_);
        const double bars = time_ * kHostBpm / 240.0;
        instance_->setBeatInfo(kHostBpm, static_cast<float>(bars - std::floor(bars)));
        // A kick on every beat (30 frames at 120 BPM), three frames long.
        const float bass = frames_ % 30 < 3 ? 0.9f : 0.1f;
        for (FFUInt32 bin : kBassBins) instance_->setElement(fft_, bin, bass);
        ++frames_;
        lastResult_ = instance_->call(FF_PROCESS_OPENGL, kvhost::mixedPointer(&record_)).UIntValue;
    }

    // What the host has bound around the frames; sources draw into it.
    void bind() {
        glBindFramebuffer(GL_FRAMEBUFFER, target_.valid() ? target_.fbo() : 0);
        glViewport(0, 0, 1, 1);
    }

    bool frameAsExpected() const { return lastResult_ == expected_; }
    bool draws() const { return expected_ == FF_SUCCESS; }
    std::string describeResult() const {
        return std::string("frame answered ") + (lastResult_ == FF_SUCCESS ? "success" : "failure") +
               ", expected " + (expected_ == FF_SUCCESS ? "success" : "a refusal");
    }

private:
    ProcessorRig() = default;

    std::unique_ptr<Library> library_;  // declared first: it outlives the instance
    std::unique_ptr<Instance> instance_;
    Framebuffer target_;
    Texture input_;
    FFGLTextureStruct inputRecord_{};
    FFGLTextureStruct* inputs_[1] = {nullptr};
    ProcessOpenGLStruct record_{};
    FFUInt32 fft_ = 0;
    FFUInt32 expected_ = FF_FAIL;
    FFUInt32 lastResult_ = FF_FAIL;
    double time_ = 0.0;
    uint64_t frames_ = 0;
};

std::unique_ptr<ProcessorRig> ProcessorRig::create(const PluginEntry& entry, std::string* error) {
    std::unique_ptr<ProcessorRig> rig(new ProcessorRig());
    rig->library_ = Library::load(entry.path, error);
    if (!rig->library_) return nullptr;
    Library& lib = *rig->library_;
    if (lib.initialise() != FF_SUCCESS) {
        *error = "initialise (34) failed";
        return nullptr;
    }
    // The one-time info lines show that refused frames still reach the
    // modulation block.
    kvhost::installLogCapture(lib);
    kvhost::clearLog();
    const bool source = entry.type == FF_SOURCE;
    if (source) {
        rig->target_ = Framebuffer::create(1, 1, GL_RGBA8, error);
        if (!rig->target_.valid()) return nullptr;
    }
    rig->bind();
    rig->instance_ = Instance::create(lib, FFGLViewportStruct{0, 0, 1, 1});
    if (!rig->instance_) {
        *error = "instantiate (18) failed";
        return nullptr;
    }
    Instance& instance = *rig->instance_;

    const int fft = lib.paramIndex("FFT");
    if (fft < 0) {
        *error = "no \"FFT\" parameter";
        return nullptr;
    }
    rig->fft_ = static_cast<FFUInt32>(fft);
    // Modulation at full amount so that both default slots do their work.
    if (instance.setParam("Modulation", 1.0f) != FF_SUCCESS) {
        *error = "cannot set \"Modulation\"";
        return nullptr;
    }
    if (entry.type == FF_MIXER) instance.setParam("Opacity", 0.5f);
    instance.setSampleRate(44100);
    // A falling spectrum that keeps every band above the audio threshold.
    for (int i = 0; i < kSpectrumBins; ++i)
        instance.setElement(rig->fft_, static_cast<FFUInt32>(i), 0.25f / std::sqrt(1.0f + 0.05f * i));

    rig->record_.HostFBO = source ? rig->target_.fbo() : 0;
    if (entry.type == FF_MIXER) {
        // One input where a mixer needs two.
        rig->input_ = Texture::create(kvhost::TextureSpec{1, 1}, std::vector<float>{}, error);
        if (!rig->input_.valid()) return nullptr;
        rig->inputRecord_ = rig->input_.record();
        rig->inputs_[0] = &rig->inputRecord_;
        rig->record_.numInputTextures = 1;
        rig->record_.inputTextures = rig->inputs_;
    }
    rig->expected_ = source ? FF_SUCCESS : FF_FAIL;

    for (int i = 0; i < kWarmUpFrames; ++i) {
        rig->frame();
        if (!rig->frameAsExpected()) {
            *error = rig->describeResult();
            return nullptr;
        }
    }
    glFinish();
    for (const char* line : {": receiving audio spectrum", ": receiving host tempo"}) {
        bool found = false;
        for (const std::string& logged : kvhost::logLines())
            found = found || logged.find(entry.name + line) != std::string::npos;
        if (!found) {
            *error = std::string("no \"") + (line + 2) + "\" line: the frames did not reach the modulation block";
            return nullptr;
        }
    }
    return rig;
}

// Keeps the median of each benchmark (and any error) while the console
// reporter prints as usual.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    struct Figure {
        bool seen = false;
        std::string error;
        double microseconds = 0.0;
        double allocations = 0.0;
    };
    std::map<std::string, Figure> figures;

    // Colour only on a terminal, as the library's own reporter does.
    CollectingReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            Figure& f = figures[run.run_name.function_name];
            if (run.error_occurred) {
                f.error = run.error_message;
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                f.seen = true;
                f.microseconds = run.GetAdjustedRealTime();
                const auto counter = run.counters.find("allocs/frame");
                if (counter != run.counters.end()) f.allocations = counter->second.value;
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }
};

}  // namespace

std::vector<ProcessorResult> runProcessorBenchmarks(const std::vector<PluginEntry>& entries,
                                                    const Options& options) {
    std::vector<ProcessorResult> results(entries.size());
    std::vector<std::unique_ptr<ProcessorRig>> rigs(entries.size());
    std::vector<std::string> names(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string error;
        rigs[i] = ProcessorRig::create(entries[i], &error);
        if (!rigs[i]) {
            results[i].error = error;
            continue;
        }
        results[i].includesDraw = rigs[i]->draws();
        names[i] = "processor/" + entries[i].file;
        ProcessorRig* rig = rigs[i].get();
        benchmark::RegisterBenchmark(names[i].c_str(),
                                     [rig](benchmark::State& state) {
                                         rig->bind();
                                         const uint64_t before = allocationsOnThisThread();
                                         for (auto _ : state) rig->frame();
                                         const uint64_t allocations = allocationsOnThisThread() - before;
                                         if (!rig->frameAsExpected()) state.SkipWithError(rig->describeResult().c_str());
                                         state.counters["allocs/frame"] = benchmark::Counter(
                                             static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
                                     })
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(options.minTime)
            ->Repetitions(options.repetitions)
            ->ReportAggregatesOnly(true);
    }

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::ClearRegisteredBenchmarks();

    for (size_t i = 0; i < entries.size(); ++i) {
        if (!rigs[i]) continue;
        const auto found = reporter.figures.find(names[i]);
        if (found == reporter.figures.end()) {
            results[i].error = "not run (filtered out?)";
        } else if (!found->second.error.empty()) {
            results[i].error = found->second.error;
        } else if (found->second.seen) {
            results[i].ok = true;
            results[i].medianMicroseconds = found->second.microseconds;
            results[i].allocationsPerFrame = found->second.allocations;
        } else {
            results[i].error = "no median reported";
        }
    }
    // Instances go while the context is still current.
    rigs.clear();
    glFinish();
    return results;
}

}  // namespace kvbench
