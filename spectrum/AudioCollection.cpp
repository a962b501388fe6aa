/*
 * Walks a folder and takes the files that count as audio, first by extension and, only when the
 * name says nothing, by the signature in their first bytes. The paths and the count of each kind
 * grow together in one AudioFiles, and the counts are then put into words for the closing message.
 * The kinds are views of string literals, so they outlive the names and bytes they were found
 * from.
 */
#include "spectrum/AudioCollection.h"

#include <array>
#include <cstdint>
#include <utility>

#include "frontend/AsciiCase.h"
#include "platform/CheckedInput.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/FolderWalk.h"

namespace kelvane {
namespace {

// No extension here is the end of another (".aiff" does not end in ".aif"), so at most one entry
// matches a name and the order is free.
constexpr std::pair<std::string_view, std::string_view> kExtensions[] = {
    {".mp3", "MP3"},   {".mp2", "MP3"},   {".flac", "FLAC"}, {".wav", "WAV"}, {".aif", "AIFF"},
    {".aiff", "AIFF"}, {".aifc", "AIFF"}, {".m4a", "M4A"},   {".mp4", "M4A"}, {".ogg", "Ogg"},
    {".oga", "Ogg"},   {".opus", "Opus"}, {".wv", "WavPack"}};

// Enough of the start for every signature below.
constexpr std::size_t kSignatureBytes = 12;

std::string ReadStart(const std::string& path) {
  const platform::CheckedInput input(path);
  if (input.state() != platform::CheckedInput::State::kOpen) return {};
  std::array<std::uint8_t, kSignatureBytes> bytes{};
  const std::size_t read = input.ReadAt(0, bytes);
  // Only the bytes read are returned: a file of 5 bytes gives 5 characters, without the array's
  // zeros.
  return {reinterpret_cast<const char*>(bytes.data()), read};
}

}  // namespace

std::string_view AudioKindOfName(std::string_view name) {
  for (const auto& [extension, kind] : kExtensions) {
    if (EndsWithIgnoringCase(name, extension)) return kind;
  }
  return {};
}

std::string_view AudioKindOfContent(std::string_view start) {
  const auto at = [&](std::size_t offset, std::string_view signature) {
    // The length test makes a short start a plain mismatch and keeps substr within range.
    return start.size() >= offset + signature.size() &&
           start.substr(offset, signature.size()) == signature;
  };
  if (at(0, "fLaC")) return "FLAC";
  // The longest signature: 4 bytes at offset 8 end at byte 12, which sets kSignatureBytes. Bytes 4
  // to 7 hold a size and are not compared.
  if (at(0, "RIFF") && at(8, "WAVE")) return "WAV";
  if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return "AIFF";
  if (at(4, "ftyp")) return "M4A";
  // Opus audio in an Ogg container begins the same way, so content alone gives "Ogg"; "Opus" comes
  // only from the extension.
  if (at(0, "OggS")) return "Ogg";
  if (at(0, "wvpk")) return "WavPack";
  // A bare MPEG frame sync is two bytes that any file may hold: only the tag says MP3.
  if (at(0, "ID3")) return "MP3";
  return {};
}

AudioFiles CollectAudioFiles(const std::string& folder, std::size_t& skipped) {
  AudioFiles files;
  platform::WalkFiles(
      folder,
      [&](const std::string& relativePath) {
        const std::string path = platform::JoinPath(folder, relativePath);
        std::string_view kind = AudioKindOfName(relativePath);
        // The name wins: a file called x.mp3 counts as MP3 whatever it holds, and is not opened
        // here.
        if (kind.empty()) kind = AudioKindOfContent(ReadStart(path));
        if (kind.empty()) return;
        files.paths.push_back(path);
        ++files.kinds[std::string(kind)];
      },
      [&skipped](const std::string& path, const std::string& reason) {
        // Added to the caller's count, which is not reset here.
        ++skipped;
        platform::WriteProgramMessage("cannot read " + path + ": " + reason + "; skipped");
      });
  platform::WriteProgramMessage("took " + std::to_string(files.paths.size()) + " audio files" +
                                (files.kinds.empty() ? "" : ": " + KindsInWords(files.kinds)));
  return files;
}

std::string KindsInWords(const std::map<std::string, std::size_t>& kinds) {
  std::string words;
  // The map gives the kinds in byte order, "M4A" before "MP3". No kinds give an empty string.
  for (const auto& [kind, count] : kinds) {
    words += (words.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
  }
  return words;
}

}  // namespace kelvane
