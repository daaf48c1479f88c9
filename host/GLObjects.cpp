/*
 * Gives the test host its GL pieces: input textures with known pixels, framebuffers to render
 * into, float read-back of both, and a check of the state a plug-in leaves behind. Texture and
 * Framebuffer own their GL names and hand them over on move, while create reports failure by
 * returning an empty object. captureHostState takes the reference that checkGLState compares with
 * and resetGLState returns to. Every function that touches GL needs a current context with its
 * entry points loaded, and that includes the destructors.
 */
#include "host/GLObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace kvhost {

namespace {

// Lets callers pass null when they do not want the reason.
void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Restores the framebuffer bindings of the caller on scope exit.
class FramebufferBindingGuard {
public:
    // Draw and read bindings are saved apart because binding GL_FRAMEBUFFER overwrites both, and
    // the caller may have had two different ones.
    FramebufferBindingGuard() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_);
    }
    ~FramebufferBindingGuard() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_));
    }

private:
    GLint draw_ = 0, read_ = 0;
};

// Covers the texture unit active at construction only. The active unit must not change during its
// lifetime, or the old texture is bound to the wrong unit.
class TextureBindingGuard {
public:
    TextureBindingGuard() { glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_); }
    ~TextureBindingGuard() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_)); }

private:
    GLint texture_ = 0;
};

// Pixel transfers read host memory only while no pack/unpack buffer is bound.
class PixelBufferGuard {
public:
    PixelBufferGuard() {
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack_);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    ~PixelBufferGuard() {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack_));
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpack_));
    }

private:
    GLint pack_ = 0, unpack_ = 0;
};

// Returns four floats per pixel, bottom row first, so a 2x3 picture gives 24 values. The guards
// put the caller's bindings back on return.
std::vector<float> readAttachment(GLuint fbo, int width, int height) {
    // The cast comes first so the product is computed in size_t; width * height * 4 in int could
    // overflow.
    std::vector<float> pixels(static_cast<size_t>(width) * height * 4);
    FramebufferBindingGuard framebuffers;
    PixelBufferGuard buffers;
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // An RGBA float pixel is 16 bytes, so with this alignment rows follow each other without
    // padding and fill the vector exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    return pixels;
}

}  // namespace

// ---- Texture ---------------------------------------------------------------

Texture::~Texture() { release(); }

// Goes through move assignment, which calls release first, so handle_ has to start at 0.
Texture::Texture(Texture&& other) noexcept { *this = std::move(other); }

Texture& Texture::operator=(Texture&& other) noexcept {
    // Without this test a self-move would delete the texture it is meant to keep.
    if (this != &other) {
        release();
        // Leaves 0 in the source, so its destructor deletes nothing and the name has a single
        // owner. The sizes are merely copied.
        handle_ = std::exchange(other.handle_, 0u);
        width_ = other.width_;
        height_ = other.height_;
        hwWidth_ = other.hwWidth_;
        hwHeight_ = other.hwHeight_;
        format_ = other.format_;
    }
    return *this;
}

// Clears only the name; the sizes keep their old values. A zero name is skipped, so repeated calls
// do nothing.
void Texture::release() {
    if (handle_) glDeleteTextures(1, &handle_);
    handle_ = 0;
}

Texture Texture::create(const TextureSpec& spec, const std::vector<std::uint8_t>& rgba,
                        std::string* error) {
    // Bytes become 0..1 floats: 255 gives 1.0 and 51 gives 0.2. The size checks are left to the
    // float overload, which the vector's type selects.
    std::vector<float> converted(rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i) converted[i] = rgba[i] / 255.0f;
    return create(spec, converted, error);
}

// Uploads the picture into the lower-left corner of a texture that may be larger, with the
// sentinel colour around it. On failure the returned texture has no name and error holds the
// reason.
Texture Texture::create(const TextureSpec& spec, const std::vector<float>& rgba, std::string* error) {
    Texture texture;
    // A hardware size of 0 or less means no border: the texture is exactly the picture.
    const int hwWidth = spec.hardwareWidth > 0 ? spec.hardwareWidth : spec.width;
    const int hwHeight = spec.hardwareHeight > 0 ? spec.hardwareHeight : spec.height;
    if (spec.width <= 0 || spec.height <= 0 || hwWidth < spec.width || hwHeight < spec.height) {
        setError(error, "texture sizes must be positive and the hardware size at least the picture");
        return texture;
    }
    const size_t contentValues = static_cast<size_t>(spec.width) * spec.height * 4;
    // An empty vector is allowed and gives a picture of transparent black; any other length must
    // match exactly, or the copy below would read past its end.
    if (!rgba.empty() && rgba.size() != contentValues) {
        setError(error, "texture pixels must be width * height * 4 values");
        return texture;
    }

    std::vector<float> full(static_cast<size_t>(hwWidth) * hwHeight * 4);
    for (int y = 0; y < hwHeight; ++y) {
        for (int x = 0; x < hwWidth; ++x) {
            // The two buffers have different row lengths. With a hardware width of 8 and a picture
            // width of 4, pixel (2, 1) is written at (8 + 2) * 4 = 40 but read from (4 + 2) * 4 =
            // 24.
            float* out = &full[(static_cast<size_t>(y) * hwWidth + x) * 4];
            if (x < spec.width && y < spec.height) {
                for (int c = 0; c < 4; ++c) {
                    out[c] = rgba.empty() ? 0.0f
                                          : rgba[(static_cast<size_t>(y) * spec.width + x) * 4 + c];
                }
            } else {
                // Outside the picture, a colour the test chooses makes it visible when a shader
                // samples beyond the content.
                std::copy(spec.sentinel.begin(), spec.sentinel.end(), out);
            }
        }
    }

    // Drops errors left by earlier calls, so that the check after the upload speaks for this
    // texture alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    TextureBindingGuard binding;
    PixelBufferGuard buffers;
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glGenTextures(1, &texture.handle_);
    glBindTexture(GL_TEXTURE_2D, texture.handle_);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(spec.internalFormat), hwWidth, hwHeight, 0,
                 GL_RGBA, GL_FLOAT, full.data());
    // The default minifying filter wants mipmaps. With only level 0 present the texture would be
    // incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Restored ahead of the error check, so the failing path leaves the caller's alignment intact
    // too.
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    if (GLenum status = glGetError(); status != GL_NO_ERROR) {
        char text[64];
        std::snprintf(text, sizeof text, "glTexImage2D failed with 0x%04X", status);
        setError(error, text);
        // The name exists even though the upload failed, so it is deleted here and the caller gets
        // an empty texture.
        texture.release();
        return texture;
    }
    texture.width_ = spec.width;
    texture.height_ = spec.height;
    texture.hwWidth_ = hwWidth;
    texture.hwHeight_ = hwHeight;
    texture.format_ = spec.internalFormat;
    return texture;
}

// Computes the picture from size and variant alone, without GL, so a test can compare a result
// with the same pixels again. Even variants give bars, ramps and a grid; odd ones a rotated
// checkerboard.
std::vector<float> Texture::testCardPixels(int width, int height, int variant) {
    // Negative sizes count as 0 and give an empty vector; the loops below then do not run.
    std::vector<float> pixels(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0) * 4);
    // Stretches x so that circles stay round: at 200x100 the aspect is 2 and cx runs from -1 to 1
    // while cy runs from -0.5 to 0.5.
    const float aspect = height > 0 ? static_cast<float>(width) / height : 1.0f;
    static const float bars[7][3] = {{0.75f, 0.75f, 0.75f}, {0.75f, 0.75f, 0.0f}, {0.0f, 0.75f, 0.75f},
                                     {0.0f, 0.75f, 0.0f},   {0.75f, 0.0f, 0.75f}, {0.75f, 0.0f, 0.0f},
                                     {0.0f, 0.0f, 0.75f}};
    // The remainder of a negative number is negative in C++, hence the + 2: variant -3 gives -1,
    // then 1, and counts as odd.
    const bool second = (variant % 2 + 2) % 2 == 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixel centres in 0..1, origin bottom-left.
            const float u = (x + 0.5f) / width;
            const float v = (y + 0.5f) / height;
            const float cx = (u - 0.5f) * aspect, cy = v - 0.5f;
            const float radius = std::sqrt(cx * cx + cy * cy);
            float r, g, b;
            if (!second) {
                if (v > 0.35f) {
                    // u = 0.5 gives 3.5 and so bar 3, the green one. The minimum keeps the index
                    // inside the table should rounding bring u * 7 up to 7.
                    const float* bar = bars[std::min(6, static_cast<int>(u * 7.0f))];
                    r = bar[0];
                    g = bar[1];
                    b = bar[2];
                } else {
                    // Three ramps, so a channel swap or a flip changes the picture.
                    r = u;
                    g = v / 0.35f;
                    b = 1.0f - u;
                }
                // Distance from the middle of a grid cell, 16 across and 9 up. Near a cell edge it
                // approaches 0.5: u * 16 = 3.02 gives 0.48, above 0.45, and so lies on a white
                // line.
                const float gx = std::fabs(std::fmod(u * 16.0f, 1.0f) - 0.5f);
                const float gy = std::fabs(std::fmod(v * 9.0f, 1.0f) - 0.5f);
                if (gx > 0.45f || gy > 0.45f) r = g = b = 1.0f;
                // Drawn after the grid, so the orange circle stays unbroken where they cross. It
                // has radius 0.3 in units of the picture height and is 0.02 thick.
                if (std::fabs(radius - 0.3f) < 0.01f) {
                    r = 1.0f;
                    g = 0.5f;
                    b = 0.0f;
                }
            } else {
                // Half a radian, so the squares line up with neither the pixel rows nor the
                // columns.
                const float angle = 0.5f;
                const float ru = cx * std::cos(angle) - cy * std::sin(angle);
                const float rv = cx * std::sin(angle) + cy * std::cos(angle);
                // floor is needed before the cast, which would round towards zero and merge the
                // cells on both sides of the axes: -0.5 belongs to cell -1, not 0. Comparing with
                // 0 works for negative odd sums as well.
                const bool check = (static_cast<int>(std::floor(ru * 10.0f)) +
                                    static_cast<int>(std::floor(rv * 10.0f))) % 2 == 0;
                r = check ? 0.1f : 0.9f;
                g = check ? 0.2f : 0.6f;
                b = check ? 0.5f : 0.1f;
                // Swings between 0 and 1 about every 0.105 of radius, so the disc below shows a
                // little over two rings.
                const float ring = 0.5f + 0.5f * std::cos(radius * 60.0f);
                if (radius < 0.25f) {
                    r = ring;
                    g = 0.2f;
                    b = 1.0f - ring;
                }
                // Comes last and overrides both the disc and the squares.
                if (std::fabs(u - v) < 0.02f) {
                    r = g = b = u;  // diagonal ramp from black to white
                }
            }
            float* out = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            out[0] = r;
            out[1] = g;
            out[2] = b;
            out[3] = 1.0f;
        }
    }
    return pixels;
}

Texture Texture::testCard(int width, int height, int variant, int hardwareWidth, int hardwareHeight,
                          GLenum internalFormat, std::array<float, 4> sentinel) {
    TextureSpec spec;
    spec.width = width;
    spec.height = height;
    spec.hardwareWidth = hardwareWidth;
    spec.hardwareHeight = hardwareHeight;
    spec.internalFormat = internalFormat;
    spec.sentinel = sentinel;
    // No error pointer is passed, so a refused size shows only as a texture whose record has
    // handle 0.
    return create(spec, testCardPixels(width, height, variant));
}

// Lends the name without giving it away: the record is good only while this texture lives and is
// not released or moved from.
FFGLTextureStruct Texture::record() const {
    FFGLTextureStruct r{};
    r.Width = static_cast<FFUInt32>(width_);
    r.Height = static_cast<FFUInt32>(height_);
    r.HardwareWidth = static_cast<FFUInt32>(hwWidth_);
    r.HardwareHeight = static_cast<FFUInt32>(hwHeight_);
    r.Handle = handle_;
    return r;
}

// Reads the whole hardware size, sentinel border included, through a temporary framebuffer. Rows
// are therefore hwWidth_ pixels long, not width_.
std::vector<float> Texture::readAll() const {
    if (!handle_) return {};
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    std::vector<float> pixels;
    {
        // The scope ends before the temporary framebuffer is deleted, so the caller's bindings are
        // already back by then.
        FramebufferBindingGuard guard;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, handle_, 0);
        pixels = readAttachment(fbo, hwWidth_, hwHeight_);
    }
    glDeleteFramebuffers(1, &fbo);
    return pixels;
}

// ---- Framebuffer -----------------------------------------------------------

Framebuffer::~Framebuffer() { release(); }

Framebuffer::Framebuffer(Framebuffer&& other) noexcept { *this = std::move(other); }

Framebuffer& Framebuffer::operator=(Framebuffer&& other) noexcept {
    if (this != &other) {
        release();
        // Both names must leave the source; one left behind would be deleted by its destructor
        // while this object still uses it.
        fbo_ = std::exchange(other.fbo_, 0u);
        texture_ = std::exchange(other.texture_, 0u);
        width_ = other.width_;
        height_ = other.height_;
    }
    return *this;
}

void Framebuffer::release() {
    // The framebuffer goes first, so the texture is no longer attached to it when its own turn
    // comes.
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (texture_) glDeleteTextures(1, &texture_);
    fbo_ = texture_ = 0;
}

// Makes a colour-only target. Any GL error or an incomplete framebuffer releases both names and
// returns an empty object with the reason in error.
Framebuffer Framebuffer::create(int width, int height, GLenum internalFormat, std::string* error) {
    Framebuffer target;
    if (width <= 0 || height <= 0) {
        setError(error, "framebuffer sizes must be positive");
        return target;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    {
        TextureBindingGuard binding;
        glGenTextures(1, &target.texture_);
        glBindTexture(GL_TEXTURE_2D, target.texture_);
        // Allocates immutable storage with a single level, so a different size needs a new
        // Framebuffer. It takes only sized formats such as GL_RGBA8; an unsized one raises an
        // error that the check below picks up.
        glTexStorage2D(GL_TEXTURE_2D, 1, internalFormat, width, height);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    GLenum status = GL_FRAMEBUFFER_UNDEFINED;
    {
        FramebufferBindingGuard guard;
        glGenFramebuffers(1, &target.fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, target.fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture_, 0);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    // Read after both scopes, so it also covers the texture allocation, whose result is not tested
    // on its own.
    const GLenum glError = glGetError();
    if (status != GL_FRAMEBUFFER_COMPLETE || glError != GL_NO_ERROR) {
        char text[96];
        std::snprintf(text, sizeof text, "framebuffer incomplete (status 0x%04X, error 0x%04X)", status,
                      glError);
        setError(error, text);
        target.release();
        return target;
    }
    target.width_ = width;
    target.height_ = height;
    return target;
}

// Clears the whole target to one colour and leaves the caller's clear colour, colour mask, scissor
// test and framebuffer bindings as they were.
void Framebuffer::fill(float r, float g, float b, float a) {
    if (!fbo_) return;
    FramebufferBindingGuard guard;
    GLfloat clear[4];
    GLboolean mask[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    // glClear obeys the scissor box and the colour mask, so state left by a plug-in could
    // otherwise leave part of the target or some channels unfilled.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

std::vector<float> Framebuffer::readRGBA() const {
    if (!fbo_) return {};
    return readAttachment(fbo_, width_, height_);
}

FFGLTextureStruct Framebuffer::record() const {
    FFGLTextureStruct r{};
    // The storage has no border, so both sizes agree and an input made from this target covers the
    // full 0..1 range.
    r.Width = r.HardwareWidth = static_cast<FFUInt32>(width_);
    r.Height = r.HardwareHeight = static_cast<FFUInt32>(height_);
    r.Handle = texture_;
    return r;
}

// ---- GL state --------------------------------------------------------------

HostState captureHostState() {
    // These are the values a host may freely choose; the rest of the state is compared with fixed
    // values in checkGLState and needs no capture.
    HostState state;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &state.drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &state.readFbo);
    glGetIntegerv(GL_VIEWPORT, state.viewport);
    return state;
}

namespace {

const char* errorName(GLenum error) {
    switch (error) {
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        default: return "unknown error";
    }
}

// The pattern may use one or two conversions, and they must be for long; a surplus argument is
// ignored by snprintf. Longer texts are cut at 159 characters.
std::string format(const char* pattern, long a, long b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// Only for queries that yield a single value. GL_VIEWPORT writes four and would overrun the
// variable, so it is read into an array instead.
GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Units scanned for forgotten bindings: more than any plug-in here uses.
GLint unitsToCheck() { return std::min<GLint>(integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 16); }

}  // namespace

// Returns one line for each deviation, and an empty vector when the state is as expected. It
// repairs nothing; that is the job of resetGLState. The active unit changes during the scan but is
// put back.
std::vector<std::string> checkGLState(const HostState& expected) {
    std::vector<std::string> problems;
    // Errors first, before any query of ours could be mistaken for the cause.
    for (int i = 0; i < 16; ++i) {
        // Each call returns and clears one pending error, so several may follow. The loop's bound
        // ends it even if the errors never stop.
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        char text[96];
        std::snprintf(text, sizeof text, "GL error 0x%04X (%s) is pending", error, errorName(error));
        problems.emplace_back(text);
    }

    if (GLint program = integer(GL_CURRENT_PROGRAM); program != 0)
        problems.push_back(format("program %ld is bound (expected 0)", program));
    const GLint active = integer(GL_ACTIVE_TEXTURE);
    if (active != GL_TEXTURE0)
        problems.push_back(format("active texture unit is %ld (expected 0)", active - GL_TEXTURE0));
    const GLint units = unitsToCheck();
    for (GLint unit = 0; unit < units; ++unit) {
        // The binding query answers for the active unit only, so each unit has to be made active
        // in turn.
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        if (GLint texture = integer(GL_TEXTURE_BINDING_2D); texture != 0)
            problems.push_back(format("texture %ld is bound to GL_TEXTURE_2D on unit %ld", texture, unit));
    }
    // Back to the unit found at the start, even if it was the wrong one, so the check itself
    // changes nothing.
    glActiveTexture(static_cast<GLenum>(active));

    struct Binding {
        GLenum name;
        const char* text;
    };
    static const Binding bindings[] = {
        {GL_VERTEX_ARRAY_BINDING, "vertex array %ld is bound (expected 0)"},
        {GL_ARRAY_BUFFER_BINDING, "GL_ARRAY_BUFFER has buffer %ld bound (expected 0)"},
        {GL_ELEMENT_ARRAY_BUFFER_BINDING, "GL_ELEMENT_ARRAY_BUFFER has buffer %ld bound (expected 0)"},
        {GL_UNIFORM_BUFFER_BINDING, "GL_UNIFORM_BUFFER has buffer %ld bound (expected 0)"},
        {GL_PIXEL_PACK_BUFFER_BINDING, "GL_PIXEL_PACK_BUFFER has buffer %ld bound (expected 0)"},
        {GL_PIXEL_UNPACK_BUFFER_BINDING, "GL_PIXEL_UNPACK_BUFFER has buffer %ld bound (expected 0)"},
    };
    // Each text in the table goes to format with a single value, so a new row needs exactly one
    // %ld.
    for (const Binding& b : bindings) {
        if (GLint value = integer(b.name); value != 0) problems.push_back(format(b.text, value));
    }

    if (GLint fbo = integer(GL_DRAW_FRAMEBUFFER_BINDING); fbo != expected.drawFbo)
        problems.push_back(format("draw framebuffer is %ld (expected %ld)", fbo, expected.drawFbo));
    if (GLint fbo = integer(GL_READ_FRAMEBUFFER_BINDING); fbo != expected.readFbo)
        problems.push_back(format("read framebuffer is %ld (expected %ld)", fbo, expected.readFbo));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // All four numbers must match, so a moved origin is reported as well as a changed size.
    if (!std::equal(viewport, viewport + 4, expected.viewport)) {
        char text[160];
        std::snprintf(text, sizeof text, "viewport is %d,%d %dx%d (expected %d,%d %dx%d)", viewport[0],
                      viewport[1], viewport[2], viewport[3], expected.viewport[0], expected.viewport[1],
                      expected.viewport[2], expected.viewport[3]);
        problems.emplace_back(text);
    }

    struct Capability {
        GLenum name;
        const char* text;
    };
    static const Capability capabilities[] = {{GL_BLEND, "blending is enabled"},
                                              {GL_DEPTH_TEST, "depth test is enabled"},
                                              {GL_CULL_FACE, "face culling is enabled"},
                                              {GL_SCISSOR_TEST, "scissor test is enabled"},
                                              {GL_STENCIL_TEST, "stencil test is enabled"}};
    for (const Capability& c : capabilities) {
        if (glIsEnabled(c.name)) problems.emplace_back(c.text);
    }

    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    if (!(mask[0] && mask[1] && mask[2] && mask[3])) problems.emplace_back("colour mask is not all on");
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    if (!depthMask) problems.emplace_back("depth mask is off");
    if (integer(GL_DEPTH_FUNC) != GL_LESS) problems.emplace_back("depth function is not GL_LESS");
    if (integer(GL_BLEND_SRC_RGB) != GL_ONE || integer(GL_BLEND_SRC_ALPHA) != GL_ONE ||
        integer(GL_BLEND_DST_RGB) != GL_ZERO || integer(GL_BLEND_DST_ALPHA) != GL_ZERO)
        problems.emplace_back("blend factors are not one/zero");
    if (integer(GL_BLEND_EQUATION_RGB) != GL_FUNC_ADD || integer(GL_BLEND_EQUATION_ALPHA) != GL_FUNC_ADD)
        problems.emplace_back("blend equation is not add");
    if (integer(GL_FRONT_FACE) != GL_CCW) problems.emplace_back("front face is not counter-clockwise");
    // Two elements, because some drivers answer with separate front and back modes. Only the first
    // is compared.
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    if (polygonMode[0] != GL_FILL) problems.emplace_back("polygon mode is not fill");

    // Our own queries must not have failed either.
    if (GLenum error = glGetError(); error != GL_NO_ERROR)
        problems.push_back(format("GL error 0x%04lX while checking the state", static_cast<long>(error)));
    return problems;
}

// Puts back everything checkGLState looks at, so one plug-in's leftovers are not reported against
// the next. An item added to one of the two functions belongs in the other as well.
void resetGLState(const HostState& expected) {
    while (glGetError() != GL_NO_ERROR) {
    }
    glUseProgram(0);
    const GLint units = unitsToCheck();
    for (GLint unit = 0; unit < units; ++unit) {
        // Must cover the same units as the check, hence the shared unitsToCheck.
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    // Unbound before the buffers: the element array binding is stored in the vertex array object,
    // so clearing it first would alter the plug-in's own object.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(expected.drawFbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(expected.readFbo));
    glViewport(expected.viewport[0], expected.viewport[1], expected.viewport[2], expected.viewport[3]);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glFrontFace(GL_CCW);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

}  // namespace kvhost
