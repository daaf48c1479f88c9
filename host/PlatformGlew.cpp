// What both platforms share once their context is current.
#include "host/GLContext.h"
#include "host/Platform.h"

#include <GL/glew.h>

namespace kvhost {
namespace platform {

bool initialiseGlew(int* major, int* minor, std::string* error) {
    // Core profiles need glewExperimental; glewInit itself leaves an
    // INVALID_ENUM behind on them, which must not be blamed on a plug-in.
    glewExperimental = GL_TRUE;
    const GLenum status = glewInit();
    if (status != GLEW_OK) {
        if (error) {
            *error = std::string("GLEW initialisation failed: ") +
                     reinterpret_cast<const char*>(glewGetErrorString(status));
        }
        return false;
    }
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glGetIntegerv(GL_MAJOR_VERSION, major);
    glGetIntegerv(GL_MINOR_VERSION, minor);
    return true;
}

}  // namespace platform

std::string GLContext::renderer() const {
    const GLubyte* text = glGetString(GL_RENDERER);
    return text ? reinterpret_cast<const char*>(text) : "";
}

std::string GLContext::versionString() const {
    const GLubyte* text = glGetString(GL_VERSION);
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace kvhost
