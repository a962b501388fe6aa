// Writes the C++ source of the report page's Unicode tables from the build machine's ICU:
// the characters a name may hold that show nothing or reorder the text around them, and each
// character's confusable skeleton (Unicode's UTS #39 data, as ICU's spoof checker applies it).
// A table of a few hundred kilobytes instead of ICU's 30 MB of data linked into a static program,
// and the same on every system the program is built for.
//
// Usage: MakeUnicodeTables OUTPUT.cpp

#include <unicode/uchar.h>
#include <unicode/uspoof.h>
#include <unicode/utf8.h>
#include <unicode/uversion.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string Utf8(UChar32 c) {
  char bytes[U8_MAX_LENGTH];
  int32_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, c);
  return std::string(bytes, static_cast<std::size_t>(length));
}

// Shown as an escape on the page: format characters (bidirectional controls, zero-width
// characters, tags), the default-ignorable ones (variation selectors, fillers), controls and
// the line and paragraph separators.
bool IsHidden(UChar32 c) {
  const int8_t type = u_charType(c);
  return type == U_FORMAT_CHAR || type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR ||
         type == U_PARAGRAPH_SEPARATOR ||
         u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// A character whose skeleton starts at `offset` in the text and ends where the next one's starts.
void Entry(std::string& entries, UChar32 c, std::size_t offset) {
  char entry[48];
  std::snprintf(entry, sizeof entry, "    {0x%04X, %zu},\n", static_cast<unsigned>(c), offset);
  entries += entry;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: MakeUnicodeTables OUTPUT.cpp\n";
    return 2;
  }
  UErrorCode status = U_ZERO_ERROR;
  USpoofChecker* checker = uspoof_open(&status);
  if (U_FAILURE(status)) {
    std::cerr << "MakeUnicodeTables: no spoof checker: " << u_errorName(status) << "\n";
    return 1;
  }
  std::vector<std::pair<UChar32, UChar32>> hidden;
  std::string skeletons;
  std::string entries;
  std::size_t entryCount = 0;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (U_IS_SURROGATE(c)) continue;
    if (IsHidden(c)) {
      if (!hidden.empty() && hidden.back().second == c - 1) {
        hidden.back().second = c;
      } else {
        hidden.emplace_back(c, c);
      }
    }
    const std::string text = Utf8(c);
    std::string skeleton;
    // Unicode 15.1's skeleton drops the default-ignorable characters; ICU 72's does not yet.
    if (!u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
      char buffer[256];
      status = U_ZERO_ERROR;
      const int32_t length =
          uspoof_getSkeletonUTF8(checker, 0, text.data(), static_cast<int32_t>(text.size()), buffer,
                                 sizeof buffer, &status);
      if (U_FAILURE(status)) {
        std::cerr << "MakeUnicodeTables: no skeleton of U+" << std::hex << c << ": "
                  << u_errorName(status) << "\n";
        return 1;
      }
      skeleton.assign(buffer, static_cast<std::size_t>(length));
    }
    if (skeleton == text) continue;
    Entry(entries, c, skeletons.size());
    ++entryCount;
    skeletons += skeleton;
  }
  uspoof_close(checker);
  // The end of the last skeleton.
  Entry(entries, 0x110000, skeletons.size());

  std::ofstream out(argv[1], std::ios::binary);
  out << "// Made by tools/MakeUnicodeTables.cpp from ICU " U_ICU_VERSION " (Unicode "
      << U_UNICODE_VERSION << "); not to be edited.\n\n#include \"spectrum/UnicodeTables.h\"\n\n"
      << "namespace kelvane::unicode {\n\nconst CodePointRange kHiddenRanges[] = {\n";
  for (const auto& [first, last] : hidden) {
    char line[48];
    std::snprintf(line, sizeof line, "    {0x%04X, 0x%04X},\n", static_cast<unsigned>(first),
                  static_cast<unsigned>(last));
    out << line;
  }
  out << "};\nconst std::span<const CodePointRange> kHidden(kHiddenRanges);\n\n"
      << "const Skeleton kSkeletonEntries[] = {\n"
      << entries
      << "};\nconst std::span<const Skeleton> kSkeletons(kSkeletonEntries);\n\n"
      // Bytes, not one string literal: that would be longer than compilers need to accept.
      << "const unsigned char kSkeletonBytes[] = {";
  for (std::size_t at = 0; at < skeletons.size(); ++at) {
    char byte[16];
    std::snprintf(byte, sizeof byte, "%s0x%02X,", at % 16 == 0 ? "\n    " : " ",
                  static_cast<unsigned char>(skeletons[at]));
    out << byte;
  }
  out << "\n};\nconst std::string_view kSkeletonText(reinterpret_cast<const "
         "char*>(kSkeletonBytes),\n"
      << "                                        sizeof kSkeletonBytes);\n\n"
      << "}  // namespace kelvane::unicode\n";
  std::cerr << "MakeUnicodeTables: " << hidden.size() << " ranges, " << entryCount
            << " skeletons\n";
  return out ? 0 : 1;
}
