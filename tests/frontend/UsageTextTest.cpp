/*
 * Checks the usage text byte for byte where it matters: line count, line endings, a few chosen
 * lines and its invisible characters.
 */
#include <gtest/gtest.h>

#include "frontend/UsageText.h"

namespace kelvane {
namespace {

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    EXPECT_NE(end, std::string_view::npos) << "a line without CR LF: " << text;
    // EXPECT_NE reports but does not stop. Going on would compute npos + 2, which wraps to 1, and
    // drop one character per round.
    if (end == std::string_view::npos) break;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

TEST(UsageText, HasFortyOneLinesEachEndingInCrLf) {
  const auto lines = Lines(kUsageText);
  ASSERT_EQ(lines.size(), 41U);
  EXPECT_EQ(lines.front(), "[Usage]");
  EXPECT_EQ(lines[2],
            "Multi-files : Kelvane <first mp3 file> <second mp3 file> <third mp3 file> ...");
  EXPECT_EQ(lines[25], "3. Find 10 fake files (which RealRate doesn't matech to BitRate)");
  EXPECT_EQ(lines.back(), "-2049   : Frequency too high.");
  // Lines cuts only at CR LF, so a lone LF would still sit inside a line.
  for (const std::string_view line : lines) EXPECT_EQ(line.find('\n'), std::string_view::npos);
}

TEST(UsageText, HoldsTwoZeroWidthSpacesBeforeAre) {
  // The literal is split because a hex escape takes every hex digit after it, and the "a" of "are"
  // is one.
  EXPECT_NE(kUsageText.find("* Even if the values \xE2\x80\x8B\xE2\x80\x8B"
                            "are not exactly the same"),
            std::string_view::npos);
}

}  // namespace
}  // namespace kelvane
