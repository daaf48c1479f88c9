// What kvbench measures for each plug-in library, and the two halves that
// measure it: the processor side (Google Benchmark, the draw refused or 1x1)
// and the graphics side (full frames against a copy pass).
#pragma once

#include "host/Host.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvbench {

struct PluginEntry {
    std::string path;
    std::string file;  // base name without extension, e.g. KelvaroFX_Mirror
    std::string name;  // display name, e.g. "KV Mirror"
    FFUInt32 type = FF_FAIL;
};

struct ProcessorResult {
    bool ok = false;
    std::string error;
    double medianMicroseconds = 0.0;
    double allocationsPerFrame = 0.0;
    bool includesDraw = false;  // sources always draw: a 1x1 frame is in the figure
};

struct GraphicsResult {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    double passes = 0.0;           // primitives generated in one frame / 2
    double medianMs = 0.0;         // one frame, glFinish on both sides
    double copyMs = 0.0;           // the copy pass measured just before
    int frames = 0;                // frames timed
    std::vector<std::string> stateErrors;  // what the plug-in left changed

    double ratio() const { return copyMs > 0.0 ? medianMs / copyMs : 0.0; }
};

struct Options {
    bool quick = false;          // short runs, for trying the command out
    double graphicsSeconds = 1.5;  // per measurement, at least
    int repetitions = 15;        // processor side
    double minTime = 0.1;        // processor side, seconds per repetition
};

const char* kindName(FFUInt32 type);

// Registers one benchmark per entry, runs them (with the Google Benchmark
// flags already taken from the command line) and returns one result per entry.
std::vector<ProcessorResult> runProcessorBenchmarks(const std::vector<PluginEntry>& entries,
                                                    const Options& options);

// Everything of one frame size that all plug-ins share: the host's output
// framebuffer, two test-card inputs and the copy pass that is the floor.
class GraphicsStage {
public:
    static std::unique_ptr<GraphicsStage> create(int width, int height, std::string* error);
    ~GraphicsStage();
    GraphicsStage(const GraphicsStage&) = delete;
    GraphicsStage& operator=(const GraphicsStage&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    const kvhost::Framebuffer& output() const { return output_; }
    const kvhost::Texture& input(int i) const { return inputs_[i]; }

    void bind() const;  // the output framebuffer and its viewport, as a host binds them
    // One filtered fetch of the first input per pixel, into the output.
    void copyPass() const;
    double measureCopyMs(const Options& options, int* frames = nullptr) const;

private:
    GraphicsStage() = default;
    int width_ = 0, height_ = 0;
    kvhost::Framebuffer output_;
    kvhost::Texture inputs_[2];
    GLuint program_ = 0, vao_ = 0, vbo_ = 0;
    GLint inputLocation_ = -1;
};

GraphicsResult measureGraphics(const PluginEntry& entry, const GraphicsStage& stage, const Options& options);

}  // namespace kvbench
