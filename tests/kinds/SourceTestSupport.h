// What the source tests share: a fixture that loads libraries and draws
// frames at chosen host times into a poisoned framebuffer, and the check that
// every pixel was written premultiplied.
#pragma once

#include "HostTestSupport.h"
#include "host/Host.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace kvtest::sources {

// 8-bit output: one step of the framebuffer.
constexpr float kLsb = 1.0f / 255.0f;

// No premultiplied output has green above alpha, so a pixel left as it was
// (or a colour not premultiplied) stands out.
constexpr std::array<float, 4> kPoison = {0.0f, 1.0f, 0.0f, 0.2f};

class SourceFixture : public kvtest::HostTest {
protected:
    static std::unique_ptr<kvhost::Library> load(const char* library) { return kvtest::loadPlugin(library); }

    static std::unique_ptr<kvhost::Instance> instantiate(kvhost::Library& lib, int width, int height) {
        return kvtest::instantiate(lib, width, height);
    }

    static kvhost::Framebuffer output(int width, int height) { return kvtest::makeFramebuffer(width, height); }

    // One frame at the given host time into a poisoned framebuffer.
    static std::vector<float> frameAt(kvhost::Instance& instance, kvhost::Framebuffer& fb, double hostTime,
                                      const std::vector<const FFGLTextureStruct*>& inputs = {}) {
        instance.setTime(hostTime);
        kvtest::poison(fb, kPoison);
        EXPECT_EQ(instance.process(inputs, fb.fbo()), FF_SUCCESS);
        return fb.readRGBA();
    }

    // Deinstantiates, so that call's GL state is checked as well.
    static void finish(std::unique_ptr<kvhost::Instance>& instance) {
        if (!instance) return;
        EXPECT_EQ(instance->deinstantiate(), FF_SUCCESS);
        kvtest::expectCleanState(*instance);
        instance.reset();
    }
};

// Every pixel written, premultiplied, and (when opaque) of alpha 1.
inline void expectWrittenPremultiplied(const std::vector<float>& px, bool opaque) {
    int bad = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        const float a = px[i + 3];
        // 8-bit: colour and alpha round separately, so a channel may exceed alpha by 1 LSB.
        const bool premultiplied = std::max({px[i], px[i + 1], px[i + 2]}) <= a + 1.01f * kLsb;
        if (!premultiplied || (opaque && a != 1.0f)) ++bad;
    }
    EXPECT_EQ(bad, 0) << "pixels not written, not premultiplied or not opaque";
}

}  // namespace kvtest::sources
