#include "spectrum/ReportPage.h"

#include "frontend/ResultCode.h"
#include "spectrum/CheckFailure.h"

namespace kelvane {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the UTF-8 sequence at the start of the text, or 0 when it is not one (overlong
// forms, surrogates and code points above U+10FFFF included).
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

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

bool IsShownControl(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n'; }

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

std::string Row(const PageRow& row) {
  const std::string verdict = VerdictText(row);
  const std::int32_t failure = CheckFailureCode(row.frequency, row.realRate);
  std::string reason;
  if (row.matched == MatchState::kAbsent) {
    reason = "<div class=\"reason\">" + EscapeHtml(CheckFailureReason(failure)) + "</div>";
  }
  return "<tr class=\"" + verdict + "\"><td class=\"path\">" + EscapeHtml(row.path) + "</td>" +
         NumberCell(row.bitRate, row.bitRate >= 0) + NumberCell(row.frequency, row.frequency >= 0) +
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
td.number { text-align: right; font-variant-numeric: tabular-nums; }
td.verdict { font-weight: bold; }
tr.fake { background: #fde0dc; }
tr.fake td.verdict { color: #b3261e; }
tr.failed { background: #fff4c2; }
tr.failed td.verdict { color: #7a5900; }
.reason { font-weight: normal; font-size: 0.9em; }
td.assessment { max-width: 20em; }
td.lossy-sourced { color: #b3261e; font-weight: bold; }
td.picture img { display: block; width: 320px; border: 0; }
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

std::string Summary(const std::vector<PageRow>& rows) {
  std::size_t fakes = 0;
  std::size_t failures = 0;
  for (const PageRow& row : rows) {
    if (row.matched == MatchState::kNotMatched) ++fakes;
    if (row.matched == MatchState::kAbsent) ++failures;
  }
  return std::to_string(rows.size()) + " files: " + std::to_string(fakes) + " fake, " +
         std::to_string(failures) + " failed";
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0 || IsShownControl(static_cast<unsigned char>(text[0])) || text[0] == 0x7F) {
      escaped += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    const std::string_view reference = length == 1 ? Reference(text[0]) : std::string_view();
    escaped += reference.empty() ? text.substr(0, length) : reference;
    text.remove_prefix(length);
  }
  return escaped;
}

std::string ReportPage(std::string_view folder, const std::vector<PageRow>& rows,
                       std::string_view nonce) {
  // Only the page's own script runs (the one that carries the nonce): no handler or script
  // that a name could smuggle in, should its escaping ever fail.
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self'; "
      "style-src 'unsafe-inline'; script-src 'nonce-" +
      std::string(nonce) + "'\">\n<title>Kelvane: " + EscapeHtml(folder) + "</title>\n<style>" +
      std::string(kStyle) + "</style>\n</head>\n<body>\n<h1>Kelvane: <span class=\"folder\">" +
      EscapeHtml(folder) + "</span></h1>\n<p class=\"summary\">" + Summary(rows) +
      "</p>\n<table>\n<thead><tr><th><button type=\"button\">File</button></th>"
      "<th data-type=\"number\"><button type=\"button\">Declared kbit/s</button></th>"
      "<th data-type=\"number\"><button type=\"button\">Cut-off Hz</button></th>"
      "<th data-type=\"number\"><button type=\"button\">Estimate kbit/s</button></th>"
      "<th><button type=\"button\">Verdict</button></th>"
      "<th><button type=\"button\">Assessment</button></th><th>Spectrum</th></tr></thead>\n"
      "<tbody>\n";
  for (const PageRow& row : rows) page += Row(row);
  return page + "</tbody>\n</table>\n<script nonce=\"" + std::string(nonce) + "\">" +
         std::string(kScript) + "</script>\n</body>\n</html>\n";
}

}  // namespace kelvane
