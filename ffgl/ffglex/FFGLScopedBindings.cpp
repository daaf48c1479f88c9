/*
 * Binds a GL object or selects a unit in each constructor and undoes it in EndScope, which the
 * destructor also calls. The active flag lets EndScope act once, so ending a scope early keeps the
 * destructor from unbinding what later code has bound. Calls need a current GL context.
 */
#include "FFGLScopedBindings.h"

namespace ffglex {

ScopedShaderBinding::ScopedShaderBinding(GLuint program)
{
    glUseProgram(program);
}

ScopedShaderBinding::~ScopedShaderBinding()
{
    EndScope();
}

void ScopedShaderBinding::EndScope()
{
    if (!active)
        return;
    glUseProgram(0);
    active = false;
}

ScopedSamplerActivation::ScopedSamplerActivation(GLuint unit)
{
    glActiveTexture(GL_TEXTURE0 + unit);
}

ScopedSamplerActivation::~ScopedSamplerActivation()
{
    EndScope();
}

void ScopedSamplerActivation::EndScope()
{
    if (!active)
        return;
    glActiveTexture(GL_TEXTURE0);
    active = false;
}

Scoped2DTextureBinding::Scoped2DTextureBinding(GLuint texture)
{
    glBindTexture(GL_TEXTURE_2D, texture);
}

Scoped2DTextureBinding::~Scoped2DTextureBinding()
{
    EndScope();
}

void Scoped2DTextureBinding::EndScope()
{
    if (!active)
        return;
    // This acts on whichever unit is active now, so a texture scope must end before the sampler
    // scope that chose its unit; declaring the sampler scope first gives that order.
    glBindTexture(GL_TEXTURE_2D, 0);
    active = false;
}

ScopedVAOBinding::ScopedVAOBinding(GLuint vao)
{
    glBindVertexArray(vao);
}

ScopedVAOBinding::~ScopedVAOBinding()
{
    EndScope();
}

void ScopedVAOBinding::EndScope()
{
    if (!active)
        return;
    glBindVertexArray(0);
    active = false;
}

ScopedVBOBinding::ScopedVBOBinding(GLuint vbo)
{
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
}

ScopedVBOBinding::~ScopedVBOBinding()
{
    EndScope();
}

void ScopedVBOBinding::EndScope()
{
    if (!active)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    active = false;
}

ScopedFBOBinding::ScopedFBOBinding(GLuint fbo, RestoreBehaviour restore) : behaviour(restore)
{
    if (behaviour == RestorePrevious) {
        // Both queries must precede the bind below, because binding GL_FRAMEBUFFER replaces the
        // draw and read bindings together.
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

ScopedFBOBinding::~ScopedFBOBinding()
{
    EndScope();
}

void ScopedFBOBinding::EndScope()
{
    if (!active)
        return;
    if (behaviour == RestorePrevious) {
        // Restored separately, since the two targets may have held different framebuffers.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    active = false;
}

}  // namespace ffglex
