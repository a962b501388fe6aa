#include "spectrum/ReportPage.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

struct EscapeCase {
  std::string name;
  std::string text;
  std::string escaped;
};

class EscapeHtmlTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeHtmlTest, LeavesNoMarkupAndOnlyValidText) {
  EXPECT_EQ(EscapeHtml(GetParam().text), GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeHtmlTest,
    testing::Values(EscapeCase{"plain", "song.mp3", "song.mp3"},
                    EscapeCase{"markup", "<b>&\"'>", "&lt;b&gt;&amp;&quot;&#39;&gt;"},
                    EscapeCase{"a_reference_stays_text", "&amp;", "&amp;amp;"},
                    EscapeCase{"line_break_and_tab_kept", "a\nb\tc", "a\nb\tc"},
                    EscapeCase{"controls_replaced", std::string("a\0b\x1b[2J\x7f", 8),
                               "a\xEF\xBF\xBD"
                               "b\xEF\xBF\xBD[2J\xEF\xBF\xBD"},
                    EscapeCase{"utf8_kept", "\xC3\x86r\xC3\xB8 \xE2\x80\x93 \xF0\x9F\x8E\xB5",
                               "\xC3\x86r\xC3\xB8 \xE2\x80\x93 \xF0\x9F\x8E\xB5"},
                    EscapeCase{"invalid_bytes_replaced", "\xff\xfe.mp3",
                               "\xEF\xBF\xBD\xEF\xBF\xBD.mp3"},
                    // An overlong '<' must not come back as one.
                    EscapeCase{"overlong_form", "\xC0\xBC", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                    EscapeCase{"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                    EscapeCase{"cut_sequence", "a\xE2\x80", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
                    EscapeCase{"beyond_unicode", "\xF4\x90\x80\x80",
                               "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const testing::TestParamInfo<EscapeCase>& param) { return param.param.name; });

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ReportPage, ShowsEachFileWithItsVerdictAndPicture) {
  const std::vector<PageRow> rows{{.path = "music/ok.mp3",
                                   .bitRate = 128,
                                   .frequency = 16760,
                                   .realRate = 128,
                                   .matched = MatchState::kMatched,
                                   .picture = "00001-ok.png",
                                   .thumbnail = "00001-ok.thumb.png"},
                                  {.path = "music/<fake>.mp3",
                                   .bitRate = 320,
                                   .frequency = 16760,
                                   .realRate = 128,
                                   .matched = MatchState::kNotMatched,
                                   .picture = "00002-_fake_.png",
                                   .thumbnail = "00002-_fake_.thumb.png"},
                                  {.path = "music/text.mp3",
                                   .bitRate = -1,
                                   .frequency = -4,
                                   .realRate = -1,
                                   .matched = MatchState::kAbsent,
                                   .note = "FFmpeg rendered no picture"}};
  const std::string page = ReportPage("music", rows, "0123abcd");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n"));
  EXPECT_TRUE(Contains(page, "<p class=\"summary\">3 files: 1 fake, 1 failed</p>"));
  EXPECT_TRUE(Contains(page, "<tr class=\"genuine\"><td class=\"path\">music/ok.mp3</td>"));
  EXPECT_TRUE(Contains(page, "<tr class=\"fake\"><td class=\"path\">music/&lt;fake&gt;.mp3</td>"));
  EXPECT_TRUE(Contains(page,
                       "<a href=\"00002-_fake_.png\"><img src=\"00002-_fake_.thumb.png\" "
                       "alt=\"Spectrum of music/&lt;fake&gt;.mp3\""));
  // A failure: no numbers that are error codes, its reason, and why it has no picture.
  EXPECT_TRUE(Contains(page, "<td class=\"number\" data-sort=\"-1\">&#8211;</td>"));
  EXPECT_TRUE(Contains(page,
                       "failed<div class=\"reason\">FFmpeg could not read the file as MPEG "
                       "audio</div>"));
  EXPECT_TRUE(Contains(page, "<td class=\"picture\">FFmpeg rendered no picture</td>"));
  // Only the script with the page's nonce may run, and nothing is fetched from elsewhere.
  EXPECT_TRUE(Contains(page,
                       "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; "
                       "script-src 'nonce-0123abcd'"));
  EXPECT_TRUE(Contains(page, "<script nonce=\"0123abcd\">"));
  EXPECT_FALSE(Contains(page, "http:"));
  EXPECT_FALSE(Contains(page, "https:"));
}

}  // namespace
}  // namespace kelvane
