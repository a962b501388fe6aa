/*
 * Turns one checked file into a JSON object on a single line. JsonLine joins the fields in a fixed
 * order from small helpers that return finished JSON text, with null for what the check did not
 * find. PageRowOfJson in JsonRow.cpp reads these lines back, so field names, the use of null and
 * the escapes of JsonString have to stay in step with it.
 */
#include "spectrum/JsonLine.h"

#include <cmath>
#include <cstdio>

#include "analyzer/SecondOpinion.h"
#include "frontend/AsciiCase.h"
#include "frontend/CsvLine.h"
#include "frontend/ResultCode.h"
#include "spectrum/UnicodeText.h"

namespace kelvane {
namespace {

std::string Escaped(unsigned code) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", code);
  return escape;
}

// The value must already be JSON text, quoted if it is a string; neither it nor the name is
// escaped here.
std::string Field(std::string_view name, const std::string& value) {
  return "\"" + std::string(name) + "\":" + value;
}

std::string Number(std::int32_t value) { return std::to_string(value); }
// A value that the check could not find is null.
std::string Known(std::int32_t value) { return value >= 0 ? Number(value) : "null"; }

// Empty becomes null, which KnownText in JsonRow.cpp reads back as empty.
std::string Text(std::string_view value) { return value.empty() ? "null" : JsonString(value); }

// The digits are fixed, so 12 with one digit is "12.0".
std::string Decimal(double value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

// The report's True, False or null as JSON's true, false or null.
std::string VerdictOf(MatchState matched) {
  std::string verdict(MatchStateText(matched));
  for (char& c : verdict) c = AsciiLower(c);
  return verdict;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte == '"' || byte == '\\') {
      json += '\\';
      json += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      json += Escaped(byte);
    } else if (byte < 0x80) {
      json += static_cast<char>(byte);
    } else if (const std::size_t length = Utf8SequenceLength(text); length > 0) {
      json.append(text.substr(0, length));
      // The last byte of the sequence is left for the common step below: of a two-byte character,
      // one byte goes here and one there.
      text.remove_prefix(length - 1);
    } else {
      json += Escaped(byte);
    }
    text.remove_prefix(1);
  }
  return json + "\"";
}

std::string JsonLine(const CheckedFile& file) {
  const SecondOpinion& opinion = file.opinion;
  const EncoderHeader& header = opinion.header;
  // A negative frequency is an error code, not a cut-off, so cutoff_hz is null and the code field
  // carries the error. The reader puts the code back into the frequency if the cut-off is null,
  // otherwise into the estimate.
  const bool measured = file.frequency >= 0;
  // Decides the three wall fields together, so they are all null or all given.
  const bool walled = opinion.wall.wall >= 0;
  const std::string_view mode = EncodingModeName(header.mode);
  std::string line = "{" + Field("path", JsonString(file.path));
  line += "," + Field("verdict", VerdictOf(file.matched));
  line += "," + Field("code", Number(CheckFailureCode(file.frequency, file.realRate)));
  line += "," + Field("cutoff_hz", measured ? Number(file.frequency) : "null");
  line += "," + Field("estimate_kbps", Known(file.realRate));
  line += "," + Field("format", Text(opinion.stream.format));
  line += "," + Field("codec", Text(opinion.stream.codec));
  line += "," + Field("bit_depth", Known(opinion.stream.bitDepth));
  // Zero counts as not found here, unlike in Known, which writes it as 0.
  line += "," + Field("declared_kbps", file.bitRate > 0 ? Number(file.bitRate) : "null");
  line += "," + Field("sample_rate", opinion.sampleRate > 0 ? Number(opinion.sampleRate) : "null");
  line += "," + Field("channels", Known(Channels(opinion)));
  line += "," + Field("layer", header.frame ? Number(header.layer) : "null");
  line += "," + Field("mode", mode.empty() ? "null" : JsonString(mode));
  line += "," + Field("encoder", header.encoder.empty() ? "null" : JsonString(header.encoder));
  line += "," + Field("preset", header.preset.empty() ? "null" : JsonString(header.preset));
  line += "," + Field("encoder_lowpass_hz", header.lowpass > 0 ? Number(header.lowpass) : "null");
  line += "," + Field("expected_hz", Known(opinion.assessment.expected));
  line += "," + Field("wall_hz", walled ? Number(opinion.wall.wall) : "null");
  line += "," + Field("wall_db", walled ? Decimal(opinion.wall.depth, 1) : "null");
  line += "," + Field("wall_share", walled ? Decimal(opinion.wall.share, 2) : "null");
  // The assessment and its reason are written as strings even when empty, since the reader refuses
  // null for them.
  line += "," + Field("assessment", JsonString(AssessmentName(opinion.assessment.kind)));
  line += "," + Field("fits_kbps", Known(opinion.assessment.fitsRate));
  line += "," + Field("reason", JsonString(opinion.assessment.reason));
  return line + "}";
}

}  // namespace kelvane
