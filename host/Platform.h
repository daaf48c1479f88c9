// The operating-system side of the host, kept in one place so that another
// windowing system or OS can be added beside PlatformPosix.cpp.
#pragma once

#include <string>
#include <vector>

namespace kvhost {
namespace platform {

void* openLibrary(const std::string& path, std::string* error);
void* findSymbol(void* library, const char* name);
void closeLibrary(void* library);

// Path of the running executable, for re-running it as a child.
std::string selfPath();
// Runs the program with the arguments (argv[0] excluded) in a child process
// and waits. Returns its exit code, or 128 + signal when a signal killed it,
// or -1 when it could not be started.
int runProcess(const std::string& program, const std::vector<std::string>& args);

// The host's own GLEW on the context just made current, and its version.
// False with the reason when GLEW cannot start.
bool initialiseGlew(int* major, int* minor, std::string* error);

}  // namespace platform
}  // namespace kvhost
