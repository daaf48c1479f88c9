// kvhost: loads Kelvaro FX libraries the way an FFGL host does, prints what a
// host sees and renders frames to PNG files.
#include "host/Host.h"
#include "host/Platform.h"
#include "host/Validate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using kvhost::Library;

// Returns 2, so a caller can tell a mistyped command line from a failed run, for which fail()
// gives 1. The text goes to stderr and leaves stdout to results.
int usage() {
    std::fprintf(stderr,
                 "usage:\n"
                 "  kvhost info LIB\n"
                 "  kvhost render LIB [--size WxH] [--frames N] [--time-step S] [--set \"Name=value\"]...\n"
                 "                    [--out FILE.png]\n"
                 "  kvhost render-all --list FILE --out DIR [--size WxH] [--seconds S] [--fps N]\n"
                 "  kvhost validate [--seed N] [--frames N] [--jobs N] [--verbose] [--in-process] LIB...\n"
                 "  kvhost validate-pair [--verbose] [--in-process] LIB_A LIB_B\n");
    return 2;
}

// Lets a command report and leave in one statement. Once render() has an instance to tear down, it
// stores the result in status instead of returning it.
int fail(const std::string& message) {
    std::fprintf(stderr, "kvhost: %s\n", message.c_str());
    return 1;
}

// The last %c catches leftovers: "1280x720" converts three items and passes, "1280x720p" converts
// four and "1280x" two, so both are refused. Each side must lie in 1 to 16384. width and height
// may already be overwritten when this returns false.
bool parseSize(const std::string& text, int& width, int& height) {
    char x = 0;
    char extra = 0;
    return std::sscanf(text.c_str(), "%d%c%d%c", &width, &x, &height, &extra) == 3 && (x == 'x' || x == 'X') &&
           width > 0 && height > 0 && width <= 16384 && height <= 16384;
}

// The whole text must be one number: "0.5" passes, "" and "0.5s" do not. strtod also reads "nan"
// and "inf" and turns 1e999 into infinity; isfinite refuses these, so the callers' range checks
// never meet a NaN.
bool parseNumber(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && end != text.c_str() && *end == '\0' && std::isfinite(value);
}

// "out/KVGlow.so" gives "KVGlow". Without a slash, npos + 1 wraps to 0 and the whole path is the
// name. A dot in first place is kept, so ".so" does not become an empty name.
std::string baseName(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

const char* typeName(FFUInt32 type) {
    switch (type) {
        case FF_EFFECT: return "effect";
        case FF_SOURCE: return "source";
        case FF_MIXER: return "mixer";
        default: return "unknown";
    }
}

const char* paramTypeName(FFUInt32 type) {
    switch (type) {
        case FF_TYPE_BOOLEAN: return "boolean";
        case FF_TYPE_EVENT: return "event";
        case FF_TYPE_RED: return "red";
        case FF_TYPE_GREEN: return "green";
        case FF_TYPE_BLUE: return "blue";
        case FF_TYPE_XPOS: return "x";
        case FF_TYPE_YPOS: return "y";
        case FF_TYPE_STANDARD: return "standard";
        case FF_TYPE_OPTION: return "option";
        case FF_TYPE_BUFFER: return "buffer";
        case FF_TYPE_INTEGER: return "integer";
        case FF_TYPE_FILE: return "file";
        case FF_TYPE_TEXT: return "text";
        case FF_TYPE_HUE: return "hue";
        case FF_TYPE_SATURATION: return "saturation";
        case FF_TYPE_BRIGHTNESS: return "brightness";
        case FF_TYPE_ALPHA: return "alpha";
        default: return "?";
    }
}

// The common entry of info and render: a library that comes back has an info record and API
// version 2 or later, so callers use info() without a check. error must not be null, as it is
// written through directly.
std::unique_ptr<Library> openLibrary(const std::string& path, std::string* error) {
    auto library = Library::load(path, error);
    if (!library) return nullptr;
    const PluginInfoStruct* info = library->info();
    if (!info) {
        *error = path + ": no plug-in information";
        return nullptr;
    }
    if (info->APIMajorVersion < 2) {
        *error = path + ": API version " + std::to_string(info->APIMajorVersion) + " is older than FFGL 2";
        return nullptr;
    }
    return library;
}

// ---- info ------------------------------------------------------------------

int commandInfo(const std::vector<std::string>& args) {
    if (args.size() != 1) return usage();
    std::string error;
    auto library = openLibrary(args[0], &error);
    if (!library) return fail(error);
    Library& lib = *library;
    const PluginInfoStruct* info = lib.info();
    std::printf("library      %s\n", lib.path().c_str());
    std::printf("API          %u.%u\n", info->APIMajorVersion, info->APIMinorVersion);
    std::printf("ID           \"%s\"\n", lib.id().c_str());
    std::printf("name         \"%s\" (%zu bytes)\n", lib.name().c_str(), lib.name().size());
    std::printf("type         %u (%s)\n", info->PluginType, typeName(info->PluginType));
    // What is printed above comes from the library's basic info. Extended info, capabilities and
    // parameters are asked for only once initialise has succeeded.
    if (lib.initialise() != FF_SUCCESS) return fail("initialise (34) failed");
    if (const PluginExtendedInfoStruct* ext = lib.extendedInfo()) {
        std::printf("version      %u.%u\n", ext->PluginMajorVersion, ext->PluginMinorVersion);
        std::printf("description  %s\n", ext->Description ? ext->Description : "(none)");
        std::printf("about        %s\n", ext->About ? ext->About : "(none)");
    } else {
        std::printf("extended     (none)\n");
    }
    const char* shortName = lib.shortName();
    std::printf("short name   %s\n", shortName ? shortName : "(none)");
    std::printf("caps         set time %u, min inputs %u, max inputs %u, top-left %u\n", lib.caps(FF_CAP_SET_TIME),
                lib.caps(FF_CAP_MINIMUM_INPUT_FRAMES), lib.caps(FF_CAP_MAXIMUM_INPUT_FRAMES),
                lib.caps(FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION));
    std::printf("log callback %s\n", lib.hasLogCallback() ? "yes" : "no");

    const FFUInt32 count = lib.paramCount();
    std::printf("parameters   %u\n", count == FF_FAIL ? 0u : count);
    // FF_FAIL is the largest 32-bit value; taken as a count, it would send the loop below through
    // some four billion parameters.
    if (count == FF_FAIL) return fail("parameter count (4) failed");
    std::printf("%4s  %-20s %-10s %10s %21s %5s %6s %s\n", "#", "name", "type", "default", "range", "elems",
                "usage", "group");
    for (FFUInt32 i = 0; i < count; ++i) {
        const FFUInt32 type = lib.paramType(i);
        const RangeStruct range = lib.paramRange(i);
        const FFUInt32 elements = lib.paramElementCount(i);
        const std::string group = lib.paramGroup(i);
        char rangeText[64];
        std::snprintf(rangeText, sizeof rangeText, "%g..%g", range.min, range.max);
        // The cast shows a failed element count as -1 instead of 4294967295. The quotes make
        // leading and trailing spaces in a name visible.
        std::printf("%4u  %-20s %-10s %10g %21s %5d %6u %s%s\n", i, ("\"" + lib.paramName(i) + "\"").c_str(),
                    paramTypeName(type), lib.paramDefault(i), rangeText, static_cast<int>(elements),
                    lib.paramUsage(i), group.empty() ? "-" : group.c_str(),
                    lib.paramVisibility(i) == 0 ? " (hidden)" : "");
        if (type == FF_TYPE_OPTION) {
            // elements is unsigned, so a failed count has to be excluded here or the loop would
            // run almost without end.
            for (FFUInt32 e = 0; e < elements && elements != FF_FAIL; ++e) {
                std::printf("        %3u  %-24s = %g\n", e, ("\"" + lib.paramElementName(i, e) + "\"").c_str(),
                            lib.paramElementValue(i, e));
            }
        }
    }
    lib.deinitialise();
    return 0;
}

// ---- render ----------------------------------------------------------------

struct RenderOptions {
    std::string library;
    int width = 1280, height = 720;
    int frames = 1;
    double timeStep = 1.0 / 60.0;
    // Applied in command-line order, so when a name is given twice the later value is set last.
    std::vector<std::pair<std::string, float>> sets;
    // Empty means that no picture is written; commandRender() puts in a default before it calls
    // render().
    std::string out;
};

// Strictly above n, even when n is itself a power of two: 720 gives 1024 and 1024 gives 2048. The
// textures therefore always have a margin around the picture.
int nextPowerOfTwoAbove(int n) {
    int p = 1;
    while (p <= n) p *= 2;
    return p;
}

// Takes one plug-in through a host's whole cycle, from loading to deinitialise. Failures up to
// instantiation return at once; later ones go into status, which stops further work but still lets
// the teardown run. The first failure sets the result, and later checks do not replace it.
int render(const RenderOptions& options) {
    std::string error;
    kvhost::setLogEcho(true);
    auto library = openLibrary(options.library, &error);
    if (!library) return fail(error);
    Library& lib = *library;
    // Installed ahead of initialise, so that messages logged during initialisation can be captured
    // too.
    kvhost::installLogCapture(lib);
    const FFUInt32 type = lib.type();
    if (type != FF_EFFECT && type != FF_SOURCE && type != FF_MIXER) return fail("unknown plug-in type");
    if (lib.initialise() != FF_SUCCESS) return fail("initialise (34) failed");

    // Declared after library and outside the block below. The instance, textures and framebuffer
    // are thus gone while the context still exists, and the context goes before the library is
    // unloaded.
    auto context = kvhost::GLContext::create(&error);
    if (!context) return fail(error);

    int status = 0;
    {
        auto output = kvhost::Framebuffer::create(options.width, options.height, GL_RGBA8, &error);
        if (!output.valid()) return fail(error);

        // The pictures in the lower-left corner of larger textures, as hosts
        // allocate them, with the sentinel around them.
        const int hwWidth = nextPowerOfTwoAbove(options.width);
        const int hwHeight = nextPowerOfTwoAbove(options.height);
        std::vector<kvhost::Texture> inputs;
        // An effect gets one test card, a mixer two with the indices 0 and 1, and a source none,
        // which leaves its pointer list empty.
        const int inputCount = type == FF_EFFECT ? 1 : type == FF_MIXER ? 2 : 0;
        for (int i = 0; i < inputCount; ++i)
            inputs.push_back(kvhost::Texture::testCard(options.width, options.height, i, hwWidth, hwHeight));
        std::vector<FFGLTextureStruct> records;
        for (const auto& t : inputs) {
            if (!t.valid()) return fail("cannot create the input textures");
            records.push_back(t.record());
        }
        // Filled in a pass of its own, because push_back can move the records and leave earlier
        // pointers dangling. records must not grow from here on.
        std::vector<const FFGLTextureStruct*> pointers;
        for (const auto& r : records) pointers.push_back(&r);

        // The viewport is the picture's size, not the larger hardware size of the input textures.
        const FFGLViewportStruct viewport{0, 0, static_cast<FFUInt32>(options.width),
                                          static_cast<FFUInt32>(options.height)};
        std::vector<std::string> createErrors;
        glBindFramebuffer(GL_FRAMEBUFFER, output.fbo());
        glViewport(0, 0, options.width, options.height);
        auto instance = kvhost::Instance::create(lib, viewport, &createErrors);
        // Printed before the null check, so state errors are reported even when instantiation
        // fails.
        for (const auto& e : createErrors) std::fprintf(stderr, "kvhost: GL state: %s\n", e.c_str());
        if (!instance) return fail("instantiate (18) failed");

        std::vector<std::pair<std::string, float>> sets = options.sets;
        bool opacitySet = false;
        for (const auto& s : sets) opacitySet = opacitySet || s.first == "Opacity";
        // A mixer is rendered halfway through its transition unless --set names Opacity. With a
        // value of 0 the picture would show only the start of the crossfade.
        if (type == FF_MIXER && !opacitySet) sets.insert(sets.begin(), {"Opacity", 0.5f});
        for (const auto& s : sets) {
            // Looked up first, so that a misspelt name gets a different message from a value the
            // plug-in refuses.
            if (lib.paramIndex(s.first) < 0) {
                status = fail("no parameter named \"" + s.first + "\"");
                break;
            }
            if (instance->setParam(s.first, s.second) != FF_SUCCESS) {
                status = fail("setting \"" + s.first + "\" failed");
                break;
            }
        }

        const bool sendTime = lib.caps(FF_CAP_SET_TIME) == FF_TRUE;
        for (int frame = 0; frame < options.frames && status == 0; ++frame) {
            // Time starts at 0 and is computed from the frame index, not summed, so rounding does
            // not build up. With 90 frames of 1/30 s the last one is at 89/30, about 2.97 s.
            // Plug-ins that do not report the set-time capability get no time.
            if (sendTime && instance->setTime(frame * options.timeStep) != FF_SUCCESS) {
                status = fail("set time (20) failed at frame " + std::to_string(frame));
                break;
            }
            // Cleared for every frame, so pixels the plug-in leaves untouched do not show the
            // previous frame. Only the last frame is read back.
            output.fill(0.0f, 0.0f, 0.0f, 0.0f);
            if (instance->process(pointers, output.fbo()) != FF_SUCCESS) {
                status = fail("process (17) failed at frame " + std::to_string(frame));
            }
        }

        if (status == 0 && !options.out.empty()) {
            if (!kvhost::writePng(options.out, options.width, options.height, output.readRGBA()))
                status = fail("cannot write " + options.out);
        }
        // Comes before the errors are read, so that stateErrors() also covers what happens during
        // deinstantiation.
        instance->deinstantiate();
        for (const auto& e : instance->stateErrors()) std::fprintf(stderr, "kvhost: GL state: %s\n", e.c_str());
        // Changed GL state alone fails the run, though the picture has been written by then. An
        // earlier failure keeps its own message.
        if (status == 0 && !(createErrors.empty() && instance->stateErrors().empty()))
            status = fail("the plug-in left the GL state changed");
        instance.reset();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // The call is the left operand, so the library is deinitialised after a failed render too;
    // only the message depends on status.
    if (lib.deinitialise() != FF_SUCCESS && status == 0) status = fail("deinitialise (2) failed");
    return status;
}

// An option without its value matches no branch that needs one and, as it starts with "--", is not
// taken for the library either, so it ends in usage(). A second library path ends there too.
int commandRender(const std::vector<std::string>& args) {
    RenderOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        double number = 0;
        if (a == "--size" && hasValue) {
            if (!parseSize(args[++i], options.width, options.height)) return fail("bad --size " + args[i]);
        } else if (a == "--frames" && hasValue) {
            // A whole number from 1 to 1000000: "2.5" is refused rather than cut to 2, and the
            // limit keeps the cast to int in range.
            if (!parseNumber(args[++i], number) || number < 1 || number > 1e6 || number != std::floor(number))
                return fail("bad --frames " + args[i]);
            options.frames = static_cast<int>(number);
        } else if (a == "--time-step" && hasValue) {
            if (!parseNumber(args[++i], number) || number < 0) return fail("bad --time-step " + args[i]);
            options.timeStep = number;
        } else if (a == "--set" && hasValue) {
            const std::string& s = args[++i];
            // Split at the last equals sign, so a name may contain one: "A=B=0.5" sets "A=B" to
            // 0.5. An empty name is refused.
            const size_t eq = s.find_last_of('=');
            if (eq == std::string::npos || eq == 0 || !parseNumber(s.substr(eq + 1), number))
                return fail("bad --set " + s + " (expected \"Name=value\")");
            options.sets.emplace_back(s.substr(0, eq), static_cast<float>(number));
        } else if (a == "--out" && hasValue) {
            options.out = args[++i];
        } else if (options.library.empty() && a.rfind("--", 0) != 0) {
            options.library = a;
        } else {
            return usage();
        }
    }
    if (options.library.empty()) return usage();
    // The default goes to the working directory, not next to the library: "out/KVGlow.so" writes
    // "KVGlow.png".
    if (options.out.empty()) options.out = baseName(options.library) + ".png";
    return render(options);
}

// ---- render-all ------------------------------------------------------------

int commandRenderAll(const std::vector<std::string>& args) {
    // size stays text because the children receive it as given; it is parsed here only to refuse a
    // bad value before any child starts.
    std::string listPath, outDir, size = "1280x720";
    double seconds = 3.0, fps = 30.0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--list" && hasValue) {
            listPath = args[++i];
        } else if (a == "--out" && hasValue) {
            outDir = args[++i];
        } else if (a == "--size" && hasValue) {
            size = args[++i];
        } else if (a == "--seconds" && hasValue) {
            if (!parseNumber(args[++i], seconds) || seconds < 0) return fail("bad --seconds " + args[i]);
        } else if (a == "--fps" && hasValue) {
            if (!parseNumber(args[++i], fps) || fps < 1) return fail("bad --fps " + args[i]);
        } else {
            return usage();
        }
    }
    int width = 0, height = 0;
    if (listPath.empty() || outDir.empty()) return usage();
    if (!parseSize(size, width, height)) return fail("bad --size " + size);

    std::ifstream list(listPath);
    if (!list) return fail("cannot read " + listPath);
    std::vector<std::string> libraries;
    // Trailing spaces and the carriage returns of CRLF files are stripped, then blank lines and
    // those starting with # are skipped. Leading spaces stay part of the path.
    for (std::string line; std::getline(list, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty() && line[0] != '#') libraries.push_back(line);
    }
    if (libraries.empty()) return fail(listPath + " names no library");

    std::string error;
    // One server for all the children, which inherit DISPLAY.
    if (!kvhost::ensureDisplay(&error)) return fail(error);
    // Each library is rendered by this same executable in a child process, so a plug-in that
    // crashes costs one picture and not the whole run.
    const std::string self = kvhost::platform::selfPath();
    if (self.empty()) return fail("cannot find the kvhost executable");
    std::error_code mkdirError;
    std::filesystem::create_directories(outDir, mkdirError);
    if (mkdirError) return fail("cannot create " + outDir + ": " + mkdirError.message());

    // Enough frames that every accumulator has moved, in steps a plug-in's
    // clock takes whole.
    const int frames = std::max(1, static_cast<int>(std::ceil(seconds * fps)));
    char stepText[32];
    // 17 significant digits carry a double through text unchanged, so the child computes with the
    // same step. Zero seconds gives one frame and a step of 0.
    std::snprintf(stepText, sizeof stepText, "%.17g", seconds > 0 ? seconds / frames : 0.0);

    std::vector<std::pair<std::string, std::string>> sheet;
    int failures = 0;
    for (const auto& path : libraries) {
        const std::string png = outDir + "/" + baseName(path) + ".png";
        // A picture from an earlier run must not pass for the result of a child that fails before
        // writing.
        std::remove(png.c_str());
        const int code = kvhost::platform::runProcess(
            self, {"render", path, "--size", size, "--frames", std::to_string(frames), "--time-step", stepText,
                   "--out", png});
        std::string label = baseName(path);
        if (code == 0) {
            // Safe to load here: the child just did.
            if (auto library = Library::load(path)) label = library->name();
            std::printf("ok      %s\n", label.c_str());
        } else {
            ++failures;
            std::fprintf(stderr, "kvhost: %s failed (exit %d)\n", path.c_str(), code);
            label += " (failed)";
        }
        // Failed libraries are entered as well, marked in the label, so the sheet has an entry for
        // each library in list order.
        sheet.emplace_back(png, label);
    }
    const std::string sheetPath = outDir + "/contact-sheet.png";
    if (!kvhost::writeContactSheet(sheetPath, sheet, 5, 256)) return fail("cannot write " + sheetPath);
    std::printf("%zu pictures in %s/, contact sheet %s\n", libraries.size() - failures, outDir.c_str(),
                sheetPath.c_str());
    if (failures) std::printf("%d of %zu libraries failed\n", failures, libraries.size());
    return failures ? 1 : 0;
}

}  // namespace

// The result of the command is the exit status, which commandRenderAll() relies on when it runs
// this program as a child: 0 counts as rendered, anything else as failed.
int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    // With argc at least 2 the range is valid, and empty when only the command was given.
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "info") return commandInfo(args);
    if (command == "render") return commandRender(args);
    if (command == "render-all") return commandRenderAll(args);
    if (command == "validate") return kvhost::commandValidate(args);
    if (command == "validate-pair") return kvhost::commandValidatePair(args);
    return usage();
}
