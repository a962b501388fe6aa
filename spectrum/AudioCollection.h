#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// The audio files below a folder that kelvane-spectrum checks, and how many of each kind.
struct AudioFiles {
  std::vector<std::string> paths;            // the folder as given joined with each relative path
  std::map<std::string, std::size_t> kinds;  // "FLAC", "MP3", ...: the number of files of each
};

// The kind of audio a file name says ("MP3", "FLAC", "WAV", "AIFF", "M4A", "Ogg", "Opus",
// "WavPack"), by its extension in any case; empty for any other name.
std::string_view AudioKindOfName(std::string_view name);

// The kind of audio the first bytes of a file say (its container's signature); empty for any
// other.
std::string_view AudioKindOfContent(std::string_view start);

// Every file below the folder whose name or content says it is audio of a kind that the check
// decodes, and says on standard error how many it took of each kind. Entries that cannot be
// read are named on standard error and counted in `skipped`.
AudioFiles CollectAudioFiles(const std::string& folder, std::size_t& skipped);

// "3 FLAC, 1 MP3": the counts of each kind, in words.
std::string KindsInWords(const std::map<std::string, std::size_t>& kinds);

}  // namespace kelvane
