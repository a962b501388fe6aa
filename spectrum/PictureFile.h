#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/HeldFolder.h"

namespace kelvane {

// The ending of the pictures' names.
inline constexpr std::string_view kPictureEnding = ".png";

// The bytes that every PNG file begins with.
inline constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P',  'N',  'G',
                                                           '\r', '\n', 0x1A, '\n'};

// Whether an argument names a picture: it ends in ".png", letters in any case.
bool IsPictureName(const std::string& argument);

// The folder that the picture of `file` goes to when the user names none: the file's own folder,
// opened now (before the check) and held, so that the picture lands there whatever becomes of
// its path meanwhile; nothing when it cannot be opened (a link there is not followed).
std::optional<platform::HeldFolder> OpenFolderOfFile(const std::string& file);

// Writes the picture of `file` where a person looks for it: FILE.png in its folder (held by
// OpenFolderOfFile) when that folder takes new files, else NAME.png in the current folder; never
// over an existing file (the next free name, FILE-2.png up to FILE-1000.png, is taken instead,
// and the current folder when all are taken). Returns the path written. Throws
// std::runtime_error or std::system_error when no such file can be written.
std::string WritePictureBesideFile(const std::optional<platform::HeldFolder>& folder,
                                   const std::string& file, const std::string& png);

// The picture that the user named: its folder opened and held, and its name there.
struct NamedPicture {
  platform::HeldFolder folder;
  std::string name;
};

// Opens the folder of the named picture. Throws std::runtime_error when something other than a
// PNG picture is there (it is never replaced), or std::system_error.
NamedPicture OpenNamedPicture(const std::string& path);

// Writes the picture in place of the PNG picture there, if any; refuses (std::runtime_error) what
// became anything else meanwhile.
void WriteNamedPicture(const NamedPicture& picture, const std::string& png);

// The picture's name for a file of that name: "song.mp3" and 1 give "song.mp3.png", 2 gives
// "song.mp3-2.png". A name longer than a folder takes (255 bytes) loses the end of the file's
// part, cut between UTF-8 characters, so that the number and ".png" stay.
std::string PictureName(const std::string& fileName, int number);

}  // namespace kelvane
