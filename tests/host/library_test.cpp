// The host's side of each call, seen through a probe library that records
// what arrives.
#include "HostTestContext.h"
#include "ProbeRecord.h"
#include "host/Host.h"

#include <GL/glew.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using kvhost::Instance;
using kvhost::Library;

// Loads the probe library for each test and reaches its record through a second handle, so a test
// can make a call through the host classes and then read what the library received.
class HostLibraryTest : public HostGLTest {
protected:
    void SetUp() override {
        HostGLTest::SetUp();
        std::string error;
        library = Library::load(KV_PROBE_LIBRARY, &error);
        ASSERT_TRUE(library) << error;
        // A second reference to the same loaded object, for its record.
        handle = dlopen(KV_PROBE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        auto recordOf = reinterpret_cast<ProbeRecord* (*)()>(dlsym(handle, "probeRecord"));
        ASSERT_NE(recordOf, nullptr);
        // The record lives inside the probe library, so this pointer is good only while the
        // library stays loaded. Clearing it drops whatever loading or an earlier test may have
        // left there.
        probe = recordOf();
        *probe = ProbeRecord{};
        target = kvhost::Framebuffer::create(32, 16);
        ASSERT_TRUE(target.valid());
    }
    void TearDown() override {
        target = kvhost::Framebuffer();
        // Gives back only the reference taken by the dlopen in SetUp.
        if (handle) dlclose(handle);
    }

    std::unique_ptr<Library> library;
    void* handle = nullptr;
    ProbeRecord* probe = nullptr;
    kvhost::Framebuffer target;
};

TEST(HostLibraryLoad, RefusesWhatIsNoPlugin) {
    std::string error;
    EXPECT_FALSE(Library::load("/nonexistent/KelvaroFX_None.so", &error));
    EXPECT_NE(error.find("/nonexistent/KelvaroFX_None.so"), std::string::npos) << error;
    error.clear();
    // A real shared object that loads but has no plugMain, so the failure comes from the symbol
    // lookup. The error was cleared first so that the earlier message cannot satisfy the check.
    EXPECT_FALSE(Library::load("libm.so.6", &error));
    EXPECT_NE(error.find("plugMain"), std::string::npos) << error;
}

TEST_F(HostLibraryTest, ReadsIdentityFieldsWithoutTerminators) {
    EXPECT_EQ(library->id(), "KHPR");
    EXPECT_EQ(library->name(), "ABCDEFGHIJKLMNOP");  // all 16 bytes, nothing after them
    EXPECT_EQ(library->type(), FF_MIXER);
    EXPECT_EQ(library->paramIndex("Second"), 1);
    // Names must match exactly: neither a different case nor a trailing space is forgiven.
    EXPECT_EQ(library->paramIndex("second"), -1);
    EXPECT_EQ(library->paramIndex("Opacity "), -1);
}

TEST_F(HostLibraryTest, GroupNamesNeedNoTerminatorFromThePlugin) {
    // The probe writes just three bytes and no terminator, so the host has to supply the end of
    // the string itself.
    EXPECT_EQ(library->paramGroup(1), "Grp");
    // Group 0 fills all the space the host offers. It is asked for last, so groupMaxToWrite holds
    // the size from this request when the lengths are compared.
    const std::string full = library->paramGroup(0);
    EXPECT_GT(probe->groupMaxToWrite, 0u);
    EXPECT_EQ(full, std::string(probe->groupMaxToWrite, 'x'));
}

TEST_F(HostLibraryTest, CapturesLogLines) {
    kvhost::clearLog();
    // The callback has to be in place before initialise(), because the probe logs its line during
    // that call.
    ASSERT_TRUE(kvhost::installLogCapture(*library));
    EXPECT_EQ(library->initialise(), FF_SUCCESS);
    const auto lines = kvhost::logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "probe: initialised"), 1) << lines.size();
    kvhost::clearLog();
    EXPECT_TRUE(kvhost::logLines().empty());
    library->setLogCallback(nullptr);
}

TEST_F(HostLibraryTest, InstanceSendsEachRecordAsAHostDoes) {
    // Four different numbers, so swapped fields would show in the record or in the GL viewport
    // read back below.
    const FFGLViewportStruct viewport{2, 3, 20, 10};
    std::vector<std::string> createErrors;
    auto instance = Instance::create(*library, viewport, &createErrors);
    ASSERT_TRUE(instance);
    EXPECT_TRUE(createErrors.empty());
    EXPECT_EQ(probe->instantiated.x, 2u);
    EXPECT_EQ(probe->instantiated.height, 10u);

    EXPECT_EQ(instance->setParam("Opacity", 0.625f), FF_SUCCESS);
    // Set by name and read by index. 0.625 is exact in binary, and the probe hands back the same
    // bits, so plain equality holds.
    EXPECT_EQ(instance->getParam(0), 0.625f);
    EXPECT_EQ(instance->setParam("Nope", 1.0f), FF_FAIL);
    EXPECT_EQ(instance->setTime(12.5), FF_SUCCESS);
    EXPECT_EQ(probe->time, 12.5);
    EXPECT_EQ(instance->setSampleRate(48000), FF_SUCCESS);
    EXPECT_EQ(probe->sampleRate, 48000u);

    // The probe copies these records without sampling them, so the handles 11 and 12 need not be
    // real textures.
    const FFGLTextureStruct a{4, 3, 8, 4, 11}, b{5, 6, 8, 8, 12};
    struct Case {
        const char* label;
        std::vector<const FFGLTextureStruct*> inputs;
    } cases[] = {{"none", {}}, {"one", {&a}}, {"two", {&a, &b}}, {"null entry kept", {nullptr, &b}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(instance->process(c.inputs, target.fbo()), FF_SUCCESS);
        EXPECT_EQ(probe->inputCount, c.inputs.size());
        // With no inputs the host passes a null array, not a pointer to an empty one. A null entry
        // inside a list still counts: {nullptr, &b} arrives as two inputs with the first one null.
        EXPECT_EQ(probe->inputArrayNull, c.inputs.empty());
        for (size_t i = 0; i < c.inputs.size(); ++i) {
            ASSERT_EQ(probe->inputNull[i], c.inputs[i] == nullptr) << "input " << i;
            if (!c.inputs[i]) continue;
            EXPECT_EQ(probe->inputs[i].Width, c.inputs[i]->Width);
            EXPECT_EQ(probe->inputs[i].HardwareHeight, c.inputs[i]->HardwareHeight);
            EXPECT_EQ(probe->inputs[i].Handle, c.inputs[i]->Handle);
        }
        EXPECT_EQ(probe->hostFbo, target.fbo());
        EXPECT_EQ(probe->boundDrawFbo, static_cast<int>(target.fbo()));
        EXPECT_EQ((std::vector<int>(probe->viewport, probe->viewport + 4)), (std::vector<int>{2, 3, 20, 10}));
    }
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(instance->stateErrors().empty()) << instance->stateErrors().front();

    // A plug-in that leaves blending on is caught at the frame that did it,
    // and only there.
    instance->setParam(1, 1.0f);
    instance->process({}, target.fbo());
    instance->setParam(1, 0.0f);
    instance->process({}, target.fbo());
    // The probe turns blending on but has no code to turn it off. A single error after two frames
    // therefore means the host reported the first frame and then restored the state itself.
    ASSERT_EQ(instance->stateErrors().size(), 1u);
    EXPECT_EQ(instance->stateErrors()[0], "process: blending is enabled");
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    instance.reset();
    EXPECT_EQ(probe->deinstantiated, 1);  // the destructor cleaned up
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(HostLibraryTest, RefusedInstanceIsNull) {
    std::vector<std::string> errors;
    // Width 13 makes the probe answer with FF_FAIL in place of an instance address. The host must
    // not take that for an instance, so there is nothing to deinstantiate afterwards.
    EXPECT_FALSE(Instance::create(*library, FFGLViewportStruct{0, 0, 13, 10}, &errors));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(probe->deinstantiated, 0);
}

TEST_F(HostLibraryTest, DeinstantiatesOnce) {
    auto instance = Instance::create(*library, FFGLViewportStruct{0, 0, 32, 16});
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->deinstantiate(), FF_SUCCESS);
    EXPECT_FALSE(instance->alive());
    // The host answers this second call itself. The probe would accept the same id and count
    // again, yet its count stays at 1 even after the destructor has run.
    EXPECT_EQ(instance->deinstantiate(), FF_FAIL);
    instance.reset();
    EXPECT_EQ(probe->deinstantiated, 1);
}

}  // namespace
