// kvbench: what each built plug-in costs per frame. The processor side is
// the framework's work of a frame without its draw (Google Benchmark); the
// graphics side is a whole 1920x1080 frame as a multiple of one copy pass.
// Prints a table and writes it as CSV.
#include "bench/PluginBench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace kvbench {

// Sits outside the unnamed namespace below, so it has external linkage and other translation units
// can call it. A type that is none of the three prints as a question mark instead of failing.
const char* kindName(FFUInt32 type) {
    switch (type) {
        case FF_EFFECT: return "effect";
        case FF_SOURCE: return "source";
        case FF_MIXER: return "mixer";
        default: return "?";
    }
}

}  // namespace kvbench

namespace {

using namespace kvbench;

// Returns 2 so that main can end with its result; 1 is the exit code for a list, GL set-up or CSV
// file that fails at run time.
int usage() {
    std::fprintf(stderr,
                 "usage: kvbench --list PLUGINS.txt [--csv FILE] [--quick] [--no-processor] [--no-graphics]\n"
                 "               [--benchmark_* flags of Google Benchmark]\n");
    return 2;
}

// Without a slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole path is kept.
// Only the last extension goes: lib/KelvaroFX_PixelSort.so gives KelvaroFX_PixelSort, a.b.so gives
// a.b, and a name whose only dot comes first stays whole.
std::string baseName(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Appends one entry for each line that is neither blank nor a # comment, in list order; the index
// of an entry later ties its processor and graphics results together. False means only that the
// file could not be opened: an empty list succeeds with no entries.
bool readList(const std::string& path, std::vector<PluginEntry>& entries) {
    std::ifstream list(path);
    if (!list) return false;
    for (std::string line; std::getline(list, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        PluginEntry entry;
        entry.path = line;
        entry.file = baseName(line);
        // The file name stands in as the display name, so a library that does not load still gets
        // its own row instead of vanishing from the table.
        entry.name = entry.file;
        // Identity only: code 0 creates no plug-in object.
        if (auto library = kvhost::Library::load(line)) {
            entry.name = library->name();
            entry.type = library->type();
        }
        entries.push_back(entry);
    }
    return true;
}

std::string cpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    // The first matching line is enough, since the file repeats it for each processor. rfind with
    // position 0 can match only at the start, which makes it a prefix test. Where the file cannot
    // be opened the loop body never runs and the result is "unknown".
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos) return line.substr(line.find_first_not_of(" \t", colon + 1));
        }
    }
    return "unknown";
}

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Passes are whole unless a plug-in draws something other than quads.
std::string passesText(const GraphicsResult& g) {
    if (!g.ok) return "-";
    // The cast to an integer and back drops any fraction, so equality means a whole number: 3.0
    // prints as 3, while 2.5 becomes 2.0, differs and prints as 2.5.
    return g.passes == static_cast<double>(static_cast<long long>(g.passes)) ? format("%.0f", g.passes)
                                                                            : format("%.1f", g.passes);
}

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    // Doubles each inner quote and turns a newline into a space, so that a record stays on one
    // line: the text a "b", c is written as "a ""b"", c".
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c == '\n' ? ' ' : c);
    return quoted + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    // Runs before the loop because it removes the --benchmark_* flags it knows from argv; the loop
    // answers whatever it does not recognise with the usage text.
    benchmark::Initialize(&argc, argv);
    std::string listPath, csvPath;
    Options options;
    bool processor = true, graphics = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--list" && i + 1 < argc) {
            listPath = argv[++i];
        } else if (a == "--csv" && i + 1 < argc) {
            csvPath = argv[++i];
        } else if (a == "--quick") {
            options.quick = true;
        } else if (a == "--no-processor") {
            processor = false;
        } else if (a == "--no-graphics") {
            graphics = false;
        } else {
            return usage();
        }
    }
    if (listPath.empty()) return usage();
    if (options.quick) {
        options.graphicsSeconds = 0.2;
        options.repetitions = 3;
        options.minTime = 0.02;
    }

    std::vector<PluginEntry> entries;
    if (!readList(listPath, entries)) {
        std::fprintf(stderr, "kvbench: cannot read %s\n", listPath.c_str());
        return 1;
    }
    std::string error;
    // Needed even with --no-graphics, because the GL line of the table is read from the context.
    auto context = kvhost::GLContext::create(&error);
    if (!context) {
        std::fprintf(stderr, "kvbench: %s\n", error.c_str());
        return 1;
    }
    const std::string machine = std::to_string(std::thread::hardware_concurrency()) + " processors, " + cpuModel();
    const std::string renderer = context->renderer() + ", " + context->versionString();

    // Sized up front so that the table and the CSV can read cpu[i] and gpu[i] for each entry even
    // when a side is switched off. A processor run replaces this vector, so its results must come
    // back in the order of entries.
    std::vector<ProcessorResult> cpu(entries.size());
    if (processor) cpu = runProcessorBenchmarks(entries, options);

    std::vector<GraphicsResult> gpu(entries.size());
    std::map<size_t, GraphicsResult> big;  // entry index -> 3840x2160 result
    double copy1080 = 0.0, copy2160 = 0.0;
    if (graphics) {
        auto stage = GraphicsStage::create(1920, 1080, &error);
        if (!stage) {
            std::fprintf(stderr, "kvbench: %s\n", error.c_str());
            return 1;
        }
        copy1080 = stage->measureCopyMs(options);
        for (size_t i = 0; i < entries.size(); ++i) {
            std::fprintf(stderr, "kvbench: %s at 1920x1080 ...\n", entries[i].name.c_str());
            gpu[i] = measureGraphics(entries[i], *stage, options);
        }
        stage.reset();

        // The pixel sort and the heaviest single-pass plug-in again at 4K.
        std::vector<size_t> again;
        // entries.size() stands for none found yet. With single-pass ratios 3.0, 7.5 and 5.0 the
        // index moves from 0 to 1 and stays there; on a tie the earlier entry wins because the
        // comparison is strict.
        size_t heaviest = entries.size();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].file == "KelvaroFX_PixelSort") again.push_back(i);
            if (gpu[i].ok && gpu[i].passes == 1.0 && (heaviest == entries.size() || gpu[i].ratio() > gpu[heaviest].ratio()))
                heaviest = i;
        }
        if (heaviest < entries.size()) again.push_back(heaviest);
        if (!again.empty()) {
            auto stage4k = GraphicsStage::create(3840, 2160, &error);
            // Unlike a missing 1920x1080 stage this does not end the run: big stays empty, the
            // console leaves out its 4K part and the CSV leaves those columns blank.
            if (!stage4k) {
                std::fprintf(stderr, "kvbench: 3840x2160 skipped: %s\n", error.c_str());
            } else {
                copy2160 = stage4k->measureCopyMs(options);
                for (size_t i : again) {
                    std::fprintf(stderr, "kvbench: %s at 3840x2160 ...\n", entries[i].name.c_str());
                    big[i] = measureGraphics(entries[i], *stage4k, options);
                }
            }
        }
    }

    // ---- the table ----
    std::printf("\nKelvaro FX: cost per frame\n");
    std::printf("machine   %s\n", machine.c_str());
    std::printf("GL        %s\n", renderer.c_str());
    if (graphics) std::printf("copy pass 1920x1080: %.2f ms per frame (median)\n", copy1080);
    std::printf("\n%-18s %-7s %7s %12s %10s %14s %7s\n", "plug-in", "kind", "passes", "x copy 1080p", "ms 1080p",
                "processor us", "allocs");
    bool anyDraw = false;
    std::vector<std::string> notes;
    for (size_t i = 0; i < entries.size(); ++i) {
        const GraphicsResult& g = gpu[i];
        const ProcessorResult& p = cpu[i];
        std::string us = "-";
        if (p.ok) {
            us = format("%.3f", p.medianMicroseconds) + (p.includesDraw ? "*" : "");
            anyDraw = anyDraw || p.includesDraw;
        }
        // The strings returned here by passesText and format are temporaries that live until the
        // end of the whole printf statement, so their c_str pointers stay valid during the call.
        std::printf("%-18s %-7s %7s %12s %10s %14s %7s\n", entries[i].name.c_str(), kindName(entries[i].type),
                    passesText(g).c_str(), g.ok ? format("%.2f", g.ratio()).c_str() : "-",
                    g.ok ? format("%.2f", g.medianMs).c_str() : "-", us.c_str(),
                    p.ok ? format("%.1f", p.allocationsPerFrame).c_str() : "-");
        if (processor && !p.ok) notes.push_back(entries[i].name + ": processor: " + p.error);
        if (p.ok && p.allocationsPerFrame > 0.0) notes.push_back(entries[i].name + ": allocates during frames");
        if (graphics && !g.ok) notes.push_back(entries[i].name + ": graphics: " + g.error);
        for (const auto& e : g.stateErrors) notes.push_back(entries[i].name + ": GL state: " + e);
    }
    if (anyDraw) std::printf("* sources always draw: their processor figure includes a 1x1 frame.\n");
    if (!big.empty()) {
        std::printf("\nat 3840x2160 (copy pass %.2f ms):\n", copy2160);
        for (const auto& b : big) {
            const GraphicsResult& g = b.second;
            if (!g.ok) {
                std::printf("%-18s failed: %s\n", entries[b.first].name.c_str(), g.error.c_str());
                continue;
            }
            std::printf("%-18s %7s passes %8.2f x copy %10.2f ms\n", entries[b.first].name.c_str(),
                        passesText(g).c_str(), g.ratio(), g.medianMs);
        }
    }
    for (const auto& n : notes) std::printf("note: %s\n", n.c_str());

    if (!csvPath.empty()) {
        // Opened only after the table is printed, so a path that cannot be written costs the file
        // but not the results.
        std::ofstream csv(csvPath);
        if (!csv) {
            std::fprintf(stderr, "kvbench: cannot write %s\n", csvPath.c_str());
            return 1;
        }
        csv << "plugin,library,kind,passes,ratio_1080p,ms_1080p,copy_ms_1080p,processor_us,"
               "processor_includes_1x1_draw,allocs_per_frame,ratio_2160p,ms_2160p,copy_ms_2160p,notes\n";
        for (size_t i = 0; i < entries.size(); ++i) {
            const GraphicsResult& g = gpu[i];
            const ProcessorResult& p = cpu[i];
            const auto found = big.find(i);
            const bool hasBig = found != big.end() && found->second.ok;
            // Gathers failures alone; the allocation and GL state notes go only to the console.
            std::string note = !p.ok && processor ? "processor: " + p.error : "";
            if (graphics && !g.ok) note += (note.empty() ? "" : "; ") + std::string("graphics: ") + g.error;
            // The fields must follow the header above one for one, 14 in all. Missing measurements
            // become empty fields, so that they cannot be mistaken for a cost of zero.
            csv << csvField(entries[i].name) << ',' << entries[i].file << ',' << kindName(entries[i].type) << ','
                << (g.ok ? passesText(g) : "") << ',' << (g.ok ? format("%.3f", g.ratio()) : "") << ','
                << (g.ok ? format("%.3f", g.medianMs) : "") << ',' << (g.ok ? format("%.3f", g.copyMs) : "") << ','
                << (p.ok ? format("%.4f", p.medianMicroseconds) : "") << ',' << (p.includesDraw ? "yes" : "no")
                << ',' << (p.ok ? format("%.2f", p.allocationsPerFrame) : "") << ','
                << (hasBig ? format("%.3f", found->second.ratio()) : "") << ','
                << (hasBig ? format("%.3f", found->second.medianMs) : "") << ','
                << (hasBig ? format("%.3f", found->second.copyMs) : "") << ',' << csvField(note) << '\n';
        }
        std::printf("\nwritten %s\n", csvPath.c_str());
    }
    return 0;
}
