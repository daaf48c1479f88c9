// A vertex + fragment program. Uniform setters act on the bound program and
// cache each location after the first look-up by name.
#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

namespace ffglex {

class FFGLShader {
public:
    FFGLShader() = default;
    ~FFGLShader() = default;  // no GL call: FreeGLResources releases
    FFGLShader(const FFGLShader&) = delete;
    FFGLShader& operator=(const FFGLShader&) = delete;

    // Compiles the vertex stage, then the fragment stage, then links. On any
    // failure frees what it made, writes the GL info log to the host log and
    // returns false.
    bool Compile(const char* vertexText, const char* fragmentText);
    void FreeGLResources();  // harmless when empty
    GLuint GetGLID() const { return program; }
    bool IsReady() const { return program != 0; }

    void Set(const char* name, int value);
    void Set(const char* name, float value);
    void Set(const char* name, float x, float y);
    void Set(const char* name, float x, float y, float z);

    GLint FindUniform(const char* name);  // cached; -1 when the program lacks it

private:
    GLuint vertexShader = 0;
    GLuint fragmentShader = 0;
    GLuint program = 0;
    std::vector<std::pair<std::string, GLint>> locations;
};

}  // namespace ffglex
