/*
 * Makes and frees the texture and framebuffer pair that a pass renders into, and describes input
 * textures to shaders. A target is rebuilt only when its size or format changes, and its recorded
 * size is written last, once the framebuffer is complete. All of it, release included, needs the
 * owning GL context current.
 */
#include "framework/RenderTarget.h"

#include "ffgl/ffglex/FFGLScopedBindings.h"

namespace kelvaro {

namespace {

void deleteObjects(RenderTarget& target) {
    if (target.fbo != 0) glDeleteFramebuffers(1, &target.fbo);
    if (target.texture != 0) glDeleteTextures(1, &target.texture);
    // Back to the defaults, so a second call finds zero names and deletes nothing.
    target = RenderTarget{};
}

// A hardware size of 0, or one smaller than the content, is taken as the
// content's own: the fraction never exceeds 1 and never divides by 0.
float contentFraction(FFUInt32 content, FFUInt32 hardware) {
    // For example, 1920 of 2048 gives 0.9375.
    return hardware <= content ? 1.0f : static_cast<float>(content) / static_cast<float>(hardware);
}

}  // namespace

bool RenderTarget::ensure(int w, int h, int format) {
    if (fbo != 0 && w == width && h == height && format == internalFormat) return true;

    // The old objects go before the new size is checked, so a refused size also loses the previous
    // target.
    deleteObjects(*this);
    if (w <= 0 || h <= 0) return false;

    // Asking for more than the GL can hold would leave an error pending in
    // the host's context; such a target simply cannot be made.
    GLint maxSize = 0;
    // maxSize starts at 0, so a query that writes nothing refuses the size.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (w > maxSize || h > maxSize) return false;

    glGenTextures(1, &texture);
    {
        ffglex::Scoped2DTextureBinding binding(texture);
        const GLenum type = format == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
        // A null pointer allocates storage without uploading, leaving the contents undefined until
        // the first pass draws.
        glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, GL_RGBA, type, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    glGenFramebuffers(1, &fbo);
    GLenum status = 0;
    {
        ffglex::ScopedFBOBinding binding(fbo, ffglex::ScopedFBOBinding::RestorePrevious);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }

    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // Frees both names, so the next call starts from nothing instead of reusing a half-made
        // target.
        deleteObjects(*this);
        return false;
    }
    width = w;
    height = h;
    internalFormat = format;
    return true;
}

void RenderTarget::release() { deleteObjects(*this); }

GLenum pickInternalFormat(GLuint texture) {
    GLint format = 0;
    {
        ffglex::Scoped2DTextureBinding binding(texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    }
    // A format of 0, left when the query fails, falls to GL_RGBA8.
    switch (format) {
        case GL_RGBA32F:
        case GL_RGB32F:
        case GL_RGBA16F:
        case GL_RGB16F:
        case GL_R11F_G11F_B10F:
        case GL_RGB16:
        case GL_RGBA16:
            return GL_RGBA16F;
        default:
            return GL_RGBA8;
    }
}

void setInputUniforms(ffglex::FFGLShader& shader, const FFGLTextureStruct& input, int unit) {
    shader.Set("uInput", unit);
    shader.Set("uInputMaxUV", contentFraction(input.Width, input.HardwareWidth),
               contentFraction(input.Height, input.HardwareHeight));
    shader.Set("uInputSize", static_cast<float>(input.Width), static_cast<float>(input.Height));
}

}  // namespace kelvaro
