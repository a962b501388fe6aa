/*
 * Runs MatchVersionLine over one table of lines and expected results; a failure prints the line
 * concerned.
 */
#include <gtest/gtest.h>

#include "analyzer/VersionLine.h"

namespace kelvane {
namespace {

TEST(MatchVersionLine, TakesTheDigitsAndPointsAfterTheAnchoredPrefix) {
  // An empty string means the prefix matched but no digit or point follows, as with N-1234;
  // nullopt means the prefix is not at the start.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"ffmpeg version 7.1.5 Copyright (c) 2000-2026 the FFmpeg developers", "7.1.5"},
      {"ffmpeg version 6.1.1-3 Copyright", "6.1.1"},
      {"ffmpeg version N-1234", ""},
      {"ffmpeg version n8.0.1", ""},
      {"ffmpeg version ", ""},
      {"ffmpeg version 5..1.", "5..1."},
      {"ffmpeg version", std::nullopt},
      {" ffmpeg version 7.1", std::nullopt},
      {"FFmpeg version 7.1", std::nullopt},
      {"this ffmpeg version 7.1", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [line, version] : cases) EXPECT_EQ(MatchVersionLine(line), version) << line;
}

}  // namespace
}  // namespace kelvane
