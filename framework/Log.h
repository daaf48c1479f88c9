// One log function for every line the framework writes: "[Kelvaro FX] " +
// level + ": " + text, handed to the host's registered log function at once.
#pragma once

#include <string>

namespace kelvaro {

void logMessage(const char* level, const std::string& text);
void logError(const std::string& text);
void logInfo(const std::string& text);

}  // namespace kelvaro
