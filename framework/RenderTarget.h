// Offscreen framebuffer with one colour texture, remade on demand for a size
// and internal format; for plug-ins that render in several passes.
#pragma once

#include "ffgl/FFGL.h"
#include "ffgl/ffglex/FFGLShader.h"

#include <GL/glew.h>

namespace kelvaro {

struct RenderTarget {
    GLuint fbo = 0;
    GLuint texture = 0;
    int width = 0;
    int height = 0;
    int internalFormat = 0;

    bool ensure(int width, int height, int internalFormat);
    void release();
};

// GL_RGBA16F for float and 16-bit inputs, GL_RGBA8 for everything else.
GLenum pickInternalFormat(GLuint texture);

// uInput, uInputMaxUV, uInputSize for the texture on the given unit.
void setInputUniforms(ffglex::FFGLShader& shader, const FFGLTextureStruct& input, int unit);

}  // namespace kelvaro
