#pragma once

#include <string>

namespace kelvane {

// Writes the picture of `file` where a person looks for it: FILE.png beside the file when that
// folder takes new files, else NAME.png in the current folder; never over an existing file (the
// next free name, FILE-2.png and so on, is taken instead). Returns the path written. Throws
// std::runtime_error or std::system_error when no such file can be written.
std::string WritePictureBesideFile(const std::string& file, const std::string& png);

// Writes the picture to the path the user named, in place of any file there.
void WritePictureTo(const std::string& path, const std::string& png);

// The name with a number before its ending: "song.mp3.png" and 2 give "song.mp3-2.png"; 1 gives
// the name itself.
std::string NumberedName(const std::string& name, int number);

}  // namespace kelvane
