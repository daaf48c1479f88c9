// What host-level tests share: one GL context per test program, loading a
// library with its log lines captured, instances, framebuffers and inputs.
#pragma once

#include "host/Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kvtest {

// Created on first use and kept for the whole program; current on return.
// Null (with the reason) when no context can be made.
inline kvhost::GLContext* sharedContext(std::string* error = nullptr) {
    static std::string why;
    static std::unique_ptr<kvhost::GLContext> gl = kvhost::GLContext::create(&why);
    if (error) *error = why;
    if (gl) gl->makeCurrent();
    return gl.get();
}

inline std::string pluginPath(const std::string& name) { return std::string(KV_PLUGIN_DIR) + "/" + name + ".so"; }
inline std::string testPluginPath(const std::string& name) {
    return std::string(KV_TEST_PLUGIN_DIR) + "/" + name + ".so";
}

// Log lines or GL state errors, one per line, for a failure message.
inline std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += "\n  " + l;
    return out;
}

// A failed load is a test failure; the lines the library writes go to
// kvhost::logLines().
inline std::unique_ptr<kvhost::Library> loadWithLog(const std::string& path) {
    std::string error;
    auto lib = kvhost::Library::load(path, &error);
    EXPECT_NE(lib, nullptr) << path << ": " << error;
    if (lib) {
        EXPECT_TRUE(kvhost::installLogCapture(*lib)) << path;
    }
    return lib;
}

// A library the suite ships, or a test-only one, by file name without ".so".
inline std::unique_ptr<kvhost::Library> loadPlugin(const std::string& name) { return loadWithLog(pluginPath(name)); }
inline std::unique_ptr<kvhost::Library> loadTestPlugin(const std::string& name) {
    return loadWithLog(testPluginPath(name));
}

// An instance for a width x height viewport at the origin, from an empty log,
// or null when the library refuses; GL state left behind is a test failure.
inline std::unique_ptr<kvhost::Instance> tryInstantiate(kvhost::Library& lib, int width, int height) {
    kvhost::clearLog();
    std::vector<std::string> state;
    auto inst = kvhost::Instance::create(lib, {0, 0, FFUInt32(width), FFUInt32(height)}, &state);
    EXPECT_TRUE(state.empty()) << "GL state after instantiation:" << joinLines(state);
    return inst;
}

// The same, where a refusal (shown with the log) is a test failure too.
inline std::unique_ptr<kvhost::Instance> instantiate(kvhost::Library& lib, int width, int height) {
    auto inst = tryInstantiate(lib, width, height);
    EXPECT_TRUE(inst) << "instantiation refused; log:" << joinLines(kvhost::logLines());
    return inst;
}

inline void expectCleanState(const kvhost::Instance& inst) {
    EXPECT_TRUE(inst.stateErrors().empty()) << "GL state left behind:" << joinLines(inst.stateErrors());
}

inline kvhost::Framebuffer makeFramebuffer(int width, int height, GLenum format = GL_RGBA8) {
    std::string error;
    kvhost::Framebuffer fb = kvhost::Framebuffer::create(width, height, format, &error);
    EXPECT_TRUE(fb.valid()) << error;
    return fb;
}

// Fills the framebuffer with a colour no frame should leave behind.
inline void poison(kvhost::Framebuffer& fb, const std::array<float, 4>& colour) {
    fb.fill(colour[0], colour[1], colour[2], colour[3]);
}

// 8-bit pixels in the lower-left corner of a hardwareWidth x hardwareHeight
// allocation (0: the picture's own size), the sentinel in the padding.
inline kvhost::Texture paddedInput(const std::vector<std::uint8_t>& px, int width, int height, int hardwareWidth = 0,
                                   int hardwareHeight = 0,
                                   const std::array<float, 4>& sentinel = kvhost::kDefaultSentinel) {
    kvhost::TextureSpec spec;
    spec.width = width;
    spec.height = height;
    spec.hardwareWidth = hardwareWidth;
    spec.hardwareHeight = hardwareHeight;
    spec.sentinel = sentinel;
    std::string error;
    kvhost::Texture t = kvhost::Texture::create(spec, px, &error);
    EXPECT_TRUE(t.valid()) << error;
    return t;
}

// The library's file name without the suite's prefix, as a gtest case name.
inline std::string caseName(const std::string& library) {
    const std::string prefix = "KelvaroFX_";
    return library.rfind(prefix, 0) == 0 ? library.substr(prefix.size()) : library;
}

// What every library of the suite reports alike in its info records.
inline void expectIdentity(kvhost::Library& lib, const char* id, const char* name, FFUInt32 type,
                           const char* description) {
    const PluginInfoStruct* info = lib.info();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
    EXPECT_EQ(lib.id(), id);
    EXPECT_EQ(info->PluginType, type);
    // A 16-character name fills the field with no terminator; shorter ones
    // are padded with zeros.
    char field[16] = {};
    std::memcpy(field, name, std::min(std::strlen(name), sizeof field));
    EXPECT_EQ(std::memcmp(info->PluginName, field, sizeof field), 0) << "name field: " << lib.name();

    const PluginExtendedInfoStruct* ext = lib.extendedInfo();
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->PluginMajorVersion, 1u);
    EXPECT_EQ(ext->PluginMinorVersion, 0u);
    ASSERT_NE(ext->Description, nullptr);
    EXPECT_STREQ(ext->Description, description);
}

// The "About" text, which effects and sources fill.
inline void expectAbout(kvhost::Library& lib) {
    const PluginExtendedInfoStruct* ext = lib.extendedInfo();
    ASSERT_NE(ext, nullptr);
    ASSERT_NE(ext->About, nullptr);
    EXPECT_STRNE(ext->About, "");
}

// An option parameter's menu: these names in order, valued 0, 1, 2...
template <typename Names>
void expectOptions(kvhost::Library& lib, FFUInt32 index, const Names& names) {
    ASSERT_EQ(lib.paramElementCount(index), names.size());
    for (FFUInt32 e = 0; e < names.size(); ++e) {
        EXPECT_EQ(lib.paramElementName(index, e), names[e]);
        EXPECT_EQ(lib.paramElementValue(index, e), static_cast<float>(e));
    }
}

// The 15 framework parameters behind every plug-in's own, in index order.
struct FrameworkParam {
    const char* name;
    FFUInt32 type;
    const char* group;
};
inline constexpr FrameworkParam kFrameworkParams[15] = {
    {"Modulation", FF_TYPE_STANDARD, "Modulation"},   {"Mod 1 Source", FF_TYPE_OPTION, "Modulation"},
    {"Mod 1 Target", FF_TYPE_OPTION, "Modulation"},   {"Mod 1 Depth", FF_TYPE_STANDARD, "Modulation"},
    {"Mod 2 Source", FF_TYPE_OPTION, "Modulation"},   {"Mod 2 Target", FF_TYPE_OPTION, "Modulation"},
    {"Mod 2 Depth", FF_TYPE_STANDARD, "Modulation"},  {"LFO Rate", FF_TYPE_STANDARD, "Modulation"},
    {"LFO Shape", FF_TYPE_OPTION, "Modulation"},      {"LFO Sync", FF_TYPE_OPTION, "Modulation"},
    {"Sensitivity", FF_TYPE_STANDARD, "Audio"},       {"Audio Threshold", FF_TYPE_STANDARD, "Audio"},
    {"Attack", FF_TYPE_STANDARD, "Audio"},            {"Release", FF_TYPE_STANDARD, "Audio"},
    {"FFT", FF_TYPE_BUFFER, "Audio"},
};

// Fixture: the shared context current and an empty log before every test.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        kvhost::GLContext* gl = sharedContext(&error);
        ASSERT_NE(gl, nullptr) << error;
        ASSERT_TRUE(gl->makeCurrent());
        kvhost::clearLog();
    }
};

}  // namespace kvtest
