// kvhost validate: drives a plug-in library the way careless hosts do and
// reports every check that fails. Each library runs in a fresh process so
// that a crash is reported instead of ending the run.
#pragma once

#include <string>
#include <vector>

namespace kvhost {

namespace validation {
struct Options;
class Report;
// The checks themselves, in this process.
void validateLibrary(const std::string& path, const Options& options, Report& report);
void validatePair(const std::string& first, const std::string& second, const Options& options, Report& report);
}  // namespace validation

// kvhost validate [--seed N] [--frames N] [--jobs N] [--verbose] [--in-process] LIB...
int commandValidate(const std::vector<std::string>& args);
// kvhost validate-pair [--verbose] [--in-process] LIB_A LIB_B
int commandValidatePair(const std::vector<std::string>& args);

}  // namespace kvhost
