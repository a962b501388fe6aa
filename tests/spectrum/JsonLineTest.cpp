/*
 * Compares the JSON text written for a checked file, character by character, so the order of the
 * fields, their rounding and their nulls are all fixed here. The string escaping is tested first,
 * then whole lines: one for a file with a verdict, one for a check that failed, and one where the
 * cut-off was found but no estimate. PageRowOfJson reads such lines back, so a change here
 * concerns the reader too.
 */
#include "spectrum/JsonLine.h"

#include <gtest/gtest.h>

#include <string>

#include "analyzer/ErrorCodes.h"
#include "analyzer/SecondOpinion.h"

namespace kelvane {
namespace {

TEST(JsonString, EscapesWhatJsonNeedsAndKeepsUtf8) {
  // A byte that is not part of valid UTF-8 becomes an escape with its own value, so `\xC0\xAF`
  // gives two escapes, while valid characters stay as they are. The explicit length 15 keeps the
  // NUL inside the third text.
  const std::pair<std::string, std::string> cases[] = {
      {"plain.mp3", "\"plain.mp3\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("tab\tnew\nnul\0end", 15), "\"tab\\u0009new\\u000anul\\u0000end\""},
      {"\x7F", "\"\\u007f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5\""},
      // Bytes that are not UTF-8: a lone continuation, an overlong form, a surrogate, a cut
      // sequence.
      {"\x80", "\"\\u0080\""},
      {"\xC0\xAF", "\"\\u00c0\\u00af\""},
      {"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\""},
      {"\xE2\x82", "\"\\u00e2\\u0082\""},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(JsonString(text), json);
}

TEST(JsonLine, WritesEveryFieldOfACheckedFile) {
  SecondOpinion opinion;
  opinion.header = {.frame = true,
                    .layer = 3,
                    .sampleRate = 44100,
                    .channels = 2,
                    .bitRate = 320,
                    .mode = EncodingMode::kConstant,
                    .encoder = "LAME3.100",
                    .lowpass = 20500,
                    .preset = "CBR 320"};
  // Both wall figures are rounded on the way out: the depth 31.26 is written as 31.3 and the share
  // 0.917 as 0.92.
  opinion.wall = {
      .read = true, .audibleShare = 1, .top = 16500, .wall = 16612, .depth = 31.26, .share = 0.917};
  opinion.sampleRate = 44100;
  // A bit depth of -1 means unknown and is written as null. The profile and the seconds do not
  // appear in the line.
  opinion.stream = {.format = "mp3",
                    .codec = "mp3",
                    .profile = "",
                    .bitDepth = -1,
                    .bitRate = 320,
                    .seconds = 20,
                    .channels = 1};  // the frame header's count comes first
  // After the kind come the expected cut-off in Hz, the fitting rate in kbit/s and the reason;
  // they end up in `expected_hz`, `fits_kbps` and `reason`.
  opinion.assessment = {AssessmentKind::kLossySourced, 20500, 128, "a wall at 16.6 kHz"};
  const std::string path = "music/a \"b\".mp3";
  EXPECT_EQ(JsonLine({path, 320, 16610, 128, MatchState::kNotMatched, opinion}),
            "{\"path\":\"music/a \\\"b\\\".mp3\",\"verdict\":false,\"code\":0,"
            "\"cutoff_hz\":16610,\"estimate_kbps\":128,\"format\":\"mp3\",\"codec\":\"mp3\","
            "\"bit_depth\":null,\"declared_kbps\":320,"
            "\"sample_rate\":44100,\"channels\":2,\"layer\":3,\"mode\":\"cbr\","
            "\"encoder\":\"LAME3.100\",\"preset\":\"CBR 320\",\"encoder_lowpass_hz\":20500,"
            "\"expected_hz\":20500,\"wall_hz\":16612,\"wall_db\":31.3,\"wall_share\":0.92,"
            "\"assessment\":\"lossy-sourced\",\"fits_kbps\":128,"
            "\"reason\":\"a wall at 16.6 kHz\"}");
}

TEST(JsonLine, WritesNullForWhatAFailedCheckDidNotFind) {
  SecondOpinion opinion;
  opinion.assessment.reason = "no MPEG audio that the check could decode";
  const std::string path = "text.mp3";
  // The error code stands in the cut-off's place. The writer moves it to `code` and makes
  // `cutoff_hz` null, so that a reader never takes -4 for a frequency. The untouched assessment
  // reads as unreliable.
  EXPECT_EQ(JsonLine({path, -1, error::kInputFileError, -1, MatchState::kAbsent, opinion}),
            "{\"path\":\"text.mp3\",\"verdict\":null,\"code\":-4,\"cutoff_hz\":null,"
            "\"estimate_kbps\":null,\"format\":null,\"codec\":null,\"bit_depth\":null,"
            "\"declared_kbps\":null,\"sample_rate\":null,"
            "\"channels\":null,\"layer\":null,\"mode\":null,\"encoder\":null,\"preset\":null,"
            "\"encoder_lowpass_hz\":null,\"expected_hz\":null,\"wall_hz\":null,"
            "\"wall_db\":null,\"wall_share\":null,\"assessment\":\"unreliable\","
            "\"fits_kbps\":null,\"reason\":\"no MPEG audio that the check could decode\"}");
}

TEST(JsonLine, GivesTheEstimatesErrorCodeWhenTheCutoffWasFound) {
  SecondOpinion opinion;
  const std::string path = "silent.mp3";
  const std::string line =
      JsonLine({path, 128, 0, error::kFrequencyTooLow, MatchState::kAbsent, opinion});
  // A cut-off of 0 is a found value and stays 0, not null; the code then comes from the estimate's
  // place.
  EXPECT_NE(line.find("\"verdict\":null,\"code\":-2048,\"cutoff_hz\":0,\"estimate_kbps\":null,"),
            std::string::npos)
      << line;
}

}  // namespace
}  // namespace kelvane
