// Makes the pictures' font table from a console font in PSF 1 form (gzip-compressed, as Debian's
// console-setup-linux ships Terminus Font): one 8-pixel-wide bitmap for each Unicode code point
// that the font's table maps, sorted by code point for a binary search.
// Usage: MakeFontTable FONT.psf.gz OUTPUT.cpp
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> ReadGzip(const char* path) {
  std::vector<std::uint8_t> bytes;
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) return bytes;
  std::uint8_t buffer[65536];
  int read = 0;
  while ((read = gzread(file, buffer, sizeof buffer)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + read);
  gzclose(file);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: MakeFontTable FONT.psf.gz OUTPUT.cpp\n");
    return 2;
  }
  const std::vector<std::uint8_t> font = ReadGzip(argv[1]);
  // PSF 1: magic 36 04, the mode (bit 0: 512 glyphs, bits 1 and 2: a Unicode table follows),
  // the height; each glyph one byte a row.
  if (font.size() < 4 || font[0] != 0x36 || font[1] != 0x04 || (font[2] & 0x06) == 0) {
    std::fprintf(stderr, "MakeFontTable: %s is not a PSF 1 font with a Unicode table\n", argv[1]);
    return 1;
  }
  const std::size_t glyphs = (font[2] & 0x01) != 0 ? 512 : 256;
  const std::size_t height = font[3];
  std::size_t at = 4 + glyphs * height;
  if (height != 16 || font.size() < at) {
    std::fprintf(stderr, "MakeFontTable: %s is not an 8x16 font\n", argv[1]);
    return 1;
  }
  // The Unicode table: for each glyph, 16-bit code points, sequences after 0xFFFE (skipped),
  // ended by 0xFFFF.
  std::map<std::uint32_t, std::size_t> glyphOf;
  bool inSequence = false;
  for (std::size_t glyph = 0; glyph < glyphs && at + 1 < font.size(); at += 2) {
    const std::uint32_t value = font[at] | font[at + 1] << 8;
    if (value == 0xFFFF) {
      ++glyph;
      inSequence = false;
    } else if (value == 0xFFFE) {
      inSequence = true;
    } else if (!inSequence) {
      glyphOf.emplace(value, glyph);
    }
  }
  std::ofstream out(argv[2]);
  out << "// Made by tools/MakeFontTable.cpp from " << argv[1] << ": do not edit.\n"
      << "#include \"spectrum/BitmapFont.h\"\n\nnamespace kelvane {\n\n"
      << "const std::array<FontGlyph, " << glyphOf.size() << "> kFontGlyphsArray{{\n";
  for (const auto& [codePoint, glyph] : glyphOf) {
    out << "    {0x" << std::hex << codePoint << ", {";
    for (std::size_t row = 0; row < height; ++row) {
      out << (row == 0 ? "" : ", ") << "0x" << int{font[4 + glyph * height + row]};
    }
    out << std::dec << "}},\n";
  }
  out << "}};\nconst std::span<const FontGlyph> kFontGlyphs(kFontGlyphsArray);\n\n"
      << "}  // namespace kelvane\n";
  return out ? 0 : 1;
}
