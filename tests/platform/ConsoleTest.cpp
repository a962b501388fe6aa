#include <gtest/gtest.h>

#include "platform/Console.h"

namespace kelvane::platform {
namespace {

TEST(EscapeControlCharacters, ShowsControlsAsEscapesAndKeepsTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain name.mp3", "plain name.mp3"},
      {"line\nbreak\r\t.mp3", "line\\nbreak\\r\\t.mp3"},
      {"\a\b\v\f", "\\a\\b\\v\\f"},
      // A title set and a cleared screen: the escape character becomes visible.
      {"\x1b]0;owned\a\x1b[2J.mp3", "\\033]0;owned\\a\\033[2J.mp3"},
      {std::string("nul\0byte", 8), "nul\\000byte"},
      {"del\x7f", "del\\177"},
      {"back\\slash", "back\\\\slash"},
      // The C1 control CSI in UTF-8 is escaped; other UTF-8 and stray bytes are not.
      {"\xc2\x9b"
       "2J",
       "\\302\\2332J"},
      {"Ærøskøbing – ü", "Ærøskøbing – ü"},
      {"\xff\xfe invalid", "\xff\xfe invalid"},
      {"\xc2", "\xc2"},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(EscapeControlCharacters(name), shown) << name;
}

}  // namespace
}  // namespace kelvane::platform
