#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "analyzer/Mp3Analyzer.h"
#include "frontend/ResultCode.h"

namespace kelvane {

// The command-line front end: chooses what a run does, runs the checks and builds the result
// code that becomes the exit value. Its operations are defined in Program.cpp; each hands the
// work to the unit that holds it (SingleFileCheck, BatchCheck, ResultCode, Report).
class Program {
 public:
  Program() = delete;

  enum class Behaviour { kUsage, kVersion, kSingleFile, kFolder, kMultipleFiles };

  // What a run met besides its result code, for the exit status: parts of a folder it could not
  // read and skipped, and what else it could not do (each said at the end of the run).
  struct RunNotes {
    std::size_t skippedEntries = 0;
    std::vector<std::string> shortfalls;
  };

  // The whole of kelvane's main, for its arguments (without the program's own name): the
  // behaviour they choose, the watch for interruptions, and the exit value (as RunProgramMain).
  static std::int32_t Main(const std::vector<std::string>& args);
  static Behaviour ChooseBehaviour(const std::vector<std::string>& args);
  // The behaviour chosen already, without the interruption watch and the exit status.
  static std::int32_t Run(const std::vector<std::string>& args, Behaviour behaviour,
                          RunNotes& notes);

  static std::int32_t CheckSingleFile(const std::string& path);
  // `mode` is Mode::kAllFiles for a folder, Mode::kMultiFiles for several files.
  static std::int32_t CheckMultipleFiles(Mode mode, const std::vector<std::string>& files);
  static MatchState CheckInternal(const std::string& path, std::uint32_t& fake,
                                  std::uint32_t& fail);
  static std::int32_t GetSuggestedThreadCount();

  // Throws ModeError for a mode above 2.
  static std::int32_t BuildSuccessResult(std::uint8_t mode, std::uint32_t a, std::uint32_t b,
                                         std::uint32_t c);
  static std::int32_t BuildErrorResult(std::int32_t code);

  static void WriteCsvValue(const std::string& path, std::int32_t bitRate, std::int32_t frequency,
                            std::int32_t realRate, MatchState matched);

  // Guards the report lines of a batch together with its counters.
  static std::mutex OutputLock;
};

}  // namespace kelvane
