#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/Program.h"

namespace kelvane {

// kelvane-spectrum --from-json LINES OUTDIR: the report page of files checked before, by
// --json runs on one machine or many (their lines put together in one file), written to the
// report folder as a folder's report writes it (see RunFolderReport) without checking anything
// again, and without pictures. Empty lines are passed over. Throws, writing nothing, when the
// file cannot be read or a line is not one of --json's, naming the line and what is wrong with
// it. Returns the result code of kelvane FOLDER for the same files.
std::int32_t RunMergedReport(const std::string& linesFile, const std::string& reportFolder,
                             const std::vector<std::string>& commandLine);

}  // namespace kelvane
