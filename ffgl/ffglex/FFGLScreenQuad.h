// Two triangles covering clip space; attribute 0 position (xyz), attribute 1
// texture coordinate with (0,0) bottom-left unless top-left is asked for.
#pragma once

#include <GL/glew.h>

namespace ffglex {

class FFGLScreenQuad {
public:
    FFGLScreenQuad() = default;
    ~FFGLScreenQuad() = default;  // no GL call: Release frees
    FFGLScreenQuad(const FFGLScreenQuad&) = delete;
    FFGLScreenQuad& operator=(const FFGLScreenQuad&) = delete;

    bool Initialise(bool topLeftOrientation = false);
    void Draw();     // nothing when never created
    void Release();  // harmless when empty
    bool IsReady() const { return vao != 0; }

private:
    GLuint vao = 0;
    GLuint vbo = 0;
};

}  // namespace ffglex
