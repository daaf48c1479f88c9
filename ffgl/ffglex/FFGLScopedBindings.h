// Scoped GL bindings. They reset to the default at the end of their scope
// (program 0, unit 0, texture 0, buffer 0, vertex array 0) instead of
// restoring what was bound before; only the framebuffer scope can restore.
#pragma once

#include <GL/glew.h>

namespace ffglex {

class ScopedShaderBinding {
public:
    explicit ScopedShaderBinding(GLuint program);
    ~ScopedShaderBinding();
    void EndScope();
    ScopedShaderBinding(const ScopedShaderBinding&) = delete;
    ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;
private:
    bool active = true;
};

// Selects texture unit GL_TEXTURE0 + unit; returns to unit 0.
class ScopedSamplerActivation {
public:
    explicit ScopedSamplerActivation(GLuint unit);
    ~ScopedSamplerActivation();
    void EndScope();
    ScopedSamplerActivation(const ScopedSamplerActivation&) = delete;
    ScopedSamplerActivation& operator=(const ScopedSamplerActivation&) = delete;
private:
    bool active = true;
};

// Binds a 2D texture on the active unit; binds 0 there at the end.
class Scoped2DTextureBinding {
public:
    explicit Scoped2DTextureBinding(GLuint texture);
    ~Scoped2DTextureBinding();
    void EndScope();
    Scoped2DTextureBinding(const Scoped2DTextureBinding&) = delete;
    Scoped2DTextureBinding& operator=(const Scoped2DTextureBinding&) = delete;
private:
    bool active = true;
};

class ScopedVAOBinding {
public:
    explicit ScopedVAOBinding(GLuint vao);
    ~ScopedVAOBinding();
    void EndScope();
    ScopedVAOBinding(const ScopedVAOBinding&) = delete;
    ScopedVAOBinding& operator=(const ScopedVAOBinding&) = delete;
private:
    bool active = true;
};

class ScopedVBOBinding {
public:
    explicit ScopedVBOBinding(GLuint vbo);
    ~ScopedVBOBinding();
    void EndScope();
    ScopedVBOBinding(const ScopedVBOBinding&) = delete;
    ScopedVBOBinding& operator=(const ScopedVBOBinding&) = delete;
private:
    bool active = true;
};

// Binds fbo to GL_FRAMEBUFFER. With RestorePrevious it first saves the draw
// and read framebuffers and binds them again at the end; otherwise it binds 0.
class ScopedFBOBinding {
public:
    enum RestoreBehaviour { NoRestore, RestorePrevious };
    ScopedFBOBinding(GLuint fbo, RestoreBehaviour behaviour);
    ~ScopedFBOBinding();
    void EndScope();
    ScopedFBOBinding(const ScopedFBOBinding&) = delete;
    ScopedFBOBinding& operator=(const ScopedFBOBinding&) = delete;
private:
    RestoreBehaviour behaviour;
    GLint previousDraw = 0;
    GLint previousRead = 0;
    bool active = true;
};

}  // namespace ffglex
