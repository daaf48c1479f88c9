/*
 * Builds a vertex array and buffer once in Initialise, then draws them with whatever program the
 * caller has bound. A nonzero vao is what Draw takes as ready, and Release returns the object to
 * its empty state. Initialise, Draw and Release need the same current GL context.
 */
#include "FFGLScreenQuad.h"

namespace ffglex {

bool FFGLScreenQuad::Initialise(bool topLeftOrientation)
{
    // Frees an earlier quad first, so calling this again does not leak its objects.
    Release();

    // x, y, z, u, v for two counter-clockwise triangles over clip space.
    const float b = topLeftOrientation ? 1.0f : 0.0f;  // v at the bottom edge
    const float t = 1.0f - b;                          // v at the top edge
    const GLfloat vertices[6 * 5] = {
        -1.0f, -1.0f, 0.0f, 0.0f, b,
         1.0f, -1.0f, 0.0f, 1.0f, b,
         1.0f,  1.0f, 0.0f, 1.0f, t,
        -1.0f, -1.0f, 0.0f, 0.0f, b,
         1.0f,  1.0f, 0.0f, 1.0f, t,
        -1.0f,  1.0f, 0.0f, 0.0f, t,
    };

    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    // Release copes with only one of the two names having been created.
    if (vao == 0 || vbo == 0) {
        Release();
        return false;
    }
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    const GLsizei stride = 5 * sizeof(GLfloat);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    // Each vertex is 5 floats, 20 bytes apart, with u and v starting 12 bytes in. The attribute
    // pointers remember the buffer, so Draw needs only the vertex array.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(3 * sizeof(GLfloat)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void FFGLScreenQuad::Draw()
{
    if (vao == 0)
        return;
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
}

void FFGLScreenQuad::Release()
{
    if (vbo != 0)
        glDeleteBuffers(1, &vbo);
    if (vao != 0)
        glDeleteVertexArrays(1, &vao);
    vbo = 0;
    vao = 0;
}

}  // namespace ffglex
