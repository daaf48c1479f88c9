// Frame time of the pixel sort at 1920x1080 for "Length" 24 and 256, each as
// a multiple of a plain copy pass (one texel fetch per pixel into a
// framebuffer of the same size) timed just before it on the same GL. Every
// frame starts on an idle GL and ends with glFinish; the figure is the median.
//
//   kv_pixelsort_bench [LIBRARY] [--frames N]
#include "host/Host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

const char* const kVertex = R"GLSL(#version 410 core
void main() {
    // One triangle over the whole viewport, no buffers needed.
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)GLSL";

const char* const kFragment = R"GLSL(#version 410 core
uniform sampler2D uInput;
out vec4 fragColor;
void main() {
    fragColor = texelFetch(uInput, ivec2(gl_FragCoord.xy), 0);
}
)GLSL";

GLuint compile(GLenum stage, const char* text) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

class CopyPass {
public:
    bool create() {
        const GLuint v = compile(GL_VERTEX_SHADER, kVertex), f = compile(GL_FRAGMENT_SHADER, kFragment);
        if (!v || !f) return false;
        program_ = glCreateProgram();
        glAttachShader(program_, v);
        glAttachShader(program_, f);
        glLinkProgram(program_);
        glDeleteShader(v);
        glDeleteShader(f);
        GLint linked = GL_FALSE;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        glGenVertexArrays(1, &vao_);
        return linked == GL_TRUE;
    }
    ~CopyPass() {
        if (vao_) glDeleteVertexArrays(1, &vao_);
        if (program_) glDeleteProgram(program_);
    }
    void draw(GLuint texture) const {
        glUseProgram(program_);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform1i(glGetUniformLocation(program_, "uInput"), 0);
        glBindVertexArray(vao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
    }

private:
    GLuint program_ = 0, vao_ = 0;
};

// Milliseconds of each of the given frames, after one untimed frame that
// keeps first-use compilation and target allocation out.
std::vector<double> timeFrames(const std::function<void()>& frame, int frames) {
    using Clock = std::chrono::steady_clock;
    frame();
    glFinish();
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        const auto t0 = Clock::now();
        frame();
        glFinish();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return ms;
}

double median(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    return n % 2 ? ms[n / 2] : 0.5 * (ms[n / 2 - 1] + ms[n / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = std::string(KV_PLUGIN_DIR) + "/KelvaroFX_PixelSort.so";
    int frames = 15;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--frames" && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else {
            path = arg;
        }
    }

    std::string error;
    auto gl = kvhost::GLContext::create(&error);
    if (!gl) {
        std::fprintf(stderr, "no GL context: %s\n", error.c_str());
        return 1;
    }
    auto library = kvhost::Library::load(path, &error);
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    kvhost::Texture input = kvhost::Texture::testCard(kWidth, kHeight, 0);
    kvhost::Framebuffer output = kvhost::Framebuffer::create(kWidth, kHeight, GL_RGBA8, &error);
    CopyPass copy;
    if (!input.valid() || !output.valid() || !copy.create()) {
        std::fprintf(stderr, "cannot set up the frame: %s\n", error.c_str());
        return 1;
    }

    std::printf("%s on %s\n", gl->versionString().c_str(), gl->renderer().c_str());
    std::printf("%dx%d, median of %d sort frames and of %d copy frames, glFinish around every frame\n", kWidth,
                kHeight, frames, 2 * std::max(frames, 30));
    auto bindHost = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, output.fbo());
        glViewport(0, 0, kWidth, kHeight);
    };

    for (int length : {24, 256}) {
        auto instance = kvhost::Instance::create(*library, {0, 0, kWidth, kHeight});
        if (!instance || instance->setParam("Length", static_cast<float>(length)) != FF_SUCCESS) {
            std::fprintf(stderr, "cannot instantiate the pixel sort\n");
            return 1;
        }
        FFGLTextureStruct record = input.record();
        FFGLTextureStruct* inputs[1] = {&record};
        ProcessOpenGLStruct frame{1, inputs, output.fbo()};
        bool failed = false;

        // The copy is cheap: many frames, half before and half after the
        // sort, so that a passing load on the machine weighs on both sides.
        const int copyFrames = std::max(frames, 30);
        auto copyFrame = [&] {
            bindHost();
            copy.draw(input.handle());
        };
        std::vector<double> copyTimes = timeFrames(copyFrame, copyFrames);
        // Straight through plugMain: the host's state checks stay out of the time.
        const double sortMs = median(timeFrames(
            [&] {
                bindHost();
                failed |= instance->call(FF_PROCESS_OPENGL, kvhost::mixedPointer(&frame)).UIntValue != FF_SUCCESS;
            },
            frames));
        const std::vector<double> after = timeFrames(copyFrame, copyFrames);
        copyTimes.insert(copyTimes.end(), after.begin(), after.end());
        const double copyMs = median(copyTimes);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (failed) {
            std::fprintf(stderr, "a frame failed at Length %d\n", length);
            return 1;
        }
        std::printf("Length %3d: %9.2f ms per frame, copy pass %7.2f ms, ratio %7.1f\n", length, sortMs, copyMs,
                    sortMs / copyMs);
        instance.reset();
    }
    return 0;
}
