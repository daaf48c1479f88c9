// GL objects a host owns (input textures, output framebuffers) and the check
// of the GL state a plug-in leaves behind. All of these need a current context.
#pragma once

#include "ffgl/FFGL.h"

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvhost {

// Colour written outside the picture of an input texture, so that a plug-in
// sampling the padding shows up.
constexpr std::array<float, 4> kDefaultSentinel = {1.0f, 0.0f, 1.0f, 1.0f};

struct TextureSpec {
    int width = 0, height = 0;                  // the picture
    int hardwareWidth = 0, hardwareHeight = 0;  // the allocation; 0 = same as the picture
    GLenum internalFormat = GL_RGBA8;
    std::array<float, 4> sentinel = kDefaultSentinel;
};

// A 2D texture holding a picture in its lower-left corner and the sentinel in
// the rest, with linear filtering and clamp-to-edge wrapping.
class Texture {
public:
    Texture() = default;
    ~Texture();
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Pixels are RGBA, width * height * 4 values, bottom row first; empty
    // means transparent black. A wrong size or a hardware size smaller than
    // the picture gives an invalid texture (handle 0) and the reason.
    static Texture create(const TextureSpec& spec, const std::vector<float>& rgba,
                          std::string* error = nullptr);
    static Texture create(const TextureSpec& spec, const std::vector<std::uint8_t>& rgba,
                          std::string* error = nullptr);

    // Opaque detailed pictures: variant 0 colour bars over a gradient with a
    // grid and a circle, variant 1 a rotated checkerboard with rings and a
    // diagonal ramp. Other variants wrap around.
    static std::vector<float> testCardPixels(int width, int height, int variant);
    static Texture testCard(int width, int height, int variant, int hardwareWidth = 0,
                            int hardwareHeight = 0, GLenum internalFormat = GL_RGBA8,
                            std::array<float, 4> sentinel = kDefaultSentinel);

    bool valid() const { return handle_ != 0; }
    GLuint handle() const { return handle_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int hardwareWidth() const { return hwWidth_; }
    int hardwareHeight() const { return hwHeight_; }
    GLenum internalFormat() const { return format_; }
    FFGLTextureStruct record() const;

    // The whole allocation (padding included), read back through a
    // framebuffer, bottom row first.
    std::vector<float> readAll() const;

private:
    void release();
    GLuint handle_ = 0;
    int width_ = 0, height_ = 0, hwWidth_ = 0, hwHeight_ = 0;
    GLenum format_ = GL_RGBA8;
};

// A framebuffer object with one colour texture (GL_RGBA8, GL_RGBA16F or
// GL_RGBA32F). fill and readRGBA leave the framebuffer bindings as they were.
class Framebuffer {
public:
    Framebuffer() = default;
    ~Framebuffer();
    Framebuffer(Framebuffer&& other) noexcept;
    Framebuffer& operator=(Framebuffer&& other) noexcept;
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    static Framebuffer create(int width, int height, GLenum internalFormat = GL_RGBA8,
                              std::string* error = nullptr);

    void fill(float r, float g, float b, float a);
    // width * height * 4 floats, bottom row first, as glReadPixels gives them.
    std::vector<float> readRGBA() const;

    bool valid() const { return fbo_ != 0; }
    GLuint fbo() const { return fbo_; }
    GLuint texture() const { return texture_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The colour texture as an input record, to chain one plug-in into another.
    FFGLTextureStruct record() const;

private:
    void release();
    GLuint fbo_ = 0, texture_ = 0;
    int width_ = 0, height_ = 0;
};

// What the host had bound when it called the plug-in.
struct HostState {
    GLint drawFbo = 0, readFbo = 0;
    GLint viewport[4] = {0, 0, 0, 0};
};

HostState captureHostState();

// One message per way the current state differs from the default state a
// plug-in must leave (and from the host's framebuffers and viewport). Pending
// GL errors are reported and cleared; nothing else is changed.
std::vector<std::string> checkGLState(const HostState& expected);

// Puts back everything checkGLState looks at, so that one fault is not
// reported again by the next check.
void resetGLState(const HostState& expected);

}  // namespace kvhost
