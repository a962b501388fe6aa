#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/Program.h"

namespace kelvane {

// kelvane-spectrum FILE [PICTURE]: the check of the file as kelvane makes it (its header, its
// report line and its result code), then its picture, written to PICTURE (which must be new or a
// PNG picture; it is opened before the check) or beside the file. Says on standard error why the
// check gave no verdict, and where the picture went; a verdict whose picture could not be
// written is a shortfall of the run.
std::int32_t RunSingleReport(const std::string& file, const std::optional<std::string>& picture,
                             Program::RunNotes& notes);

// kelvane-spectrum FILE FILE ...: the files checked as kelvane checks them (the same lines,
// summary and result code), each one's picture beside it, as for one file.
std::int32_t RunFilesReport(const std::vector<std::string>& files, Program::RunNotes& notes);

}  // namespace kelvane
