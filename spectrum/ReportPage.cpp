#include "spectrum/ReportPage.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "analyzer/FilterGraphs.h"
#include "frontend/ResultCode.h"
#include "spectrum/CheckFailure.h"
#include "spectrum/UnicodeText.h"

namespace kelvane {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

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

std::string CodePointName(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

// The characters of the text, each a UTF-8 sequence or a single byte that is not one.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> characters;
  while (!text.empty()) {
    const std::size_t length = std::max<std::size_t>(Utf8SequenceLength(text), 1);
    characters.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return characters;
}

// The characters in which one name differs from another: what is left of each once their
// common start and end are taken away.
struct Difference {
  std::vector<std::string_view> here;
  std::vector<std::string_view> there;
};
Difference DifferenceOf(std::string_view name, std::string_view other) {
  Difference difference{Characters(name), Characters(other)};
  auto& here = difference.here;
  auto& there = difference.there;
  const auto common = std::mismatch(here.begin(), here.end(), there.begin(), there.end());
  here.erase(here.begin(), common.first);
  there.erase(there.begin(), common.second);
  const auto commonEnd = std::mismatch(here.rbegin(), here.rend(), there.rbegin(), there.rend());
  here.erase(commonEnd.first.base(), here.end());
  there.erase(commonEnd.second.base(), there.end());
  return difference;
}

// "е U+0435": each character as the page shows it and by its code point, the first few only.
std::string Described(const std::vector<std::string_view>& characters) {
  constexpr std::size_t kMostShown = 6;
  if (characters.empty()) return "nothing";
  std::string described;
  for (std::size_t i = 0; i < characters.size() && i < kMostShown; ++i) {
    if (i > 0) described += ' ';
    const std::string_view character = characters[i];
    const bool valid = Utf8SequenceLength(character) == character.size();
    described += "<code>" + EscapeHtml(character, HiddenCharacters::kMarked) + "</code> " +
                 (valid ? CodePointName(CodePointOf(character)) : std::string("(not UTF-8)"));
  }
  if (characters.size() > kMostShown) described += " &#8230;";
  return described;
}

// What tells the row's name from each other name on the page that looks the same.
std::string LookAlikeMarks(const PageRow& row, const std::vector<const PageRow*>& alike) {
  constexpr std::size_t kMostNamed = 3;
  std::vector<const PageRow*> others;
  for (const PageRow* other : alike) {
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

std::string VerdictText(const PageRow& row) {
  switch (row.matched) {
    case MatchState::kMatched:
      return "genuine";
    case MatchState::kNotMatched:
      return "fake";
    case MatchState::kAbsent:
      break;
  }
  return "failed";
}

std::string NumberCell(std::int32_t value, bool known) {
  if (!known) return "<td class=\"number\" data-sort=\"-1\">&#8211;</td>";
  return "<td class=\"number\" data-sort=\"" + std::to_string(value) + "\">" +
         std::to_string(value) + "</td>";
}

std::string PictureCell(const PageRow& row) {
  if (row.picture.empty()) return "<td class=\"picture\">" + EscapeHtml(row.note) + "</td>";
  return "<td class=\"picture\"><a href=\"" + EscapeHtml(row.picture) + "\"><img src=\"" +
         EscapeHtml(row.thumbnail) + "\" alt=\"Spectrum of " + EscapeHtml(row.path) +
         "\" title=\"" + EscapeHtml(row.assessment + ": " + row.assessmentReason) +
         "\" loading=\"lazy\"></a></td>";
}

// The second opinion beside the verdict, with its reason.
std::string AssessmentCell(const PageRow& row) {
  const std::string assessment = EscapeHtml(row.assessment);
  return "<td class=\"assessment " + assessment + "\" data-sort=\"" + assessment + "\">" +
         assessment + "<div class=\"reason\">" + EscapeHtml(row.assessmentReason) + "</div></td>";
}

std::string Row(const PageRow& row, const std::vector<const PageRow*>& alike) {
  const std::string verdict = VerdictText(row);
  const std::int32_t failure = CheckFailureCode(row.frequency, row.realRate);
  std::string reason;
  if (row.matched == MatchState::kAbsent) {
    reason = "<div class=\"reason\">" + EscapeHtml(CheckFailureReason(failure)) + "</div>";
  }
  return "<tr class=\"" + verdict + "\"><td class=\"path\"><span class=\"name\">" +
         EscapeHtml(row.path, HiddenCharacters::kMarked) + "</span>" + LookAlikeMarks(row, alike) +
         "</td>" + NumberCell(row.bitRate, row.bitRate >= 0) +
         NumberCell(row.frequency, row.frequency >= 0) +
         NumberCell(row.realRate, row.realRate >= 0) + "<td class=\"verdict\" data-sort=\"" +
         verdict + "\">" + verdict + reason + "</td>" + AssessmentCell(row) + PictureCell(row) +
         "</tr>\n";
}

constexpr std::string_view kStyle = R"(
body { font: 14px/1.4 system-ui, sans-serif; margin: 1em 2em; color: #222; }
h1 { font-size: 1.4em; }
table { border-collapse: collapse; }
th, td { border-bottom: 1px solid #ddd; padding: 4px 8px; text-align: left; vertical-align: middle; }
th button { font: inherit; font-weight: bold; border: none; background: none; padding: 0; cursor: pointer; }
th[aria-sort=ascending] button::after { content: " \25B2"; }
th[aria-sort=descending] button::after { content: " \25BC"; }
td.path { white-space: pre-wrap; overflow-wrap: anywhere; min-width: 14em; max-width: 32em; }
.name { unicode-bidi: isolate; }
.hidden { font: 0.8em monospace; color: #fff; background: #6b3fa0; border-radius: 3px; padding: 0 2px; }
.look-alike { font-size: 0.9em; color: #8a1c7c; font-weight: bold; white-space: normal; }
.look-alike code { font-weight: normal; background: #f1e4f0; padding: 0 2px; }
p.incomplete { font-weight: bold; color: #b3261e; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
td.verdict { font-weight: bold; }
tr.fake { background: #fde0dc; }
tr.fake td.verdict { color: #b3261e; }
tr.failed { background: #fff4c2; }
tr.failed td.verdict { color: #7a5900; }
.reason { font-weight: normal; font-size: 0.9em; }
td.assessment { max-width: 20em; }
td.lossy-sourced { color: #b3261e; font-weight: bold; }
td.picture img { display: block; border: 0; }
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

std::string Summary(const std::vector<PageRow>& rows, std::size_t fileCount) {
  std::size_t fakes = 0;
  std::size_t failures = 0;
  for (const PageRow& row : rows) {
    if (row.matched == MatchState::kNotMatched) ++fakes;
    if (row.matched == MatchState::kAbsent) ++failures;
  }
  std::string summary = "<p class=\"summary\">" + std::to_string(rows.size()) +
                        " files: " + std::to_string(fakes) + " fake, " + std::to_string(failures) +
                        " failed</p>\n";
  if (rows.size() < fileCount) {
    summary += "<p class=\"incomplete\">Incomplete: the check was interrupted after " +
               std::to_string(rows.size()) + " of " + std::to_string(fileCount) + " files.</p>\n";
  }
  return summary;
}

// The rows whose names have the same skeleton, for each row.
std::vector<std::vector<const PageRow*>> LookAlikes(const std::vector<PageRow>& rows) {
  std::unordered_map<std::string, std::vector<const PageRow*>> bySkeleton;
  std::vector<std::string> skeletons;
  skeletons.reserve(rows.size());
  for (const PageRow& row : rows) {
    skeletons.push_back(ConfusableSkeleton(row.path));
    bySkeleton[skeletons.back()].push_back(&row);
  }
  std::vector<std::vector<const PageRow*>> alike;
  alike.reserve(rows.size());
  for (const std::string& skeleton : skeletons) alike.push_back(bySkeleton[skeleton]);
  return alike;
}

}  // namespace

std::string EscapeHtml(std::string_view text, HiddenCharacters hidden) {
  std::string escaped;
  escaped.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) {
      escaped += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    const std::string_view sequence = text.substr(0, length);
    text.remove_prefix(length);
    if (const char32_t c = CodePointOf(sequence); IsHidden(c)) {
      const std::string name = "&lt;" + CodePointName(c) + "&gt;";
      escaped +=
          hidden == HiddenCharacters::kMarked ? "<span class=\"hidden\">" + name + "</span>" : name;
      continue;
    }
    const std::string_view reference = length == 1 ? Reference(sequence[0]) : std::string_view();
    escaped += reference.empty() ? sequence : reference;
  }
  return escaped;
}

std::string ReportPage(std::string_view folder, const std::vector<PageRow>& rows,
                       std::size_t fileCount, std::string_view nonce) {
  // Only the page's own script runs (the one that carries the nonce): no handler or script
  // that a name could smuggle in, should its escaping ever fail.
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += kReportPageMark;
  page +=
      "\n<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src "
      "'self'; style-src 'unsafe-inline'; script-src 'nonce-" +
      std::string(nonce) + "'\">\n<title>Kelvane: " + EscapeHtml(folder) + "</title>\n<style>" +
      std::string(kStyle) + "td.picture img { width: " + std::to_string(kThumbnailWidth) +
      "px; }\n</style>\n</head>\n<body>\n<h1>Kelvane: <span class=\"folder name\">" +
      EscapeHtml(folder, HiddenCharacters::kMarked) + "</span></h1>\n" + Summary(rows, fileCount) +
      "<table>\n<thead><tr><th><button type=\"button\">File</button></th>"
      "<th data-type=\"number\"><button type=\"button\">Declared kbit/s</button></th>"
      "<th data-type=\"number\"><button type=\"button\">Cut-off Hz</button></th>"
      "<th data-type=\"number\"><button type=\"button\">Estimate kbit/s</button></th>"
      "<th><button type=\"button\">Verdict</button></th>"
      "<th><button type=\"button\">Assessment</button></th><th>Spectrum</th></tr></thead>\n"
      "<tbody>\n";
  const std::vector<std::vector<const PageRow*>> alike = LookAlikes(rows);
  for (std::size_t i = 0; i < rows.size(); ++i) page += Row(rows[i], alike[i]);
  return page + "</tbody>\n</table>\n<script nonce=\"" + std::string(nonce) + "\">" +
         std::string(kScript) + "</script>\n</body>\n</html>\n";
}

}  // namespace kelvane
