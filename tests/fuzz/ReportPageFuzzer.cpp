// Feeds arbitrary bytes to the report page as two file names (split at the first NUL byte), and
// checks what the page makes of them: in either form of the escaping, only UTF-8 with no markup
// of the name's own and no character that shows nothing or turns the text round; and one
// skeleton for the same name however often it is taken.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "spectrum/ReportPage.h"
#include "spectrum/UnicodeText.h"

namespace {

constexpr std::string_view kMarkOpen = "<span class=\"hidden\">";
constexpr std::string_view kMarkClose = "</span>";

// Aborts unless the escaped text is whole UTF-8 without markup or hidden characters, the marks
// of hidden characters (when `marked`) taken out first.
void CheckEscaped(std::string_view escaped, bool marked) {
  while (!escaped.empty()) {
    if (marked && escaped.starts_with(kMarkOpen)) {
      escaped.remove_prefix(kMarkOpen.size());
      const std::size_t end = escaped.find(kMarkClose);
      if (end == std::string_view::npos || !escaped.starts_with("&lt;U+")) std::abort();
      escaped.remove_prefix(end + kMarkClose.size());
      continue;
    }
    const std::size_t length = kelvane::Utf8SequenceLength(escaped);
    if (length == 0) std::abort();
    const char32_t c = kelvane::CodePointOf(escaped.substr(0, length));
    if (c == '<' || c == '>' || c == '"' || c == '\'') std::abort();
    if (c != '\t' && c != '\n' && kelvane::IsHiddenCharacter(c)) std::abort();
    escaped.remove_prefix(length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t split = text.find('\0');
  const std::string one(text.substr(0, split));
  const std::string other(split == std::string_view::npos ? "" : text.substr(split + 1));
  CheckEscaped(kelvane::EscapeHtml(one), false);
  CheckEscaped(kelvane::EscapeHtml(one, kelvane::HiddenCharacters::kMarked), true);
  if (kelvane::ConfusableSkeleton(one) != kelvane::ConfusableSkeleton(one)) std::abort();
  // Both names on one page, marked as look-alikes when their skeletons agree.
  const std::vector<kelvane::PageRow> rows{{.checked = true, .path = one},
                                           {.checked = true, .path = other}};
  const std::string page = kelvane::ReportPage(
      "folder", rows, rows.size(),
      {.date = "2026-12-21 01:47 UTC", .commandLine = {one, other}, .nonce = "0123abcd"});
  const bool alike =
      one != other && kelvane::ConfusableSkeleton(one) == kelvane::ConfusableSkeleton(other);
  if (alike != (page.find("<div class=\"look-alike\">") != std::string::npos)) std::abort();
  return 0;
}
