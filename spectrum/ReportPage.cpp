/*
 * Builds the HTML report of a check as one string, from values that are already worked out;
 * nothing is read or written here. ReportPage puts down the head with its style, the run's line,
 * the counts and the legend, then has LookAlikes group the rows by similar names and Row string
 * together the cells of each. Text taken from the files, such as paths, codecs and reasons, goes
 * through EscapeHtml on its way into the markup. The cells, the style and the script are tied by
 * plain strings: the verdict words serve as row classes and in the filters' anchors, and
 * `data-sort` holds the key a column is sorted by. A class, a verdict word or the order of the
 * cells can therefore only change together with the style, the script and the table's headings.
 */
#include "spectrum/ReportPage.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "analyzer/CodecLowpass.h"
#include "analyzer/FilterGraphs.h"
#include "frontend/ResultCode.h"
#include "spectrum/CheckFailure.h"
#include "spectrum/PictureDrawing.h"
#include "spectrum/UnicodeText.h"

namespace kelvane {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Both kinds of quote are covered because the result also goes into quoted attributes, where a
// bare one would end the value. The view points into a literal, so it stays valid; an empty one
// means that the character stands for itself.
std::string_view Reference(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      break;
  }
  return {};
}

// A tab and a line break show as themselves in a name's cell.
bool IsHidden(char32_t c) { return c != '\t' && c != '\n' && IsHiddenCharacter(c); }

// At least four hexadecimal digits, more when the code point needs them: 0x435 gives "U+0435" and
// 0x1F600 gives "U+1F600". Even the largest 32-bit value takes ten characters and the closing
// zero, which the 16 bytes hold.
std::string CodePointName(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

// The characters of the text, each a UTF-8 sequence or a single byte that is not one.
std::vector<std::string_view> Characters(std::string_view text) {
  // The views point into `text`, whose bytes must outlive the list.
  std::vector<std::string_view> characters;
  while (!text.empty()) {
    // A length of 0 marks a byte that starts no valid sequence. Raising it to 1 keeps that byte as
    // an entry of its own and makes the loop move on; with 0 it would never end.
    const std::size_t length = std::max<std::size_t>(Utf8SequenceLength(text), 1);
    characters.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return characters;
}

// The characters in which one name differs from another: what is left of each once their
// common start and end are taken away.
struct Difference {
  // Views into the two names compared, so a Difference must not outlive them.
  std::vector<std::string_view> here;
  std::vector<std::string_view> there;
};
// Compares whole characters, not bytes, so that two letters sharing a first byte are not cut in
// half. Only the common ends go: names that differ in two places keep everything between them, as
// "abc" against "xbz" keeps all three characters on both sides.
Difference DifferenceOf(std::string_view name, std::string_view other) {
  Difference difference{Characters(name), Characters(other)};
  auto& here = difference.here;
  auto& there = difference.there;
  // With a Latin "o" in one "song" and a Cyrillic one in the other, the common start is "s" and
  // the common end "ng", which leaves the two letters alone.
  const auto common = std::mismatch(here.begin(), here.end(), there.begin(), there.end());
  here.erase(here.begin(), common.first);
  there.erase(there.begin(), common.second);
  // Looked for only after the common start is gone, so that no character counts for both ends:
  // "aa" against "a" loses one "a" at the start and leaves "a" here and nothing there. On the
  // whole names the same "a" would match twice.
  const auto commonEnd = std::mismatch(here.rbegin(), here.rend(), there.rbegin(), there.rend());
  // The base of a reverse iterator is the position just after the character it refers to, so
  // erasing from there removes the matched end and keeps the character that differs.
  here.erase(commonEnd.first.base(), here.end());
  there.erase(commonEnd.second.base(), there.end());
  return difference;
}

// "е U+0435": each character as the page shows it and by its code point, the first few only.
std::string Described(const std::vector<std::string_view>& characters) {
  constexpr std::size_t kMostShown = 6;
  // One name may be the other with characters added; the side without them then has an empty list
  // and still needs a word in the sentence.
  if (characters.empty()) return "nothing";
  std::string described;
  for (std::size_t i = 0; i < characters.size() && i < kMostShown; ++i) {
    if (i > 0) described += ' ';
    const std::string_view character = characters[i];
    // Characters yields a stray byte as an entry one byte long, for which the sequence length is 0
    // and not 1. Such a byte has no code point to name.
    const bool valid = Utf8SequenceLength(character) == character.size();
    described += "<code>" + EscapeHtml(character, HiddenCharacters::kMarked) + "</code> " +
                 (valid ? CodePointName(CodePointOf(character)) : std::string("(not UTF-8)"));
  }
  if (characters.size() > kMostShown) described += " &#8230;";
  return described;
}

// What tells the row's name from each other name on the page that looks the same.
std::string LookAlikeMarks(const PageRow& row, const std::vector<const PageRow*>& alike) {
  // Caps the marks on a row, since a folder may hold many names with one skeleton: of five others,
  // three are described and the last line says "and 2 more".
  constexpr std::size_t kMostNamed = 3;
  std::vector<const PageRow*> others;
  for (const PageRow* other : alike) {
    // The group holds the row itself. Comparing paths rather than addresses leaves it out, and
    // with it any row of the very same path, for which there would be no difference to describe.
    if (other->path != row.path) others.push_back(other);
  }
  std::string marks;
  for (std::size_t i = 0; i < others.size() && i < kMostNamed; ++i) {
    const Difference difference = DifferenceOf(row.path, others[i]->path);
    marks += "<div class=\"look-alike\">&#9888; looks like <span class=\"name\">" +
             EscapeHtml(others[i]->path, HiddenCharacters::kMarked) +
             "</span>: " + Described(difference.here) + " here, " + Described(difference.there) +
             " there</div>";
  }
  if (others.size() > kMostNamed) {
    marks += "<div class=\"look-alike\">and " + std::to_string(others.size() - kMostNamed) +
             " more names that look the same</div>";
  }
  return marks;
}

// The word is more than a label: it is also the row's class, the sort key of its cell and the end
// of the filter's anchor ("only-fake"). The style spells out the same three words, so a change
// here has to be made there too.
std::string VerdictText(MatchState matched) {
  switch (matched) {
    case MatchState::kMatched:
      return "genuine";
    case MatchState::kNotMatched:
      return "fake";
    case MatchState::kAbsent:
      break;
  }
  return "failed";
}

// A number the check found (not negative), or a dash.
std::string NumberCell(std::string_view column, std::int32_t value) {
  // `column` goes into the class as it stands, so it must be a plain class name, as the literals
  // passed here are.
  const std::string opening = "<td class=\"number " + std::string(column) + "\" data-sort=\"";
  // The dash sorts as -1, below every value that was found, 0 included, so that the unknown ones
  // stay together at one end of the column.
  if (value < 0) return opening + "-1\">&#8211;</td>";
  return opening + std::to_string(value) + "\">" + std::to_string(value) + "</td>";
}

// "16.76 kHz": to the ten hertz, as the cut-off's sentence gives it.
// The thumbnail only on demand, so that a row stays one or two lines high; it links to the
// whole picture.
std::string PictureCell(const PageRow& row) {
  // A row without a picture gives the reason in the same cell, so that the row keeps its full
  // number of cells.
  if (row.picture.empty()) return "<td class=\"picture\">" + EscapeHtml(row.note) + "</td>";
  // The values here stand in attributes, so they are escaped as plain text: the marked form brings
  // a span with quotes of its own, which would end the attribute early.
  return "<td class=\"picture\"><details><summary>show</summary><a href=\"" +
         EscapeHtml(row.picture) + "\"><img src=\"" + EscapeHtml(row.thumbnail) +
         "\" alt=\"Spectrum of " + EscapeHtml(row.path) + "\" title=\"" +
         EscapeHtml(row.assessment + ": " + row.assessmentReason) +
         "\" loading=\"lazy\"></a></details></td>";
}

// The second opinion beside the verdict, with its reason.
std::string AssessmentCell(const PageRow& row) {
  // Used as the cell's class, its sort key and its visible word. The style picks out
  // "lossy-sourced" by that class, so the word has to match it letter by letter.
  const std::string assessment = EscapeHtml(row.assessment);
  return "<td class=\"assessment " + assessment + "\" data-sort=\"" + assessment +
         "\"><span class=\"kind\">" + assessment + "</span> <span class=\"reason\">" +
         EscapeHtml(row.assessmentReason) + "</span></td>";
}

// Only one and two channels have a name. Any other count, 6 as well as an unread -1, gives the
// dash and sorts as -1. The key is the number and not the word because the column's heading asks
// for a numeric sort.
std::string ChannelsCell(std::int32_t channels) {
  const std::string_view name = channels == 1 ? "mono" : channels == 2 ? "stereo" : "";
  if (name.empty()) return NumberCell("channels", -1);
  return "<td class=\"channels\" data-sort=\"" + std::to_string(channels) + "\">" +
         std::string(name) + "</td>";
}

std::string CodecCell(const PageRow& row) {
  const std::string codec = EscapeHtml(row.codec);
  // The sort key is empty but present: the script falls back on a cell's text only where the
  // attribute is missing, and would otherwise sort these cells by their dash.
  if (codec.empty()) return "<td class=\"codec\" data-sort=\"\">&#8211;</td>";
  return "<td class=\"codec\" data-sort=\"" + codec + "\">" + codec + "</td>";
}

// A lossless file declares no rate to judge: the column says what it is instead.
std::string DeclaredCell(const PageRow& row) {
  // The family decides before the rate does, so a lossless file says "lossless" even if a bit rate
  // was read for it. It sorts as -1, together with the files whose rate is unknown.
  if (CodecFamilyOf(row.codec) != CodecFamily::kLossless)
    return NumberCell("declared", row.bitRate);
  return "<td class=\"number declared\" data-sort=\"-1\">lossless</td>";
}

std::string ModeCell(EncodingMode mode) {
  const std::string_view name = EncodingModeName(mode);
  // A mode without a name gets the dash with an empty key, as an unread codec does.
  if (name.empty()) return "<td class=\"mode\" data-sort=\"\">&#8211;</td>";
  return "<td class=\"mode\" data-sort=\"" + std::string(name) + "\">" + std::string(name) +
         "</td>";
}

// The cells must come in the order of the headings in ReportPage, because the script finds a
// column by its heading's index; a cell added or moved here needs the same there. `alike` is the
// row's group from LookAlikes, the row itself included.
std::string Row(const PageRow& row, const std::vector<const PageRow*>& alike) {
  const std::string verdict = VerdictText(row.matched);
  return "<tr class=\"" + verdict + "\"><td class=\"path\"><span class=\"name\">" +
         EscapeHtml(row.path, HiddenCharacters::kMarked) + "</span>" + LookAlikeMarks(row, alike) +
         "</td>" + CodecCell(row) + NumberCell("bit-depth", row.bitDepth) + DeclaredCell(row) +
         ModeCell(row.mode) + NumberCell("sample-rate", row.sampleRate) +
         ChannelsCell(row.channels) + NumberCell("cutoff", row.frequency) +
         NumberCell("estimate", row.realRate) + "<td class=\"verdict\" data-sort=\"" + verdict +
         "\">" + verdict + "<div class=\"reason\">" + EscapeHtml(VerdictReason(row)) +
         "</div></td>" + AssessmentCell(row) + PictureCell(row) + "</tr>\n";
}

// Rows of one or two lines: fifteen and more on a screen. Paths wrap anywhere rather than
// overflow, on the screen and on paper, where the pictures and their legend are left out and the
// counts stay, as plain text.
constexpr std::string_view kStyle = R"(
:root { color-scheme: light dark; }
body { font: 14px/1.35 system-ui, sans-serif; margin: 1em 2em; color: #222; background: #fff; }
h1 { font-size: 1.4em; margin: 0.4em 0; }
p { margin: 0.4em 0; }
table { border-collapse: collapse; }
th, td { border-bottom: 1px solid #ddd; padding: 3px 6px; text-align: left; vertical-align: top; }
th { position: sticky; top: 0; background: inherit; }
thead { background: #fff; }
th button { font: inherit; font-weight: bold; border: none; background: none; padding: 0; cursor: pointer; color: inherit; text-align: left; }
th[aria-sort=ascending] button::after { content: " \25B2"; }
th[aria-sort=descending] button::after { content: " \25BC"; }
td.path { white-space: pre-wrap; overflow-wrap: anywhere; min-width: 14em; max-width: 40em; }
.name { unicode-bidi: isolate; }
.hidden { font: 0.8em monospace; color: #fff; background: #6b3fa0; border-radius: 3px; padding: 0 2px; }
.look-alike { font-size: 0.85em; line-height: 1.25; color: #8a1c7c; font-weight: bold; white-space: normal; }
.look-alike code { font-weight: normal; background: #f1e4f0; padding: 0 2px; }
p.incomplete { font-weight: bold; color: #b3261e; }
p.run code { white-space: pre-wrap; overflow-wrap: anywhere; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
td.mode { text-transform: uppercase; }
td.verdict { font-weight: bold; min-width: 17em; }
tr.fake { background: #fde0dc; }
tr.fake td.verdict { color: #b3261e; }
tr.failed { background: #fff4c2; }
tr.failed td.verdict { color: #7a5900; }
.reason { font-weight: normal; font-size: 0.9em; line-height: 1.25; }
td.assessment { min-width: 26em; max-width: 40em; }
td.assessment .kind { font-weight: bold; }
td.lossy-sourced .kind { color: #b3261e; }
td.picture summary { cursor: pointer; color: #1a5fb4; }
td.picture img { display: block; border: 0; }
.filter-target { display: block; }
#only-fake:target ~ table tbody tr:not(.fake),
#only-failed:target ~ table tbody tr:not(.failed),
#only-genuine:target ~ table tbody tr:not(.genuine) { display: none; }
#only-fake:target ~ .filters a[href="#only-fake"],
#only-failed:target ~ .filters a[href="#only-failed"],
#only-genuine:target ~ .filters a[href="#only-genuine"] { font-weight: bold; color: inherit; text-decoration: none; }
.legend .line { display: inline-block; width: 2.5em; vertical-align: middle; background-color: #000; padding: 4px 0; margin: 0 0.3em; }
.legend .line span { display: block; }
@media (prefers-color-scheme: dark) {
  body, thead { color: #e4e4e4; background: #161616; }
  th, td { border-bottom-color: #3a3a3a; }
  a, td.picture summary { color: #8ab4f8; }
  .look-alike { color: #f2a2e6; }
  .look-alike code { background: #452b41; }
  p.incomplete, tr.fake td.verdict, td.lossy-sourced .kind { color: #ff9d92; }
  tr.fake { background: #4a1d19; }
  tr.failed { background: #3f3410; }
  tr.failed td.verdict { color: #f0cf6a; }
}
@media print {
  body { margin: 0; font-size: 10pt; color: #000; background: #fff; }
  .filters a[href="#all"], .legend, th.picture, td.picture { display: none; }
  .filters a { color: inherit; text-decoration: none; }
  th { position: static; }
  td.path, td.assessment { max-width: none; min-width: 0; }
  td, .name, .reason { overflow-wrap: anywhere; overflow: visible; }
  tr { break-inside: avoid; }
}
)";

// Sorts the rows by a column when its heading is clicked, again the other way round.
constexpr std::string_view kScript = R"(
for (const button of document.querySelectorAll("th button")) {
  button.addEventListener("click", () => {
    const heading = button.parentElement, column = heading.cellIndex;
    const ascending = heading.getAttribute("aria-sort") !== "ascending";
    for (const other of document.querySelectorAll("th")) other.removeAttribute("aria-sort");
    heading.setAttribute("aria-sort", ascending ? "ascending" : "descending");
    const body = document.querySelector("tbody"), numeric = heading.dataset.type === "number";
    const key = row => row.cells[column].dataset.sort ?? row.cells[column].textContent;
    const rows = [...body.rows].sort((a, b) => {
      const order = numeric ? key(a) - key(b) : key(a).localeCompare(key(b));
      return ascending ? order : -order;
    });
    body.append(...rows);
  });
}
)";

// The counts of each verdict, each a link that shows only its rows: the targets stand before
// the counts and the table, whose rows the style hides by the target that is chosen.
std::string Summary(const std::vector<PageRow>& rows, std::size_t fileCount) {
  // Kept apart from the links so that the targets can all be put first, as siblings of the
  // paragraph and the table: the style reaches both with "~", which selects only siblings that
  // come later.
  std::string targets;
  std::string links;
  for (const MatchState matched :
       {MatchState::kMatched, MatchState::kNotMatched, MatchState::kAbsent}) {
    const std::string verdict = VerdictText(matched);
    // A verdict no row has is counted too and shows as 0, so the line has the same three links on
    // every page.
    const auto count = std::count_if(rows.begin(), rows.end(),
                                     [&](const PageRow& row) { return row.matched == matched; });
    targets += "<span id=\"only-" + verdict + "\" class=\"filter-target\"></span>";
    links +=
        ", <a href=\"#only-" + verdict + "\">" + std::to_string(count) + " " + verdict + "</a>";
  }
  // Three genuine files and one fake read "4 files, 3 genuine, 1 fake, 0 failed". The link to
  // "#all" names no element of the page: with no target chosen, none of the hiding rules applies
  // and every row shows.
  std::string summary = targets + "\n<p class=\"summary filters\">" + std::to_string(rows.size()) +
                        " files" + links + " <a href=\"#all\">(show all)</a></p>\n";
  // Rests on `rows` holding checked files only. The `checked` flag of a row is not looked at here,
  // so an unchecked row passed in would be counted and, with its default values, shown as failed.
  if (rows.size() < fileCount) {
    summary += "<p class=\"incomplete\">Incomplete: the check was interrupted after " +
               std::to_string(rows.size()) + " of " + std::to_string(fileCount) + " files.</p>\n";
  }
  return summary;
}

// A line's colour as CSS's background.
std::string CssBackground(const LineColour& colour) {
  char text[64];
  std::snprintf(text, sizeof text, "background: #%02X%02X%02X", colour.red, colour.green,
                colour.blue);
  // Copied out before the opacity is written, because that reuses the same buffer. Red 255, green
  // 128, blue 0 at opacity 0.5 gives "background: #FF8000; opacity: 0.5"; a full opacity adds
  // nothing.
  std::string css = text;
  if (colour.opacity < 1) {
    std::snprintf(text, sizeof text, "; opacity: %g", colour.opacity);
    css += text;
  }
  return css;
}

// What the lines and colours on the pictures mean; the swatches in the pictures' own colours,
// on black as the quiet parts of the picture are.
std::string Legend() {
  // Each swatch is two spans: the outer one gets its black ground from the style's ".legend
  // .line", the inner one is the line itself, with its colour and height set in a style attribute.
  // Opacity stands on the inner span, so a line that is not opaque mixes with the black.
  return "<p class=\"legend\">On the pictures: <span class=\"line cutoff\"><span style=\"" +
         CssBackground(kCutoffColour) + "; height: " + std::to_string(kCutoffThickness) +
         "px\"></span></span>the measured cut-off, <span class=\"line band\"><span style=\"" +
         CssBackground(kBandColour) +
         "; height: 1px\"></span></span>the frequencies where the estimate changes from one "
         "bit rate to the next; frequency upward in kHz, time from left to right in minutes and "
         "seconds, loudness in colour from "
         "black through purple, red and yellow to white (the scale on the right).</p>\n";
}

// The rows whose names have the same skeleton, for each row.
std::vector<std::vector<const PageRow*>> LookAlikes(const std::vector<PageRow>& rows) {
  // The pointers lead into `rows`, so the vector must stay unchanged and alive for as long as the
  // groups are used.
  std::unordered_map<std::string, std::vector<const PageRow*>> bySkeleton;
  // Keeps each row's skeleton for the second pass, so that it is worked out only once.
  std::vector<std::string> skeletons;
  skeletons.reserve(rows.size());
  for (const PageRow& row : rows) {
    skeletons.push_back(ConfusableSkeleton(row.path));
    bySkeleton[skeletons.back()].push_back(&row);
  }
  std::vector<std::vector<const PageRow*>> alike;
  alike.reserve(rows.size());
  // A pass of its own, because a group is complete only when all rows have been seen: copied
  // during the first pass, the group of an early row would lack the later ones. The result has one
  // entry per row, in the order of `rows`, and a row with a unique name gets a group of one.
  for (const std::string& skeleton : skeletons) alike.push_back(bySkeleton[skeleton]);
  return alike;
}

// The ranges are written out so that the answer does not depend on the locale. Bytes beyond ASCII
// fall outside them, so an argument with an accented letter is quoted as a whole.
bool IsShellSafe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-_./=:,+@%").find(c) != std::string_view::npos;
}

}  // namespace

std::string VerdictReason(const PageRow& row) {
  // Comes first because a failed check has no cut-off to report: `frequency` and `realRate`
  // together then yield the code of the failure.
  if (row.matched == MatchState::kAbsent) {
    return CheckFailureReason(CheckFailureCode(row.frequency, row.realRate));
  }
  const std::string cutoff = "cut-off " + Kilohertz(row.frequency);
  // The band table is MP3's: other audio's verdict is its assessment's.
  if (CodecFamilyOf(row.codec) != CodecFamily::kMpeg) return cutoff + "; judged by its assessment";
  return cutoff + " fits " + std::to_string(row.realRate) + " kbit/s, declared " +
         std::to_string(row.bitRate);
}

std::string CommandLineText(const std::vector<std::string>& commandLine) {
  std::string text;
  for (const std::string& argument : commandLine) {
    // Empty only before the first argument, since even an empty argument adds its two quotes.
    if (!text.empty()) text += ' ';
    // An empty argument passes all_of, which holds for no characters at all. Without the first
    // test it would vanish from the line instead of showing as ''.
    if (!argument.empty() && std::all_of(argument.begin(), argument.end(), IsShellSafe)) {
      text += argument;
      continue;
    }
    text += '\'';
    // Inside single quotes a shell takes everything literally except the quote itself, which
    // cannot be escaped there. It is written by closing the quotes, adding an escaped quote and
    // opening them again: it's becomes 'it'\''s'.
    for (const char c : argument) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    text += '\'';
  }
  return text;
}

std::string EscapeHtml(std::string_view text, HiddenCharacters hidden) {
  std::string escaped;
  escaped.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    // Only one byte is dropped, so reading picks up again at the next valid character; two bad
    // bytes in a row give two replacement characters.
    if (length == 0) {
      escaped += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    const std::string_view sequence = text.substr(0, length);
    text.remove_prefix(length);
    // Asked before the markup characters are looked up. The angle brackets around the code point's
    // name are written as references, since the browser would otherwise read them as a tag.
    if (const char32_t c = CodePointOf(sequence); IsHidden(c)) {
      const std::string name = "&lt;" + CodePointName(c) + "&gt;";
      escaped +=
          hidden == HiddenCharacters::kMarked ? "<span class=\"hidden\">" + name + "</span>" : name;
      continue;
    }
    // The characters that have a reference are all ASCII, so a longer sequence is copied
    // unchanged.
    const std::string_view reference = length == 1 ? Reference(sequence[0]) : std::string_view();
    escaped += reference.empty() ? sequence : reference;
  }
  return escaped;
}

std::string ReportPage(std::string_view folder, const std::vector<PageRow>& rows,
                       std::size_t fileCount, const PageRun& run) {
  // Goes into the page unescaped at two places, the policy in the head and the script's tag, so it
  // must hold letters and digits only. The browser runs the script only if the two agree.
  const std::string& nonce = run.nonce;
  // Only the page's own script runs (the one that carries the nonce): no handler or script
  // that a name could smuggle in, should its escaping ever fail.
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += kReportPageMark;
  // The policy allows inline styles because the page needs them twice: in its style element and in
  // the style attributes of the legend's swatches. The thumbnail's width is added after the fixed
  // style, outside its media blocks, so that it holds for each of them. The title takes the
  // folder's name as plain text, since a title cannot hold elements, while the heading takes the
  // marked form.
  page +=
      "\n<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src "
      "'self'; style-src 'unsafe-inline'; script-src 'nonce-" +
      nonce + "'\">\n<title>Kelvane: " + EscapeHtml(folder) + "</title>\n<style>" +
      std::string(kStyle) + "td.picture img { width: " + std::to_string(kThumbnailWidth) +
      "px; }\n</style>\n</head>\n<body>\n<h1>Kelvane: <span class=\"folder name\">" +
      EscapeHtml(folder, HiddenCharacters::kMarked) + "</span></h1>\n<p class=\"run\">Checked " +
      EscapeHtml(run.date) + " by Kelvane v" + EscapeHtml(run.version) + ": <code>" +
      EscapeHtml(CommandLineText(run.commandLine), HiddenCharacters::kMarked) + "</code></p>\n" +
      Summary(rows, fileCount) +
      (run.kinds.empty() ? "" : "<p class=\"kinds\">Taken: " + EscapeHtml(run.kinds) + "</p>\n") +
      Legend() +
      "<table>\n<thead><tr><th><button type=\"button\">File</button></th>"
      "<th><button type=\"button\">Codec</button></th>"
      "<th data-type=\"number\"><button type=\"button\">Bits</button></th>"
      "<th data-type=\"number\"><button type=\"button\">Declared kbit/s</button></th>"
      "<th><button type=\"button\">Mode</button></th>"
      "<th data-type=\"number\"><button type=\"button\">Sample rate Hz</button></th>"
      "<th data-type=\"number\"><button type=\"button\">Channels</button></th>"
      "<th data-type=\"number\"><button type=\"button\">Cut-off Hz</button></th>"
      "<th data-type=\"number\"><button type=\"button\">Estimate kbit/s</button></th>"
      "<th><button type=\"button\">Verdict</button></th>"
      "<th><button type=\"button\">Assessment</button></th>"
      "<th class=\"picture\">Spectrum</th></tr></thead>\n<tbody>\n";
  const std::vector<std::vector<const PageRow*>> alike = LookAlikes(rows);
  // `alike` runs parallel to `rows`, so one index serves both.
  for (std::size_t i = 0; i < rows.size(); ++i) page += Row(rows[i], alike[i]);
  // The script stands after the table because it looks up the headings' buttons as soon as it is
  // read; in the head it would find none, and clicks would do nothing.
  return page + "</tbody>\n</table>\n<script nonce=\"" + nonce + "\">" + std::string(kScript) +
         "</script>\n</body>\n</html>\n";
}

}  // namespace kelvane
