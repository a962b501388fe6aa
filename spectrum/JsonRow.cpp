#include "spectrum/JsonRow.h"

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

}  // namespace

PageRow PageRowOfJson(std::string_view line) {
  // Without exceptions from the parser: what it found wrong is said in the parse error.
  const Json object = Json::parse(line, nullptr, false);
  if (object.is_discarded()) Reject("not JSON");
  if (!object.is_object()) Reject("not a JSON object");
  PageRow row;
  row.checked = true;
  row.path = Text(object, "path");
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
  row.assessment = AssessmentOf(object);
  row.assessmentReason = Text(object, "reason");
  row.note = "no picture";
  return row;
}

}  // namespace kelvane
