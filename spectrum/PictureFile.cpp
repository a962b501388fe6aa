#include "spectrum/PictureFile.h"

#include <stdexcept>

#include "frontend/AsciiCase.h"
#include "platform/OutputFile.h"

namespace kelvane {
namespace {

constexpr int kMostNumberedNames = 1000;
// The longest name that folders take: NAME_MAX bytes on POSIX systems, and as many UTF-16 units
// (never more than the bytes of its UTF-8) on Windows.
constexpr std::size_t kLongestName = 255;

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Whether the folder took the picture: the path written, or nothing when it takes no new files
// or every numbered name in it is taken.
std::optional<std::string> WriteInFolder(const platform::HeldFolder& folder,
                                         const std::string& fileName, const std::string& png) {
  for (int number = 1; number <= kMostNumberedNames; ++number) {
    const std::string name = PictureName(fileName, number);
    switch (platform::WriteNewFile(folder, name, platform::AsBytes(png))) {
      case platform::NewFile::kWritten:
        return folder.path() + name;
      case platform::NewFile::kFolderNotWritable:
        return std::nullopt;
      case platform::NewFile::kNameTaken:
        break;
    }
  }
  return std::nullopt;
}

// A named picture replaces nothing but a PNG picture; `shown` is how messages name it.
void RefuseAnythingButAPicture(const NamedPicture& picture, const std::string& shown) {
  if (platform::ExistingFileAt(picture.folder, picture.name, kPngSignature) ==
      platform::ExistingFile::kOther) {
    throw std::runtime_error("refusing to write the picture over " + shown +
                             ": it is not a PNG picture");
  }
}

}  // namespace

bool IsPictureName(const std::string& argument) {
  return EndsWithIgnoringCase(argument, kPictureEnding);
}

std::string PictureName(const std::string& fileName, int number) {
  const std::string ending =
      (number == 1 ? std::string() : "-" + std::to_string(number)) + std::string(kPictureEnding);
  std::size_t kept = fileName.size();
  if (kept + ending.size() > kLongestName) {
    kept = kLongestName - ending.size();
    while (kept > 0 && IsUtf8Continuation(fileName[kept])) --kept;
  }
  return fileName.substr(0, kept) + ending;
}

std::optional<platform::HeldFolder> OpenFolderOfFile(const std::string& file) {
  try {
    return platform::OpenOutputFolder(platform::FolderOfPath(file));
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

std::string WritePictureBesideFile(const std::optional<platform::HeldFolder>& folder,
                                   const std::string& file, const std::string& png) {
  const std::string fileName = platform::NameInPath(file);
  if (folder) {
    if (std::optional<std::string> written = WriteInFolder(*folder, fileName, png)) {
      return *written;
    }
  }
  if (!folder || !folder->path().empty()) {
    if (std::optional<std::string> written =
            WriteInFolder(platform::OpenOutputFolder(""), fileName, png)) {
      return *written;
    }
  }
  throw std::runtime_error("no picture of " + file +
                           ": neither its folder nor the current folder takes one more picture");
}

NamedPicture OpenNamedPicture(const std::string& path) {
  NamedPicture picture{platform::OpenOutputFolder(platform::FolderOfPath(path)),
                       platform::NameInPath(path)};
  RefuseAnythingButAPicture(picture, path);
  return picture;
}

void WriteNamedPicture(const NamedPicture& picture, const std::string& png) {
  RefuseAnythingButAPicture(picture, picture.folder.path() + picture.name);
  platform::ReplaceFile(picture.folder, picture.name, platform::AsBytes(png));
}

}  // namespace kelvane
