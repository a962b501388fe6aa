#include "spectrum/JsonRow.h"

#include <cctype>
#include <limits>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "analyzer/Assessment.h"
#include "analyzer/EncoderHeader.h"

namespace kelvane {
namespace {

using Json = nlohmann::json;

[[noreturn]] void Reject(const std::string& why) { throw std::invalid_argument(why); }

const Json& Member(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) Reject(std::string("no \"") + name + "\" field");
  return *found;
}

std::string Text(const Json& object, const char* name) {
  const Json& value = Member(object, name);
  if (!value.is_string()) Reject(std::string("\"") + name + "\" is not a string");
  return value.get<std::string>();
}

std::int32_t Integer(const Json& value, const char* name) {
  constexpr std::int64_t kLeast = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
  const bool fits = value.is_number_unsigned()
                        ? value.get<std::uint64_t>() <= std::uint64_t{kMost}
                        : value.is_number_integer() && value.get<std::int64_t>() >= kLeast &&
                              value.get<std::int64_t>() <= kMost;
  if (!fits) Reject(std::string("\"") + name + "\" is not a 32-bit integer");
  return static_cast<std::int32_t>(value.get<std::int64_t>());
}

// A text the check may not have found (or an earlier version did not write): null or left out
// as empty.
std::string KnownText(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return {};
  return Text(object, name);
}

// A value the check may not have found: null (or left out) as -1.
std::int32_t Known(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return -1;
  const std::int32_t value = Integer(*found, name);
  if (value < 0) Reject(std::string("\"") + name + "\" is negative");
  return value;
}

MatchState VerdictOf(const Json& object) {
  const Json& verdict = Member(object, "verdict");
  if (verdict.is_null()) return MatchState::kAbsent;
  if (!verdict.is_boolean()) Reject("\"verdict\" is not true, false or null");
  return verdict.get<bool>() ? MatchState::kMatched : MatchState::kNotMatched;
}

std::string AssessmentOf(const Json& object) {
  std::string name = Text(object, "assessment");
  for (const AssessmentKind kind :
       {AssessmentKind::kConsistent, AssessmentKind::kLossySourced, AssessmentKind::kUnreliable}) {
    if (name == AssessmentName(kind)) return name;
  }
  Reject("\"assessment\" is not consistent, lossy-sourced or unreliable");
}

EncodingMode ModeOf(const Json& object) {
  const auto found = object.find("mode");
  if (found == object.end() || found->is_null()) return EncodingMode::kUnknown;
  if (found->is_string()) {
    for (const EncodingMode mode :
         {EncodingMode::kConstant, EncodingMode::kVariable, EncodingMode::kAverage}) {
      if (found->get<std::string>() == EncodingModeName(mode)) return mode;
    }
  }
  Reject("\"mode\" is not cbr, vbr, abr or null");
}

// --json writes a byte of a name that is not UTF-8 as the escape \u0080 to \u00ff, and every
// character of UTF-8 as it is, so such an escape stands for the byte. A parser reads it as the
// character of that number; written as U+10FC80 to U+10FCFF instead (private use, as a
// surrogate pair), the character is known after parsing and turned back into its byte. A line
// that holds one of those characters itself is read as it is.
constexpr std::string_view kByteMarks[] = {"\xF4\x8F\xB2", "\xF4\x8F\xB3"};

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool HoldsByteMarks(std::string_view line) {
  for (const std::string_view mark : kByteMarks) {
    if (line.find(mark) != std::string_view::npos) return true;
  }
  return false;
}

std::string WithBytesMarked(std::string_view line) {
  std::string marked;
  for (std::size_t i = 0; i < line.size(); ++i) {
    marked += line[i];
    if (line[i] != '\\' || i + 1 == line.size()) continue;
    const std::string_view escape = line.substr(i + 1, 5);
    if (escape.size() == 5 && escape.starts_with("u00") &&
        std::string_view("89abcdefABCDEF").find(escape[3]) != std::string_view::npos &&
        IsHexDigit(escape[4])) {
      marked += "udbff\\udc";
      marked += escape.substr(3, 2);
      i += 5;
    } else {
      marked += line[++i];  // the escaped character, a backslash too
    }
  }
  return marked;
}

std::string WithMarkedBytes(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = std::string_view(text).substr(i);
    if (rest.size() >= 4 && (rest.starts_with(kByteMarks[0]) || rest.starts_with(kByteMarks[1]))) {
      // F4 8F B2 80 .. F4 8F B3 BF: U+10FC80 .. U+10FCFF, the byte 0x80 .. 0xFF.
      bytes += static_cast<char>(0x80 | ((rest[2] & 0x01) << 6) | (rest[3] & 0x3F));
      i += 3;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

}  // namespace

PageRow PageRowOfJson(std::string_view line) {
  const bool marked = !HoldsByteMarks(line);
  // The parser throws nothing: a line is JSON or it is not.
  const Json object =
      Json::parse(marked ? WithBytesMarked(line) : std::string(line), nullptr, false);
  if (object.is_discarded()) Reject("not JSON");
  if (!object.is_object()) Reject("not a JSON object");
  PageRow row;
  row.checked = true;
  row.path = Text(object, "path");
  if (marked) row.path = WithMarkedBytes(row.path);
  row.matched = VerdictOf(object);
  const std::int32_t code = Integer(Member(object, "code"), "code");
  if (code > 0) Reject("\"code\" is positive");
  row.frequency = Known(object, "cutoff_hz");
  row.realRate = Known(object, "estimate_kbps");
  if (row.matched == MatchState::kAbsent) {
    if (code == 0) Reject("a file without a verdict has no error code");
    // The code is the measurement's, or, with a cut-off found, the estimate's.
    (row.frequency < 0 ? row.frequency : row.realRate) = code;
  } else if (code != 0 || row.frequency < 0 || row.realRate < 0) {
    Reject("a file with a verdict needs \"cutoff_hz\", \"estimate_kbps\" and the code 0");
  }
  row.bitRate = Known(object, "declared_kbps");
  row.sampleRate = Known(object, "sample_rate");
  row.channels = Known(object, "channels");
  row.mode = ModeOf(object);
  row.codec = KnownText(object, "codec");
  row.bitDepth = Known(object, "bit_depth");
  row.assessment = AssessmentOf(object);
  row.assessmentReason = Text(object, "reason");
  row.note = "no picture";
  return row;
}

}  // namespace kelvane
