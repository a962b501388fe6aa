/*
 * Checks the HTML report page and the text functions behind it: escaping, look-alike detection,
 * verdict reasons and command-line quoting. Most tests build PageRow values, pass them to
 * ReportPage with the fixed kRun, and search the returned string for exact fragments of markup, so
 * a change to the page's markup has to be made here too. Where a function can be called directly,
 * as with VerdictReason and CommandLineText, its plain result is compared first and then its
 * escaped form within the page. The verdict of a row comes from its MatchState, not from its
 * rates.
 */
#include "spectrum/ReportPage.h"

#include <gtest/gtest.h>

#include "frontend/ResultCode.h"
#include "spectrum/CheckFailure.h"
#include "spectrum/PictureDrawing.h"
#include "spectrum/UnicodeText.h"

namespace kelvane {
namespace {

// `escaped` is what EscapeHtml gives with its default handling of hidden characters, which adds no
// markup of its own.
struct EscapeCase {
  std::string name;
  std::string text;
  std::string escaped;
};

class EscapeHtmlTest : public testing::TestWithParam<EscapeCase> {};

// Three rules meet here. Markup characters become references, control characters other than line
// break and tab are written out as their code point in escaped angle brackets, and each byte that
// is not valid UTF-8 becomes U+FFFD, the bytes EF BF BD.
TEST_P(EscapeHtmlTest, LeavesNoMarkupAndOnlyValidText) {
  EXPECT_EQ(EscapeHtml(GetParam().text), GetParam().escaped);
}

// The text with controls is given its length of 8, since a string made from the bare literal would
// end at the NUL after "a". Replacement goes byte by byte: the cut sequence E2 80 gives two
// U+FFFD, the surrogate's three bytes give three, and the four bytes beyond U+10FFFF give four.
INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeHtmlTest,
    testing::Values(
        EscapeCase{"plain", "song.mp3", "song.mp3"},
        EscapeCase{"markup", "<b>&\"'>", "&lt;b&gt;&amp;&quot;&#39;&gt;"},
        EscapeCase{"a_reference_stays_text", "&amp;", "&amp;amp;"},
        EscapeCase{"line_break_and_tab_kept", "a\nb\tc", "a\nb\tc"},
        EscapeCase{"controls_named", std::string("a\0b\x1b[2J\x7f", 8),
                   "a&lt;U+0000&gt;b&lt;U+001B&gt;[2J&lt;U+007F&gt;"},
        EscapeCase{"c1_control_named", "a\xC2\x85\xC2\x9B", "a&lt;U+0085&gt;&lt;U+009B&gt;"},
        EscapeCase{"utf8_kept", "\xC3\x86r\xC3\xB8 \xE2\x80\x93 \xF0\x9F\x8E\xB5",
                   "\xC3\x86r\xC3\xB8 \xE2\x80\x93 \xF0\x9F\x8E\xB5"},
        EscapeCase{"invalid_bytes_replaced", "\xff\xfe.mp3", "\xEF\xBF\xBD\xEF\xBF\xBD.mp3"},
        // An overlong '<' must not come back as one.
        EscapeCase{"overlong_form", "\xC0\xBC", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        EscapeCase{"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        EscapeCase{"cut_sequence", "a\xE2\x80", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        EscapeCase{"beyond_unicode", "\xF4\x90\x80\x80",
                   "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const testing::TestParamInfo<EscapeCase>& param) { return param.param.name; });

// Each character that shows nothing or turns the text around it is named where it stands, so
// that the name reads as it is, in its order.
struct HiddenCase {
  std::string name;
  std::string character;
  // Written as the page shows it: "U+" and capital hexadecimal digits, at least four of them and
  // five where the character needs them, as in U+E0041.
  std::string codePoint;
};

class HiddenCharacterTest : public testing::TestWithParam<HiddenCase> {};

// The character is put between visible text on both sides, so the test also shows that its name
// appears in its place and that nothing around it moves.
TEST_P(HiddenCharacterTest, IsNamedByItsCodePoint) {
  const std::string text = "a" + GetParam().character + "b.mp3";
  EXPECT_EQ(EscapeHtml(text), "a&lt;" + GetParam().codePoint + "&gt;b.mp3");
  // The marked form wraps the same text in a span for styling. It suits element content only;
  // attributes and the title take the plain form, as the override test below shows.
  EXPECT_EQ(EscapeHtml(text, HiddenCharacters::kMarked),
            "a<span class=\"hidden\">&lt;" + GetParam().codePoint + "&gt;</span>b.mp3");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HiddenCharacterTest,
    testing::Values(HiddenCase{"right_to_left_override", "\u202E", "U+202E"},
                    HiddenCase{"left_to_right_embedding", "\u202A", "U+202A"},
                    HiddenCase{"pop_directional_formatting", "\u202C", "U+202C"},
                    HiddenCase{"right_to_left_isolate", "\u2067", "U+2067"},
                    HiddenCase{"pop_directional_isolate", "\u2069", "U+2069"},
                    HiddenCase{"left_to_right_mark", "\u200E", "U+200E"},
                    HiddenCase{"right_to_left_mark", "\u200F", "U+200F"},
                    HiddenCase{"arabic_letter_mark", "\u061C", "U+061C"},
                    HiddenCase{"zero_width_space", "\u200B", "U+200B"},
                    HiddenCase{"zero_width_joiner", "\u200D", "U+200D"},
                    HiddenCase{"word_joiner", "\u2060", "U+2060"},
                    HiddenCase{"invisible_plus", "\u2064", "U+2064"},
                    HiddenCase{"byte_order_mark", "\uFEFF", "U+FEFF"},
                    HiddenCase{"soft_hyphen", "\u00AD", "U+00AD"},
                    HiddenCase{"mongolian_vowel_separator", "\u180E", "U+180E"},
                    HiddenCase{"variation_selector", "\uFE0F", "U+FE0F"},
                    HiddenCase{"variation_selector_supplement", "\U000E0100", "U+E0100"},
                    HiddenCase{"tag_letter", "\U000E0041", "U+E0041"},
                    HiddenCase{"cancel_tag", "\U000E007F", "U+E007F"},
                    HiddenCase{"hangul_filler", "\u3164", "U+3164"},
                    HiddenCase{"line_separator", "\u2028", "U+2028"},
                    HiddenCase{"paragraph_separator", "\u2029", "U+2029"}),
    [](const testing::TestParamInfo<HiddenCase>& param) { return param.param.name; });

// Letters of any script, and spaces that show as spaces, are shown as they are.
TEST(HiddenCharacter, VisibleCharactersOfAnyScriptStay) {
  // The list includes a no-break space, an ideographic space and a combining accent. A character
  // is therefore not hidden merely because it is blank or takes no width of its own.
  for (const std::string text : {"\u0435", "\u05D0\u05D1", "\u0627\u0644", "\u00A0", "\u3000",
                                 "\u4E2D\u6587", "e\u0301", "\U0001F3B5"}) {
    // Asks for marking, so a character wrongly taken for hidden would show up as an added span.
    EXPECT_EQ(EscapeHtml(text, HiddenCharacters::kMarked), text) << text;
  }
}

// Two names with the same skeleton look alike; names that differ to the eye do not.
struct SkeletonCase {
  std::string name;
  std::string one;
  std::string other;
  // States whether the two skeletons are equal. The skeletons themselves are not pinned down.
  bool alike;
};

class ConfusableSkeletonTest : public testing::TestWithParam<SkeletonCase> {};

// Compares two skeletons instead of expecting a certain one, so the mapping may change as long as
// the same names stay alike. Both skeletons are printed on failure, since a mere true or false
// would not tell which character was mapped.
TEST_P(ConfusableSkeletonTest, IsTheSameExactlyForNamesThatLookAlike) {
  EXPECT_EQ(ConfusableSkeleton(GetParam().one) == ConfusableSkeleton(GetParam().other),
            GetParam().alike)
      << ConfusableSkeleton(GetParam().one) << " / " << ConfusableSkeleton(GetParam().other);
}

// Alike goes beyond single letters: "rn" has to meet "m", and "é" has to meet "e" with a combining
// accent. Case and accents are visible and keep names apart. Bytes that are not UTF-8 must stay
// distinct too: replacing both \xFF and \xFE by U+FFFD, as EscapeHtml does, would make two
// different names look the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfusableSkeletonTest,
    testing::Values(
        SkeletonCase{"cyrillic_ie", "genuine.mp3", "g\u0435nuine.mp3", true},
        SkeletonCase{"cyrillic_a_and_o", "radio.mp3", "r\u0430di\u043E.mp3", true},
        SkeletonCase{"greek_omicron", "song.mp3", "s\u03BFng.mp3", true},
        SkeletonCase{"fullwidth_letter", "genuine.mp3", "\uFF47enuine.mp3", true},
        SkeletonCase{"r_n_for_m", "remix.mp3", "rernix.mp3", true},
        SkeletonCase{"one_for_l", "live.mp3", "1ive.mp3", true},
        SkeletonCase{"zero_width_space_dropped", "genuine.mp3", "gen\u200Buine.mp3", true},
        SkeletonCase{"precomposed_and_combining", "caf\u00E9.mp3", "cafe\u0301.mp3", true},
        SkeletonCase{"another_letter", "genuine.mp3", "genuinf.mp3", false},
        SkeletonCase{"another_digit", "track 1.mp3", "track 2.mp3", false},
        SkeletonCase{"capital_letter", "Genuine.mp3", "genuine.mp3", false},
        SkeletonCase{"accent_is_seen", "cafe.mp3", "caf\u00E9.mp3", false},
        SkeletonCase{"other_bytes_not_utf8", "a\xFF.mp3", "a\xFE.mp3", false},
        SkeletonCase{"same_bytes_not_utf8", "a\xFF.mp3", "a\xFF.mp3", true}),
    [](const testing::TestParamInfo<SkeletonCase>& param) { return param.param.name; });

// Tells only that the part occurs somewhere, not how often or in which row. Fragments therefore
// carry enough markup around the value to tie it to its place.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The version holds angle brackets on purpose, so that a page that fails to escape it is noticed.
// The date and nonce are fixed because the expected markup repeats them.
const PageRun kRun{.date = "2026-12-21 01:47 UTC",
                   .version = "1.2.<3>",
                   .commandLine = {"kelvane-spectrum", "music", "report"},
                   .nonce = "0123abcd"};

TEST(ReportPage, ShowsEachFileWithItsVerdictAndPicture) {
  // One row for each verdict. The failed row holds negative codes in place of its numbers, and a
  // note in place of its picture names.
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
  // The third argument is the number of files there were to check. Equal to the number of rows, it
  // means that the check ran to its end.
  const std::string page = ReportPage("music", rows, rows.size(), kRun);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n"));
  EXPECT_TRUE(Contains(page,
                       "3 files, <a href=\"#only-genuine\">1 genuine</a>, "
                       "<a href=\"#only-fake\">1 fake</a>, "
                       "<a href=\"#only-failed\">1 failed</a>"));
  EXPECT_TRUE(Contains(page,
                       "<tr class=\"genuine\"><td class=\"path\"><span class=\"name\">music/ok.mp3"
                       "</span></td>"));
  // The path comes from a file name and must not become markup: "<fake>" would otherwise open an
  // element.
  EXPECT_TRUE(Contains(page,
                       "<tr class=\"fake\"><td class=\"path\"><span class=\"name\">music/"
                       "&lt;fake&gt;.mp3</span></td>"));
  // The thumbnail is shown and links to the full picture. The path is escaped again in the alt
  // attribute, apart from the cell above.
  EXPECT_TRUE(Contains(page,
                       "<details><summary>show</summary><a href=\"00002-_fake_.png\">"
                       "<img src=\"00002-_fake_.thumb.png\" "
                       "alt=\"Spectrum of music/&lt;fake&gt;.mp3\""));
  // A failure: no numbers that are error codes, its reason, and why it has no picture.
  EXPECT_TRUE(Contains(page, "<td class=\"number cutoff\" data-sort=\"-1\">&#8211;</td>"));
  // The words come from the frequency of -4, which is a failure code in this row. The cell checked
  // above shows a dash and sorts as -1, so the code itself does not appear as a cut-off.
  EXPECT_TRUE(Contains(page,
                       "failed<div class=\"reason\">FFmpeg could not read the file as MPEG "
                       "audio</div>"));
  // The note fills the cell where the picture would have been.
  EXPECT_TRUE(Contains(page, "<td class=\"picture\">FFmpeg rendered no picture</td>"));
  // Only the script with the page's nonce may run, and nothing is fetched from elsewhere.
  EXPECT_TRUE(Contains(page,
                       "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; "
                       "script-src 'nonce-0123abcd'"));
  // The script has to carry the same nonce as the policy checked above, or the browser would
  // refuse to run it.
  EXPECT_TRUE(Contains(page, "<script nonce=\"0123abcd\">"));
  // This searches the whole page, so no path, note or command line in this test may contain a web
  // address.
  EXPECT_FALSE(Contains(page, "http:"));
  EXPECT_FALSE(Contains(page, "https:"));
  // A later run knows the page as its own; a whole check says nothing of an interruption.
  EXPECT_TRUE(Contains(page, "<meta name=\"generator\" content=\"kelvane-spectrum report page\">"));
  EXPECT_FALSE(Contains(page, "class=\"incomplete\""));
  // The closing quote limits the search to the end of an attribute value, so a style rule that
  // names the class does not count as a marked row.
  EXPECT_FALSE(Contains(page, "look-alike\""));
}

// The numbers are the same for every verdict, so tests built on it depend on `matched` alone.
// Picture names, note and encoding keep their defaults, and a test that needs them sets them
// afterwards.
PageRow RowOf(const std::string& path, MatchState matched) {
  return {.path = path, .bitRate = 320, .frequency = 16760, .realRate = 128, .matched = matched};
}

// An unrelated name stands between the two, so the match cannot depend on neighbouring rows. In
// the third row the second letter is the Cyrillic U+0435, which looks like "e".
TEST(ReportPage, MarksEachOfTwoNamesThatLookAlikeWithTheCharactersThatDiffer) {
  const std::vector<PageRow> rows{RowOf("music/genuine.mp3", MatchState::kMatched),
                                  RowOf("music/other.mp3", MatchState::kMatched),
                                  RowOf("music/g\u0435nuine.mp3", MatchState::kNotMatched)};
  const std::string page = ReportPage("music", rows, rows.size(), kRun);
  // "Here" is the row's own character and "there" the other name's, so the two rows show the same
  // pair the other way round. The closing tags at the end show that the row has no second warning.
  EXPECT_TRUE(Contains(page,
                       "<span class=\"name\">music/genuine.mp3</span><div class=\"look-alike\">"
                       "&#9888; looks like <span class=\"name\">music/g\u0435nuine.mp3</span>: "
                       "<code>e</code> U+0065 here, <code>\u0435</code> U+0435 there</div></td>"));
  EXPECT_TRUE(
      Contains(page,
               "<span class=\"name\">music/g\u0435nuine.mp3</span><div class=\"look-alike\">"
               "&#9888; looks like <span class=\"name\">music/genuine.mp3</span>: "
               "<code>\u0435</code> U+0435 here, <code>e</code> U+0065 there</div></td>"));
  // The cell ends right after the name, so this row has no warning.
  EXPECT_TRUE(Contains(page, "<span class=\"name\">music/other.mp3</span></td>"));
}

// The names differ by a zero-width space that only one of them has. The first row has no character
// to show for the difference and says "nothing", while the other name's character is written out
// as a code point instead of being printed unseen.
TEST(ReportPage, NamesAnInvisibleDifferenceAndOneThatIsNotThere) {
  const std::vector<PageRow> rows{RowOf("genuine.mp3", MatchState::kMatched),
                                  RowOf("gen\u200Buine.mp3", MatchState::kNotMatched)};
  const std::string page = ReportPage("music", rows, rows.size(), kRun);
  EXPECT_TRUE(Contains(page,
                       "looks like <span class=\"name\">gen<span class=\"hidden\">&lt;U+200B&gt;"
                       "</span>uine.mp3</span>: nothing here, <code><span class=\"hidden\">"
                       "&lt;U+200B&gt;</span></code> U+200B there</div>"));
}

// All six names look like "o.mp3", which gives each row five others. Three are named and the rest
// counted: for the first row U+0585 is the last one named, and 5 - 3 leaves the "2 more".
TEST(ReportPage, CountsTheOtherLookAlikesPastTheFirstFew) {
  std::vector<PageRow> rows;
  for (const char* name :
       {"o.mp3", "\u043E.mp3", "\u03BF.mp3", "\u0585.mp3", "\u05E1.mp3", "\u1D0F.mp3"}) {
    rows.push_back(RowOf(name, MatchState::kMatched));
  }
  const std::string page = ReportPage("music", rows, rows.size(), kRun);
  EXPECT_TRUE(Contains(page,
                       "U+0585 there</div><div class=\"look-alike\">and 2 more names that look the "
                       "same</div></td>"));
}

TEST(ReportPage, ShowsABidirectionalOverrideInsteadOfApplyingIt) {
  // Shown raw, the override would turn "3pm.eniuneg" round to read "genuine.mp3".
  std::vector<PageRow> rows{RowOf("x\u202E3pm.eniuneg.mp3", MatchState::kNotMatched)};
  // The row needs a picture here, because the alt text checked below belongs to its image.
  rows[0].picture = "00001-x_3pm.eniuneg.png";
  rows[0].thumbnail = "00001-x_3pm.eniuneg.thumb.png";
  // The folder's name holds a hidden character as well, an isolate, to reach the page's title.
  const std::string page = ReportPage("music\u2067", rows, rows.size(), kRun);
  EXPECT_TRUE(Contains(page,
                       "<span class=\"name\">x<span class=\"hidden\">&lt;U+202E&gt;</span>"
                       "3pm.eniuneg.mp3</span>"));
  // An attribute value and a title cannot hold a span, so the code point stands there as plain
  // escaped text.
  EXPECT_TRUE(Contains(page, "alt=\"Spectrum of x&lt;U+202E&gt;3pm.eniuneg.mp3\""));
  EXPECT_TRUE(Contains(page, "<title>Kelvane: music&lt;U+2067&gt;</title>"));
  // Neither character may occur raw anywhere in the page, including places the checks above do not
  // look at.
  EXPECT_FALSE(Contains(page, "\u202E"));
  EXPECT_FALSE(Contains(page, "\u2067"));
}

TEST(ReportPage, SaysThatAnInterruptedCheckIsIncomplete) {
  const std::vector<PageRow> rows{RowOf("a.mp3", MatchState::kMatched),
                                  RowOf("b.mp3", MatchState::kNotMatched)};
  // Two rows out of five files stand for an interrupted check. The three files never reached are
  // not counted as failures: the summary still says "0 failed".
  const std::string page = ReportPage("music", rows, 5, kRun);
  EXPECT_TRUE(Contains(page,
                       "<a href=\"#only-failed\">0 failed</a> <a href=\"#all\">(show all)</a></p>\n"
                       "<p class=\"incomplete\">Incomplete: the check was interrupted after 2 of 5 "
                       "files.</p>"));
}

// Each row says in words why it has its verdict.
struct ReasonCase {
  std::string name;
  PageRow row;
  // Plain text, as VerdictReason returns it; the test escapes it before looking for it in the
  // page.
  std::string reason;
};

class VerdictReasonTest : public testing::TestWithParam<ReasonCase> {};

// Checks the function and the page together, so the page cannot word the reason differently. The
// page has a single row, so the reason found there belongs to it.
TEST_P(VerdictReasonTest, SaysWhyInWords) {
  EXPECT_EQ(VerdictReason(GetParam().row), GetParam().reason);
  const std::string page = ReportPage("music", {GetParam().row}, 1, kRun);
  EXPECT_TRUE(Contains(page, "<div class=\"reason\">" + EscapeHtml(GetParam().reason) + "</div>"))
      << page;
}

// Three of the arguments are plain integers that the compiler cannot tell apart: declared rate in
// kbit/s, cut-off in Hz, then the rate that the cut-off fits. A failed check puts negative codes
// in them.
PageRow Checked(std::int32_t bitRate, std::int32_t frequency, std::int32_t realRate,
                MatchState matched) {
  return {.path = "a.mp3",
          .bitRate = bitRate,
          .frequency = frequency,
          .realRate = realRate,
          .matched = matched};
}

// The cut-off is given in Hz and shown in kHz with two decimals: 16760 becomes 16.76, and 9500
// keeps its zero as 9.50. Genuine and fake rows share one wording, so only the numbers tell them
// apart. The last case takes its text from CheckFailureReason, for a cut-off that was measured but
// has no rate to fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerdictReasonTest,
    testing::Values(
        ReasonCase{"fake", Checked(320, 16760, 128, MatchState::kNotMatched),
                   "cut-off 16.76 kHz fits 128 kbit/s, declared 320"},
        ReasonCase{"genuine_as_declared", Checked(128, 16760, 128, MatchState::kMatched),
                   "cut-off 16.76 kHz fits 128 kbit/s, declared 128"},
        ReasonCase{"genuine_above_the_declared", Checked(128, 19980, 320, MatchState::kMatched),
                   "cut-off 19.98 kHz fits 320 kbit/s, declared 128"},
        ReasonCase{"low_cut_off_in_hundredths", Checked(64, 9500, 32, MatchState::kNotMatched),
                   "cut-off 9.50 kHz fits 32 kbit/s, declared 64"},
        ReasonCase{"lossless_by_its_assessment",
                   [] {
                     // A row with a codec but no declared rate: -1 is not a failure here, because
                     // the cut-off is valid. The reason then leaves out both rates. The lambda is
                     // there because Checked does not set a codec.
                     PageRow row = Checked(-1, 16760, 128, MatchState::kNotMatched);
                     row.codec = "flac";
                     return row;
                   }(),
                   "cut-off 16.76 kHz; judged by its assessment"},
        ReasonCase{"failure_gives_its_reason", Checked(-1, -4, -1, MatchState::kAbsent),
                   "FFmpeg could not read the file as MPEG audio"},
        ReasonCase{"no_estimate_for_the_cut_off", Checked(128, 2000, -1, MatchState::kAbsent),
                   CheckFailureReason(CheckFailureCode(2000, -1))}),
    [](const testing::TestParamInfo<ReasonCase>& param) { return param.param.name; });

// The counts of each verdict, each a filter of the rows by it.
struct CountCase {
  std::string name;
  std::vector<MatchState> verdicts;
  // The summary's text from the number of files to the last filter link; the test adds the
  // paragraph's start and the link that shows all rows.
  std::string counts;
};

class VerdictCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(VerdictCountTest, CountsEachVerdictAsAFilter) {
  std::vector<PageRow> rows;
  for (const MatchState matched : GetParam().verdicts) {
    // The number of rows so far goes into the name, giving f0.mp3, f1.mp3 and so on, so that no
    // two rows share a path.
    rows.push_back(RowOf("f" + std::to_string(rows.size()) + ".mp3", matched));
  }
  const std::string page = ReportPage("music", rows, rows.size(), kRun);
  EXPECT_TRUE(Contains(page, "<p class=\"summary filters\">" + GetParam().counts +
                                 " <a href=\"#all\">(show all)</a></p>"))
      << page;
  // Each filter's target stands ahead of the table, as the style that hides rows by it needs.
  for (const std::string verdict : {"genuine", "fake", "failed"}) {
    const std::string target = "<span id=\"only-" + verdict + "\" class=\"filter-target\">";
    // Stops at the first missing target, so positions are compared only for a target that is in
    // the page.
    ASSERT_TRUE(Contains(page, target)) << verdict;
    EXPECT_LT(page.find(target), page.find("<table>")) << verdict;
  }
}

// A page without files still shows all three filters, each with 0. In the mixed case the verdicts
// come in no order and add up to the total: 3 + 2 + 1 = 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerdictCountTest,
    testing::Values(
        CountCase{"none",
                  {},
                  "0 files, <a href=\"#only-genuine\">0 genuine</a>, "
                  "<a href=\"#only-fake\">0 fake</a>, <a href=\"#only-failed\">0 "
                  "failed</a>"},
        CountCase{"each_verdict",
                  {MatchState::kMatched, MatchState::kNotMatched, MatchState::kAbsent,
                   MatchState::kMatched, MatchState::kNotMatched, MatchState::kMatched},
                  "6 files, <a href=\"#only-genuine\">3 genuine</a>, "
                  "<a href=\"#only-fake\">2 fake</a>, <a href=\"#only-failed\">1 failed</a>"},
        CountCase{"only_failures",
                  {MatchState::kAbsent, MatchState::kAbsent},
                  "2 files, <a href=\"#only-genuine\">0 genuine</a>, "
                  "<a href=\"#only-fake\">0 fake</a>, <a href=\"#only-failed\">2 failed</a>"}),
    [](const testing::TestParamInfo<CountCase>& param) { return param.param.name; });

// The encoding's columns: the mode, the sample rate and the channels, a dash for what is unknown.
struct ColumnsCase {
  std::string name;
  std::int32_t sampleRate;
  std::int32_t channels;
  EncodingMode mode;
  // The three cells for mode, sample rate and channels, exactly as they follow one another in the
  // row.
  std::string cells;
};

class EncodingColumnsTest : public testing::TestWithParam<ColumnsCase> {};

// The fragment runs from the whole declared cell to the start of the cut-off cell, so it fixes the
// order of the columns and lets no other cell stand between them. The 320 comes from RowOf.
TEST_P(EncodingColumnsTest, ShowsTheEncodingBesideTheDeclaredRate) {
  PageRow row = RowOf("a.mp3", MatchState::kMatched);
  row.sampleRate = GetParam().sampleRate;
  row.channels = GetParam().channels;
  row.mode = GetParam().mode;
  const std::string page = ReportPage("music", {row}, 1, kRun);
  EXPECT_TRUE(Contains(page, "<td class=\"number declared\" data-sort=\"320\">320</td>" +
                                 GetParam().cells + "<td class=\"number cutoff\""))
      << page;
}

// Each cell sorts by its raw value and shows a readable one: two channels sort as 2 and read
// "stereo". What is unknown shows a dash but sorts as -1, or as an empty string for the mode. An
// unknown channel count also gets the "number" class, which "mono" and "stereo" do not have.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodingColumnsTest,
    testing::Values(
        ColumnsCase{"cbr_stereo", 44100, 2, EncodingMode::kConstant,
                    "<td class=\"mode\" data-sort=\"cbr\">cbr</td><td class=\"number "
                    "sample-rate\" data-sort=\"44100\">44100</td><td class=\"channels\" "
                    "data-sort=\"2\">stereo</td>"},
        ColumnsCase{"vbr_mono", 22050, 1, EncodingMode::kVariable,
                    "<td class=\"mode\" data-sort=\"vbr\">vbr</td><td class=\"number "
                    "sample-rate\" data-sort=\"22050\">22050</td><td class=\"channels\" "
                    "data-sort=\"1\">mono</td>"},
        ColumnsCase{"abr", 48000, 2, EncodingMode::kAverage,
                    "<td class=\"mode\" data-sort=\"abr\">abr</td><td class=\"number "
                    "sample-rate\" data-sort=\"48000\">48000</td><td class=\"channels\" "
                    "data-sort=\"2\">stereo</td>"},
        ColumnsCase{"unknown", -1, -1, EncodingMode::kUnknown,
                    "<td class=\"mode\" data-sort=\"\">&#8211;</td><td class=\"number "
                    "sample-rate\" data-sort=\"-1\">&#8211;</td><td class=\"number channels\" "
                    "data-sort=\"-1\">&#8211;</td>"}),
    [](const testing::TestParamInfo<ColumnsCase>& param) { return param.param.name; });

// The command line as a shell would take it back, whatever its arguments hold.
struct CommandCase {
  std::string name;
  std::vector<std::string> commandLine;
  std::string text;   // as CommandLineText gives it
  std::string shown;  // as the page shows it
};

class CommandLineTest : public testing::TestWithParam<CommandCase> {};

// Quoting comes first and escaping second: CommandLineText gives text for a shell, and the page
// then escapes that text, quotes included.
TEST_P(CommandLineTest, IsQuotedAndEscaped) {
  EXPECT_EQ(CommandLineText(GetParam().commandLine), GetParam().text);
  // A copy, since kRun is shared by the other tests and constant. Its date and version still
  // appear in the expected paragraph.
  PageRun run = kRun;
  run.commandLine = GetParam().commandLine;
  const std::string page = ReportPage("music", {}, 0, run);
  EXPECT_TRUE(Contains(page,
                       "<p class=\"run\">Checked 2026-12-21 01:47 UTC by Kelvane "
                       "v1.2.&lt;3&gt;: <code>" +
                           GetParam().shown + "</code></p>"))
      << page;
}

// An argument with special characters goes into single quotes, where a quote has to close them,
// add an escaped one and open them again: it's becomes 'it'\''s'. An empty argument needs '' or it
// would vanish. The byte \xFF is kept in the shell text, but the page shows U+FFFD for it. The
// override is marked with a span, as the code element can hold one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    testing::Values(
        CommandCase{"plain",
                    {"kelvane-spectrum", "music/", "out"},
                    "kelvane-spectrum music/ out",
                    "kelvane-spectrum music/ out"},
        CommandCase{"space_and_quote",
                    {"kelvane-spectrum", "my music", "it's"},
                    "kelvane-spectrum 'my music' 'it'\\''s'",
                    "kelvane-spectrum &#39;my music&#39; &#39;it&#39;\\&#39;&#39;s&#39;"},
        CommandCase{"empty_argument",
                    {"kelvane-spectrum", "", "out"},
                    "kelvane-spectrum '' out",
                    "kelvane-spectrum &#39;&#39; out"},
        CommandCase{"markup",
                    {"kelvane-spectrum", "<script>x</script>&"},
                    "kelvane-spectrum '<script>x</script>&'",
                    "kelvane-spectrum &#39;&lt;script&gt;x&lt;/script&gt;&amp;&#39;"},
        CommandCase{"override_and_line_break",
                    {"kelvane-spectrum", "a\u202Eb\nc"},
                    "kelvane-spectrum 'a\u202Eb\nc'",
                    "kelvane-spectrum &#39;a<span class=\"hidden\">&lt;U+202E&gt;</span>b\nc"
                    "&#39;"},
        CommandCase{"not_utf8",
                    {"kelvane-spectrum", "a\xFF"},
                    "kelvane-spectrum 'a\xFF'",
                    "kelvane-spectrum &#39;a\xEF\xBF\xBD&#39;"}),
    [](const testing::TestParamInfo<CommandCase>& param) { return param.param.name; });

// The legend must match the lines drawn in the pictures. The thickness is taken from
// kCutoffThickness and follows that constant, while the colours are written out, so a change of
// colour has to be repeated here.
TEST(ReportPage, ExplainsThePicturesLinesInTheirOwnColours) {
  const std::string page = ReportPage("music", {RowOf("a.mp3", MatchState::kMatched)}, 1, kRun);
  EXPECT_TRUE(Contains(page,
                       "<span class=\"line cutoff\"><span style=\"background: #00FF00"
                       "; height: " +
                           std::to_string(kCutoffThickness) +
                           "px\"></span></span>the measured cut-off"));
  // The thinner, half-transparent line has all its values written out, thickness included.
  EXPECT_TRUE(Contains(page,
                       "<span class=\"line band\"><span style=\"background: #FFFFFF; "
                       "opacity: 0.35; height: 1px\"></span></span>the frequencies where "
                       "the estimate changes"));
}

}  // namespace
}  // namespace kelvane
