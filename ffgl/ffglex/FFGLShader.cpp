/*
 * Compiles and links two shader stages, then sets uniforms by name through a cache of locations.
 * Compile stores the GL names in the object, and the Set overloads reach the program through
 * FindUniform. The caller must bind the program before Set, because glUniform calls write to the
 * bound one.
 */
#include "FFGLShader.h"

#include "../FFGLPluginInfo.h"

#include <cstring>

namespace ffglex {

namespace {

// The log is taken by value so it can be trimmed here; an empty log still sends the prefix.
void logInfoLog(const char* prefix, std::string log)
{
    // GL ends its logs with a line break (and a NUL); the host gets one line.
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n' || log.back() == '\r'))
        log.pop_back();
    FFGLLogToHost((prefix + log).c_str());
}

std::string shaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return std::string();
    std::string log(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    glGetShaderInfoLog(shader, length, &written, &log[0]);
    // The queried length counts the closing NUL but written does not: a 5-character log gives
    // length 6 and written 5, so this drops the spare byte.
    log.resize(static_cast<size_t>(written > 0 ? written : 0));
    return log;
}

std::string programLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return std::string();
    std::string log(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    glGetProgramInfoLog(program, length, &written, &log[0]);
    log.resize(static_cast<size_t>(written > 0 ? written : 0));
    return log;
}

// Returns 0 after logging when the stage does not compile.
GLuint compileStage(GLenum stage, const char* text)
{
    GLuint shader = glCreateShader(stage);
    if (shader == 0)
        return 0;
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        logInfoLog("shader compile log: ", shaderLog(shader));
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

bool FFGLShader::Compile(const char* vertexText, const char* fragmentText)
{
    // The old program goes first, so a failed Compile leaves the object empty, not with its former
    // program.
    FreeGLResources();
    if (!vertexText || !fragmentText)
        return false;

    vertexShader = compileStage(GL_VERTEX_SHADER, vertexText);
    if (vertexShader == 0)
        return false;
    fragmentShader = compileStage(GL_FRAGMENT_SHADER, fragmentText);
    if (fragmentShader == 0) {
        FreeGLResources();
        return false;
    }

    program = glCreateProgram();
    if (program == 0) {
        FreeGLResources();
        return false;
    }
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        logInfoLog("program link log: ", programLog(program));
        FreeGLResources();
        return false;
    }
    return true;
}

void FFGLShader::FreeGLResources()
{
    if (program != 0)
        glDeleteProgram(program);
    if (vertexShader != 0)
        glDeleteShader(vertexShader);
    if (fragmentShader != 0)
        glDeleteShader(fragmentShader);
    program = 0;
    vertexShader = 0;
    fragmentShader = 0;
    // Locations belong to one linked program and would be wrong for the next.
    locations.clear();
}

// Searches the cache in order, then asks GL. A result of -1 is cached too, so a name the program
// lacks costs one GL query, not one per call.
GLint FFGLShader::FindUniform(const char* name)
{
    if (!name || program == 0)
        return -1;
    for (const auto& entry : locations)
        if (std::strcmp(entry.first.c_str(), name) == 0)
            return entry.second;
    const GLint location = glGetUniformLocation(program, name);
    locations.emplace_back(name, location);
    return location;
}

// The argument type picks the GL call: an int goes to glUniform1i, which suits samplers but which
// GL rejects for a float uniform, so write 1.0f there and not 1.
void FFGLShader::Set(const char* name, int value)
{
    const GLint location = FindUniform(name);
    if (location != -1)
        glUniform1i(location, value);
}

void FFGLShader::Set(const char* name, float value)
{
    const GLint location = FindUniform(name);
    if (location != -1)
        glUniform1f(location, value);
}

void FFGLShader::Set(const char* name, float x, float y)
{
    const GLint location = FindUniform(name);
    if (location != -1)
        glUniform2f(location, x, y);
}

void FFGLShader::Set(const char* name, float x, float y, float z)
{
    const GLint location = FindUniform(name);
    if (location != -1)
        glUniform3f(location, x, y, z);
}

}  // namespace ffglex
