#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analyzer/Mp3Analyzer.h"

namespace kelvane {

struct SecondOpinion;

// A string as JSON text, quoted: '"', '\' and control characters escaped; a byte that is not
// part of UTF-8 written as the code point of the same number (U+0080 to U+00FF).
std::string JsonString(std::string_view text);

// The values of one checked file, as its report line has them, and its second opinion.
struct CheckedFile {
  const std::string& path;
  std::int32_t bitRate;
  std::int32_t frequency;
  std::int32_t realRate;
  MatchState matched;
  const SecondOpinion& opinion;
};

// The file's JSON object on one line, without its terminator.
std::string JsonLine(const CheckedFile& file);

}  // namespace kelvane
