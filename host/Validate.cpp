// The validate commands: options, one child process per library, the totals.
#include "host/Validate.h"

#include "host/Platform.h"
#include "host/ValidateSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <mutex>
#include <sstream>
#include <thread>

namespace kvhost {

namespace {

using validation::Options;
using validation::Report;

// Runs plug-in checks, by default in child processes, and turns the outcome into printed totals
// and an exit status. Arguments become a Command; the parent then starts its own executable again
// with the same verb, --child and the name of a temporary progress file. The child enters through
// the same command function, sees that name and runs the checks itself. The parent reads the file
// after the child has ended and adds its counts, so the results up to a crash are kept. The status
// is 0 when no check failed, 1 when some did or children cannot be started, and 2 for bad usage.
struct Command {
    Options options;
    bool inProcess = false;
    int jobs = 1;  // children at once
    std::string progressFile;  // set in the child a parent started
    std::vector<std::string> libraries;
};

int usageError(const char* text) {
    std::fprintf(stderr, "kvhost: %s\n", text);
    std::fprintf(stderr,
                 "usage:\n"
                 "  kvhost validate [--seed N] [--frames N] [--jobs N] [--verbose] [--in-process] LIB...\n"
                 "  kvhost validate-pair [--verbose] [--in-process] LIB_A LIB_B\n");
    return 2;
}

// Accepts a text that is a decimal number in lo..hi from start to end: "12x" stops at the x and
// fails, and an empty text fails because nothing was read. strtoll clamps a number too large for
// its type, and the clamped value still lies outside the ranges used here. value is written even
// when the result is false.
bool parseCount(const std::string& text, long long lo, long long hi, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return end && end != text.c_str() && *end == '\0' && value >= lo && value <= hi;
}

// False after printing the reason.
bool parse(const std::vector<std::string>& args, Command& command, int& status) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        long long number = 0;
        if (a == "--seed" && hasValue) {
            // usageError returns 2, which goes into status; the comma operator then makes the
            // function return false. The upper bound is the largest 32-bit value, so the cast
            // below loses nothing.
            if (!parseCount(args[++i], 0, 0xFFFFFFFFll, number)) return (status = usageError("bad --seed")), false;
            command.options.seed = static_cast<std::uint32_t>(number);
        } else if (a == "--frames" && hasValue) {
            if (!parseCount(args[++i], 1, 1000000, number)) return (status = usageError("bad --frames")), false;
            command.options.stormFrames = static_cast<int>(number);
        } else if (a == "--jobs" && hasValue) {
            if (!parseCount(args[++i], 1, 256, number)) return (status = usageError("bad --jobs")), false;
            command.jobs = static_cast<int>(number);
        } else if (a == "--verbose") {
            command.options.verbose = true;
        } else if (a == "--in-process") {
            command.inProcess = true;
        } else if (a == "--child" && hasValue) {
            command.progressFile = args[++i];
        } else if (a.rfind("--", 0) == 0) {
            return (status = usageError(("unknown option " + a).c_str())), false;
        } else {
            command.libraries.push_back(a);
        }
    }
    return true;
}

// Gives the name used in output: plugins/blur.so becomes blur. Without a slash find_last_of
// returns npos, and npos + 1 wraps to 0, so the whole text is kept. A leading dot starts no
// extension: .hidden stays as it is.
std::string label(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Children may run at the same time, so their files need different names; random bits and a clock
// reading are combined for that. The file itself is created by the child.
std::string progressPath() {
    std::random_device device;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::ostringstream name;
    name << "kvhost-validate-" << std::hex << device() << "-" << now;
    return (std::filesystem::temp_directory_path() / name.str()).string();
}

struct Totals {
    int passed = 0, failed = 0;
};

// Runs one child and adds its counts. A child that did not finish (a crash,
// a sanitizer report) counts as one more failed check, named after the
// phase it was in.
void runChild(const std::string& self, const std::vector<std::string>& childArgs, const std::string& name,
              Totals& totals) {
    const std::string progress = progressPath();
    std::vector<std::string> args = childArgs;
    // The verb stays in front: {validate, --seed, 7, LIB} becomes {validate, --child, FILE,
    // --seed, 7, LIB}. childArgs must therefore hold at least the verb.
    args.insert(args.begin() + 1, {"--child", progress});
    const int code = platform::runProcess(self, args);
    std::ifstream in(progress);
    std::string line, phase = "start";
    int passed = 0, failed = 0;
    bool done = false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        // The numbers are running totals, not increments: a line overwrites what the one before it
        // gave. A phase line has the phase name after them, spaces included. Without a file the
        // counts stay 0 and the phase stays "start".
        fields >> kind >> passed >> failed;
        if (kind == "done") {
            done = true;
        } else if (kind == "phase") {
            std::getline(fields >> std::ws, phase);
        }
    }
    in.close();
    std::error_code ignored;
    std::filesystem::remove(progress, ignored);
    totals.passed += passed;
    totals.failed += failed;
    // Both tests are needed: status 1 just means that checks failed, and a child can write done
    // and still die while shutting down. A code above 128 is read as 128 plus a signal number, so
    // 139 is shown as signal 11.
    if (!done || (code != 0 && code != 1)) {
        const std::string how = code > 128 ? "was killed by signal " + std::to_string(code - 128)
                                           : "ended with exit code " + std::to_string(code);
        std::printf("%s: %s: the validator process %s before it finished\n", name.c_str(), phase.c_str(), how.c_str());
        std::fflush(stdout);
        ++totals.failed;
    }
}

int closing(const Totals& totals) {
    std::printf("%d passed, %d failed\n", totals.passed, totals.failed);
    return totals.failed ? 1 : 0;
}

template <typename Checks>
int runHere(const Command& command, const std::string& name, Checks checks) {
    std::FILE* progress = nullptr;
    if (!command.progressFile.empty()) progress = std::fopen(command.progressFile.c_str(), "w");
    Report report(name, command.options.verbose, progress);
    checks(report);
    // The report was given this stream, so it has to finish before fclose. If the file could not
    // be opened the checks still run, but the parent finds no done line and adds a failure.
    report.finish();
    if (progress) std::fclose(progress);
    if (!command.progressFile.empty()) return report.failed() ? 1 : 0;
    return closing({report.passed(), report.failed()});
}

std::vector<std::string> childOptions(const std::string& verb, const Command& command) {
    std::vector<std::string> args = {verb, "--seed", std::to_string(command.options.seed), "--frames",
                                     std::to_string(command.options.stormFrames)};
    if (command.options.verbose) args.push_back("--verbose");
    return args;
}

bool prepareChildren(std::string& self) {
    std::string error;
    // One display for every child, which inherits DISPLAY.
    if (!ensureDisplay(&error)) {
        std::fprintf(stderr, "kvhost: %s\n", error.c_str());
        return false;
    }
    self = platform::selfPath();
    if (self.empty()) {
        std::fprintf(stderr, "kvhost: cannot find the kvhost executable\n");
        return false;
    }
    return true;
}

}  // namespace

int commandValidate(const std::vector<std::string>& args) {
    Command command;
    int status = 0;
    if (!parse(args, command, status)) return status;
    if (command.libraries.empty()) return usageError("validate needs at least one library");
    // A child comes this way because its progress file is set, which keeps it from starting
    // children of its own.
    if (!command.progressFile.empty() || (command.inProcess && command.libraries.size() == 1)) {
        if (command.libraries.size() != 1) return usageError("a child validates one library");
        const std::string path = command.libraries[0];
        return runHere(command, label(path),
                       [&](Report& report) { validation::validateLibrary(path, command.options, report); });
    }
    Totals totals;
    if (command.inProcess) {
        for (const std::string& path : command.libraries) {
            Report report(label(path), command.options.verbose, nullptr);
            validation::validateLibrary(path, command.options, report);
            totals.passed += report.passed();
            totals.failed += report.failed();
        }
        return closing(totals);
    }
    std::string self;
    if (!prepareChildren(self)) return 1;
    // Children print whole lines, so running several at once only mixes the
    // order of the libraries' lines.
    std::mutex mutex;
    std::size_t next = 0;
    auto worker = [&] {
        while (true) {
            std::string path;
            {
                // The lock covers the choice of the next path and is released before the child
                // runs; held longer, it would make the children run one after another. next grows
                // by one under the lock, so the equality test cannot be stepped over.
                std::lock_guard<std::mutex> lock(mutex);
                if (next == command.libraries.size()) return;
                path = command.libraries[next++];
            }
            std::vector<std::string> childArgs = childOptions("validate", command);
            childArgs.push_back(path);
            Totals mine;
            runChild(self, childArgs, label(path), mine);
            std::lock_guard<std::mutex> lock(mutex);
            totals.passed += mine.passed;
            totals.failed += mine.failed;
        }
    };
    std::vector<std::thread> workers;
    // Three libraries with --jobs 8 start three threads; more would find nothing to take.
    const std::size_t count = std::min(command.libraries.size(), static_cast<std::size_t>(command.jobs));
    for (std::size_t i = 0; i < count; ++i) workers.emplace_back(worker);
    for (std::thread& t : workers) t.join();
    return closing(totals);
}

int commandValidatePair(const std::vector<std::string>& args) {
    Command command;
    int status = 0;
    if (!parse(args, command, status)) return status;
    if (command.libraries.size() != 2) return usageError("validate-pair needs two libraries");
    const std::string name = label(command.libraries[0]) + " + " + label(command.libraries[1]);
    if (!command.progressFile.empty() || command.inProcess) {
        return runHere(command, name, [&](Report& report) {
            validation::validatePair(command.libraries[0], command.libraries[1], command.options, report);
        });
    }
    std::string self;
    if (!prepareChildren(self)) return 1;
    Totals totals;
    std::vector<std::string> childArgs = childOptions("validate-pair", command);
    childArgs.insert(childArgs.end(), command.libraries.begin(), command.libraries.end());
    runChild(self, childArgs, name, totals);
    return closing(totals);
}

}  // namespace kvhost
