#pragma once

#include <string>
#include <vector>

namespace kelvane {

// Every file below the folder whose name ends in ".mp3" in any case, each path being the folder
// as given joined with the file's relative path (never made absolute). Entries that cannot be
// read are named on standard error and counted in `skipped`, and the rest is still collected.
std::vector<std::string> CollectMp3Files(const std::string& folder, std::size_t& skipped);

// Whether a file name ends in ".mp3", letters in any case.
bool HasMp3Extension(const std::string& name);

}  // namespace kelvane
