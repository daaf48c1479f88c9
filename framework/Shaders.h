// GLSL texts shared by every program; embedded from framework/glsl/.
#pragma once

#include <string>

namespace kelvaro {

extern const char* const sharedVertexStage;
extern const char* const commonPrelude;
extern const char* const noisePrelude;

// The full fragment text of a program: version line, the two shared preludes,
// the kind prelude, then the body with its line numbers restarted at 1 so
// compiler messages point into the body. A null text counts as empty.
std::string assembleFragmentText(const char* kindPrelude, const char* body);

}  // namespace kelvaro
