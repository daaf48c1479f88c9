/*
 * Joins level and text into one line for FFGLLogToHost; a null level is written as empty text.
 */
#include "framework/Log.h"

#include "ffgl/FFGLPluginInfo.h"

namespace kelvaro {

void logMessage(const char* level, const std::string& text) {
    std::string line = "[Kelvaro FX] ";
    line += level ? level : "";
    line += ": ";
    line += text;
    FFGLLogToHost(line.c_str());
}

void logError(const std::string& text) { logMessage("error", text); }

void logInfo(const std::string& text) { logMessage("info", text); }

}  // namespace kelvaro
