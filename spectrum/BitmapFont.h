#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace kelvane {

class Raster;
struct Colour;

// The pictures' font: Terminus Font's bold 8x16 console face, made into a table at build time
// (tools/MakeFontTable.cpp).
inline constexpr std::int32_t kGlyphWidth = 8;
inline constexpr std::int32_t kGlyphHeight = 16;

// A character's bitmap, a byte a row from the top, its leftmost pixel in the high bit.
struct FontGlyph {
  char32_t codePoint;
  std::array<std::uint8_t, kGlyphHeight> rows;
};

// Every glyph of the font, sorted by code point.
extern const std::span<const FontGlyph> kFontGlyphs;

// The glyph of a character, or the font's question mark for one it lacks.
const FontGlyph& GlyphOf(char32_t codePoint);

// The characters of UTF-8 text; a byte that begins no valid sequence is U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

// How wide the text is drawn, in pixels.
std::int32_t TextWidth(std::u32string_view text);

// Draws the text's set pixels in the colour, its top left corner at (x, y), clipped to the
// raster; returns the x just after it.
std::int32_t DrawText(Raster& raster, std::int32_t x, std::int32_t y, std::u32string_view text,
                      Colour colour);

}  // namespace kelvane
