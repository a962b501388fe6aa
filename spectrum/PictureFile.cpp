#include "spectrum/PictureFile.h"

#include <optional>
#include <stdexcept>

#include "platform/OutputFile.h"

namespace kelvane {
namespace {

constexpr std::string_view kPictureEnding = ".png";
constexpr int kMostNumberedNames = 1000;

// Whether the folder took the picture: the path written, or nothing when it takes no new files.
std::optional<std::string> WriteInFolder(const std::string& folder, const std::string& name,
                                         const std::string& png) {
  for (int number = 1; number <= kMostNumberedNames; ++number) {
    const std::string path = folder + NumberedName(name, number);
    switch (platform::WriteNewFile(path, platform::AsBytes(png))) {
      case platform::NewFile::kWritten:
        return path;
      case platform::NewFile::kFolderNotWritable:
        return std::nullopt;
      case platform::NewFile::kNameTaken:
        break;
    }
  }
  throw std::runtime_error("every name from " + folder + name + " to " +
                           NumberedName(name, kMostNumberedNames) + " is taken");
}

}  // namespace

std::string NumberedName(const std::string& name, int number) {
  if (number == 1) return name;
  const std::size_t ending =
      name.ends_with(kPictureEnding) ? name.size() - kPictureEnding.size() : name.size();
  return name.substr(0, ending) + "-" + std::to_string(number) + name.substr(ending);
}

std::string WritePictureBesideFile(const std::string& file, const std::string& png) {
  const std::string name = platform::NameInPath(file) + std::string(kPictureEnding);
  const std::string besideFile = platform::FolderOfPath(file);
  if (std::optional<std::string> written = WriteInFolder(besideFile, name, png)) return *written;
  if (!besideFile.empty()) {
    if (std::optional<std::string> written = WriteInFolder("", name, png)) return *written;
  }
  throw std::runtime_error("neither the file's folder nor the current folder takes new files");
}

void WritePictureTo(const std::string& path, const std::string& png) {
  platform::ReplaceFile(path, platform::AsBytes(png));
}

}  // namespace kelvane
