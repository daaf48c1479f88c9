// The plug-in base's life cycle as a host sees it, through the test-only
// libraries (one per fault) loaded with dlopen and driven through plugMain.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using kvhost::Framebuffer;
using kvhost::Instance;
using kvhost::Library;

// Used for the name check and for the log prefix E below, which is built from it at start-up and
// so has to stay later in this file.
const std::string kName = "KV Test Source";

class LifeCycle : public kvtest::HostTest {
protected:
    // The variant completes the library's file name, so "healthy" loads kv_test_healthy. The
    // result can be null, which is why the tests assert it before going on.
    static std::unique_ptr<Library> load(const char* variant) {
        return kvtest::loadWithLog(kvtest::testPluginPath(std::string("kv_test_") + variant));
    }
};

const FFGLViewportStruct kViewport = {0, 0, 64, 48};

TEST_F(LifeCycle, IdentityAndGlobalCodes) {
    auto lib = load("healthy");
    ASSERT_TRUE(lib);
    const PluginInfoStruct* info = lib->info();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
    // The identifier fills its four bytes without a terminator, so the length has to be given.
    EXPECT_EQ(std::string(info->PluginUniqueID, 4), "KT01");
    EXPECT_EQ(lib->name(), kName);
    EXPECT_EQ(info->PluginType, FF_SOURCE);

    // The FFGL 1.x initialise is refused so that old hosts skip the library.
    EXPECT_EQ(lib->call(FF_INITIALISE, 0u).UIntValue, FF_FAIL);
    EXPECT_EQ(lib->initialise(), FF_SUCCESS);

    const PluginExtendedInfoStruct* ext = lib->extendedInfo();
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->PluginMajorVersion, 1u);
    EXPECT_EQ(ext->PluginMinorVersion, 0u);
    EXPECT_STREQ(ext->Description, "A test-only source that draws one colour.");
    EXPECT_NE(ext->About, nullptr);

    struct Cap {
        FFUInt32 cap, expected;
    };
    // The last entry, 99, stands for a capability code the plug-in does not know: the answer is 0,
    // the same as for an unsupported one.
    for (Cap c : {Cap{FF_CAP_SET_TIME, 1}, Cap{FF_CAP_MINIMUM_INPUT_FRAMES, 0}, Cap{FF_CAP_MAXIMUM_INPUT_FRAMES, 0},
                  Cap{FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, 0}, Cap{FF_CAP_PROCESSOPENGL, 0}, Cap{99, 0}}) {
        EXPECT_EQ(lib->caps(c.cap), c.expected) << "capability " << c.cap;
    }
    EXPECT_EQ(lib->shortName(), nullptr);  // sources and effects have none
    EXPECT_EQ(lib->deinitialise(), FF_SUCCESS);
    EXPECT_EQ(lib->initialise(), FF_SUCCESS);  // a host may initialise again
    // Nothing above may log, and that includes the refused FFGL 1.x initialise.
    EXPECT_TRUE(kvhost::logLines().empty());
}

TEST_F(LifeCycle, InstanceRunsFramesAndLeavesTheHostStateAlone) {
    auto lib = load("healthy");
    ASSERT_TRUE(lib);
    std::vector<std::string> errors;
    auto inst = Instance::create(*lib, kViewport, &errors);
    ASSERT_NE(inst, nullptr);
    // The streamed part runs only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();

    Framebuffer out = Framebuffer::create(64, 48, GL_RGBA32F);
    // The fill differs from the expected colour in all four channels, so a pixel that the draw
    // missed fails whichever channel is looked at.
    out.fill(0.0f, 1.0f, 0.0f, 0.0f);
    for (int frame = 0; frame < 100; ++frame) {
        inst->setTime(frame / 60.0);
        ASSERT_EQ(inst->process({}, out.fbo()), FF_SUCCESS) << "frame " << frame;
    }
    // Default colour (1, 0.5, 0.25) at level 1 everywhere.
    const std::vector<float> px = out.readRGBA();
    for (size_t i = 0; i < px.size(); i += 4) {
        ASSERT_NEAR(px[i + 0], 1.0f, 1e-6f);
        ASSERT_NEAR(px[i + 1], 0.5f, 1e-6f);
        ASSERT_NEAR(px[i + 2], 0.25f, 1e-6f);
        ASSERT_NEAR(px[i + 3], 1.0f, 1e-6f);
    }
    // Deinstantiating by hand lets its result be checked, and puts it before the state errors are
    // read.
    EXPECT_EQ(inst->deinstantiate(), FF_SUCCESS);
    for (const std::string& e : inst->stateErrors()) ADD_FAILURE() << e;
    EXPECT_TRUE(kvhost::logLines().empty());
}

TEST_F(LifeCycle, PrototypeAndInstanceAnswers) {
    auto lib = load("healthy");
    ASSERT_TRUE(lib);
    const FFUInt32 count = lib->paramCount();
    // The plug-in's own parameters come first and the framework's last, so index 0 is "Level" and
    // count - 1 is the "FFT" buffer.
    ASSERT_EQ(count, 13u + 15u);
    auto inst = Instance::create(*lib, kViewport);
    ASSERT_NE(inst, nullptr);

    // Values and display texts need an instance.
    EXPECT_EQ(lib->call(FF_SET_PARAMETER, nullptr, nullptr).UIntValue, FF_FAIL);
    EXPECT_EQ(lib->call(FF_GET_PARAMETER, 0u, nullptr).UIntValue, FF_FAIL);
    // This call answers with a pointer, so failure arrives as the FF_FAIL number in pointer form.
    // It is not null and must not be read as text.
    FFMixed noInstance = lib->call(FF_GET_PARAMETER_DISPLAY, 0u, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(noInstance.PointerValue), uintptr_t{FF_FAIL});

    // A new instance starts at every default without any host call.
    for (FFUInt32 i = 0; i < count; ++i) {
        EXPECT_EQ(inst->getParam(i), lib->paramDefault(i)) << lib->paramName(i);
    }
    // Targets answer at once; the smoothed value follows frame by frame.
    EXPECT_EQ(inst->setParam("Level", 0.25f), FF_SUCCESS);
    EXPECT_EQ(inst->getParam(0), 0.25f);
    EXPECT_STREQ(inst->display(0), "0.25");

    // The last framework parameter is the "FFT" buffer: an empty text, not null.
    const char* fft = inst->display(count - 1);
    ASSERT_NE(fft, nullptr);
    EXPECT_STREQ(fft, "");
    // One past the end is refused in three ways: a null text, a failed set, and a value of 0 that
    // looks just like a real one.
    EXPECT_EQ(inst->display(count), nullptr);
    EXPECT_EQ(inst->setParam(count, 1.0f), FF_FAIL);
    EXPECT_EQ(inst->getParam(count), 0.0f);
    for (FFUInt32 i = 0; i < count; ++i) {
        const char* text = inst->display(i);
        ASSERT_NE(text, nullptr);
        // Fifteen characters and the terminator fill a 16-byte display buffer.
        EXPECT_LE(std::strlen(text), 15u);
    }
    inst.reset();
}

TEST_F(LifeCycle, SmoothedValueGlidesWhileTargetJumps) {
    auto lib = load("healthy");
    ASSERT_TRUE(lib);
    auto inst = Instance::create(*lib, kViewport);
    ASSERT_NE(inst, nullptr);
    Framebuffer out = Framebuffer::create(4, 4, GL_RGBA32F);
    inst->setTime(0.0);
    // This frame sets the starting time at the default level, so the next one spans exactly 0.01
    // s. Over a smoothing of 0.05 s that is the exponent 0.2 used below.
    ASSERT_EQ(inst->process({}, out.fbo()), FF_SUCCESS);
    inst->setParam("Level", 0.0f);  // smoothing 0.05 s
    inst->setTime(0.01);
    ASSERT_EQ(inst->process({}, out.fbo()), FF_SUCCESS);
    // One 0.01 s frame moves 1 - e^-0.2 of the way: red = 1 - 0.18127.
    EXPECT_NEAR(out.readRGBA()[0], 1.0f - 0.18127f, 1e-4f);
    // The parameter reports the target, already 0, while the drawn red is still at about 0.82.
    EXPECT_EQ(inst->getParam(0), 0.0f);
}

struct Refusal {
    const char* variant;
    // A line ending in '*' is compared as a prefix only, for text that the driver words itself.
    // Lines must not be empty, since the test looks at their last character.
    std::vector<std::string> lines;  // what instantiation writes, in order
};

// LifeCycle already brings the gtest base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class LifeCycleRefusals : public LifeCycle, public ::testing::WithParamInterface<Refusal> {};

TEST_P(LifeCycleRefusals, InstantiationFailsWithItsLogLine) {
    const Refusal& r = GetParam();
    auto lib = load(r.variant);
    ASSERT_TRUE(lib);
    // Initialising succeeds even for the broken variants; the refusal comes when an instance is
    // made.
    ASSERT_EQ(lib->initialise(), FF_SUCCESS);  // the prototype logs its own construction
    kvhost::clearLog();

    std::vector<std::string> errors;
    auto inst = Instance::create(*lib, kViewport, &errors);
    EXPECT_EQ(inst, nullptr);
    // A refused instance must still leave the host's state as it was, so an entry here is a
    // failure of its own.
    for (const std::string& e : errors) ADD_FAILURE() << e;
    const std::vector<std::string> lines = kvhost::logLines();
    // The loop below uses one index for both lists, so a different length has to end the test
    // here.
    ASSERT_EQ(lines.size(), r.lines.size()) << (lines.empty() ? "" : lines.front());
    for (size_t i = 0; i < lines.size(); ++i) {
        // For "shader compile log: *" the first 20 characters are compared. rfind with position 0
        // can match only at the start, so it acts as a starts-with test.
        if (r.lines[i].back() == '*') {
            EXPECT_EQ(lines[i].rfind(r.lines[i].substr(0, r.lines[i].size() - 1), 0), 0u) << lines[i];
        } else {
            EXPECT_EQ(lines[i], r.lines[i]);
        }
    }
}

const std::string E = "[Kelvaro FX] error: " + kName;

// The variant doubles as the test's name, so it has to be unique and made of letters, digits and
// underscores. A compile failure is the one case with two different sources of text: the driver's
// log first, then the plug-in's summary.
INSTANTIATE_TEST_SUITE_P(
    Cases, LifeCycleRefusals,
    ::testing::Values(
        Refusal{"bad_layout",
                {E + ": invalid parameter layout: parameter 13 ('Level'): duplicate name",
                 E + ": cannot initialise, parameter layout is invalid"}},
        Refusal{"wrong_kind", {E + ": metadata kind does not match the plugin base class"}},
        // The layout is checked before the kind.
        Refusal{"bad_layout_and_kind",
                {E + ": invalid parameter layout: parameter 13 ('Level'): duplicate name",
                 E + ": cannot initialise, parameter layout is invalid"}},
        Refusal{"cannot_init", {E + ": test refuses to initialise"}},
        Refusal{"empty_reason", {E + ": "}},
        Refusal{"bad_shader", {"shader compile log: *",
                               E + ": failed to compile shader 'main' (details above in the host log)"}},
        Refusal{"bad_resources", {E + ": plugin-specific GL initialisation failed"}}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.variant); });

TEST_F(LifeCycle, RefusedLayoutShowsNoParameters) {
    auto lib = load("bad_layout");
    ASSERT_TRUE(lib);
    // Asking for the count builds the prototype, and its construction writes the one line expected
    // below. The second line of the refusal table belongs to instantiation and must not appear.
    EXPECT_EQ(lib->paramCount(), 0u);
    const std::vector<std::string> lines = kvhost::logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], E + ": invalid parameter layout: parameter 13 ('Level'): duplicate name");
}

TEST_F(LifeCycle, CompileErrorIsReportedAtItsBodyLine) {
    auto lib = load("bad_shader");
    ASSERT_TRUE(lib);
    auto inst = Instance::create(*lib, kViewport);
    EXPECT_EQ(inst, nullptr);
    // The log is not cleared before this, so the compile log must be the very first line since
    // loading.
    const std::vector<std::string> lines = kvhost::logLines();
    ASSERT_FALSE(lines.empty());
    // The broken statement is on line 3 of the body, whatever the preludes hold.
    EXPECT_NE(lines[0].find("0:3("), std::string::npos) << lines[0];
}

TEST_F(LifeCycle, LinesWithoutACallbackGoNowhere) {
    auto lib = load("bad_layout");
    ASSERT_TRUE(lib);
    // The callback has to go before the count is asked for, because that call is what makes the
    // plug-in log.
    lib->setLogCallback(nullptr);
    kvhost::clearLog();
    EXPECT_EQ(lib->paramCount(), 0u);  // the prototype's construction logs
    EXPECT_TRUE(kvhost::logLines().empty());
}

}  // namespace
