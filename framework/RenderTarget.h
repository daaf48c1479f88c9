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

    // Complete for this size and format, reused when it already is; false
    // leaves it empty (non-positive sizes, sizes beyond the GL's limit, an
    // incomplete framebuffer).
    bool ensure(int width, int height, int internalFormat);
    void release();
};

// GL_RGBA16F for float and 16-bit inputs, GL_RGBA8 for everything else.
GLenum pickInternalFormat(GLuint texture);

// uInput, uInputMaxUV, uInputSize for the texture on the given unit. A
// hardware size of 0 or below the content counts as the content's own.
void setInputUniforms(ffglex::FFGLShader& shader, const FFGLTextureStruct& input, int unit);

}  // namespace kelvaro
