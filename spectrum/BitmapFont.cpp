/*
 * Turns UTF-8 into code points and draws them as fixed cells from a sorted glyph table. DecodeUtf8
 * makes the text that TextWidth measures and DrawText paints, one cell for each code point, so the
 * measured width matches the distance drawn.
 */
#include "spectrum/BitmapFont.h"

#include <algorithm>

#include "spectrum/Raster.h"
#include "spectrum/UnicodeText.h"

namespace kelvane {

const FontGlyph& GlyphOf(char32_t codePoint) {
  const auto find = [](char32_t wanted) {
    // A binary search, which relies on the table's order by code point.
    const auto at = std::lower_bound(
        kFontGlyphs.begin(), kFontGlyphs.end(), wanted,
        [](const FontGlyph& glyph, char32_t value) { return glyph.codePoint < value; });
    return at != kFontGlyphs.end() && at->codePoint == wanted ? &*at : nullptr;
  };
  const FontGlyph* glyph = find(codePoint);
  // The table must hold '?', as this second result is used without a test.
  return glyph != nullptr ? *glyph : *find(U'?');
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string characters;
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) {
      characters.push_back(U'\uFFFD');
      // Dropping a single byte lets decoding resume at the next one: 0xFF followed by "A" gives
      // U+FFFD and then "A".
      text.remove_prefix(1);
    } else {
      characters.push_back(CodePointOf(text.substr(0, length)));
      text.remove_prefix(length);
    }
  }
  return characters;
}

std::int32_t TextWidth(std::u32string_view text) {
  return static_cast<std::int32_t>(text.size()) * kGlyphWidth;
}

std::int32_t DrawText(Raster& raster, std::int32_t x, std::int32_t y, std::u32string_view text,
                      Colour colour) {
  for (const char32_t character : text) {
    const FontGlyph& glyph = GlyphOf(character);
    for (std::int32_t row = 0; row < kGlyphHeight; ++row) {
      for (std::int32_t column = 0; column < kGlyphWidth; ++column) {
        // Column 0 tests bit 0x80 and column 7 bit 0x01, so a row of 0xC0 paints the two leftmost
        // pixels.
        if ((glyph.rows[row] & (0x80 >> column)) != 0)
          raster.Fill(x + column, y + row, 1, 1, colour);
      }
    }
    x += kGlyphWidth;
  }
  return x;
}

}  // namespace kelvane
