// A headless X display and an OpenGL core context for running plug-ins
// outside a real host.
#pragma once

#include <memory>
#include <string>

namespace kvhost {

// Makes sure this process can open an X display. When DISPLAY is unset or
// cannot be opened, starts a private Xvfb, points DISPLAY at it and keeps it
// running until the process ends. Safe to call any number of times.
bool ensureDisplay(std::string* error = nullptr);

// An OpenGL core-profile context (4.5 when the driver has it, else 4.1) on a
// small offscreen drawable, with the host's own GLEW initialised. There may
// be no usable default framebuffer: render into Framebuffer objects.
class GLContext {
public:
    // Calls ensureDisplay first. Returns null (and the reason) on failure;
    // on success the context is current.
    static std::unique_ptr<GLContext> create(std::string* error = nullptr);
    ~GLContext();

    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    bool makeCurrent();
    int majorVersion() const;
    int minorVersion() const;
    // GL_RENDERER and GL_VERSION as the driver reports them.
    std::string renderer() const;
    std::string versionString() const;

    struct Impl;

private:
    explicit GLContext(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kvhost
