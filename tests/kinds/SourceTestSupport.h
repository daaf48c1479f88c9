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
#include <cmath>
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

    // Two seconds of frames from host time 0 (every smoothed value lands),
    // then frames that must all equal the one at 2 s.
    static void expectStillAfterSettling(kvhost::Instance& instance, kvhost::Framebuffer& fb) {
        for (int k = 0; k < 40; ++k) frameAt(instance, fb, 0.05 * k);
        expectStillFrom(instance, fb, 2.0);
    }

    // The frame at host time t and the next five must be the same.
    static void expectStillFrom(kvhost::Instance& instance, kvhost::Framebuffer& fb, double t) {
        const std::vector<float> still = frameAt(instance, fb, t);
        for (int k = 1; k <= 5; ++k) EXPECT_TRUE(frameAt(instance, fb, t + 0.09 * k) == still) << "frame " << k;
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

// A frame against the picture a C++ evaluation predicts, pixel by pixel:
// want(x, y) gives premultiplied RGBA at the centre of pixel (x, y), y from
// the bottom. lit counts the predicted pixels with a channel above 0.1, so a
// case that draws nothing shows.
struct PictureMatch {
    int bad = 0;  // channels further off than the tolerance
    float worst = 0.0f;
    int lit = 0;
};

template <class Want>
PictureMatch matchPicture(const std::vector<float>& px, int width, int height, Want&& want, float tolerance) {
    PictureMatch m;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::array<float, 4> w = want(x, y);
            const float* got = &px[(static_cast<size_t>(y) * width + x) * 4];
            m.lit += std::max({w[0], w[1], w[2]}) > 0.1f;
            for (int ch = 0; ch < 4; ++ch) {
                const float diff = std::fabs(got[ch] - w[ch]);
                m.worst = std::max(m.worst, diff);
                if (diff > tolerance) ++m.bad;
            }
        }
    }
    return m;
}

}  // namespace kvtest::sources
