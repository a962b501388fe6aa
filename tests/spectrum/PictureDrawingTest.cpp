#include "spectrum/PictureDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "analyzer/ErrorCodes.h"
#include "analyzer/ReadablePicture.h"
#include "analyzer/SecondOpinion.h"
#include "spectrum/BitmapFont.h"
#include "tests/support/PngPicture.h"
#include "tests/support/ScratchFolder.h"

namespace kelvane {
namespace {

// The picture for people as the tool renders it: the plot with FFmpeg's legend around it.
constexpr int kWidth = 1306;
constexpr int kHeight = 640;
constexpr int kPlotLeft = (kWidth - 1024) / 2;
constexpr int kPlotBottom = kHeight - 65;  // the plot's row 0
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBandGrey = 0x5A5A5A;  // white at 35 % over black
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kLabelGrey = 0xC8C8C8;

void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A black 24-bit bottom-up BMP picture, as FFmpeg writes bgr24.
std::string BlackBitmap(int width, int height) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
  std::string bytes(54 + stride * height, '\0');
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
  Put32(bytes, 10, 54);
  Put32(bytes, 14, 40);
  Put32(bytes, 18, static_cast<std::uint32_t>(width));
  Put32(bytes, 22, static_cast<std::uint32_t>(height));
  bytes[26] = 1;
  bytes[28] = 24;
  return bytes;
}

test::RgbPicture Decoded(const std::string& png) {
  const test::ScratchFolder folder;
  test::WriteTextFile(folder / "p.png", png);
  return test::ReadPng(folder / "p.png");
}

// The character whose glyph the 8x16 cell at (x, y) shows in the colour, U+0000 for an empty
// cell and U+FFFF for a pattern that is no glyph; characters that share a glyph read as the
// first of them.
char32_t CharacterAt(const test::RgbPicture& picture, int x, int y, std::uint32_t colour) {
  std::array<std::uint8_t, kGlyphHeight> rows{};
  for (int row = 0; row < kGlyphHeight; ++row) {
    for (int column = 0; column < kGlyphWidth; ++column) {
      if (picture.At(x + column, y + row) == colour) rows[row] |= 0x80 >> column;
    }
  }
  if (rows == std::array<std::uint8_t, kGlyphHeight>{}) return 0;
  const auto glyph = std::find_if(kFontGlyphs.begin(), kFontGlyphs.end(),
                                  [&](const FontGlyph& g) { return g.rows == rows; });
  return glyph == kFontGlyphs.end() ? U'\uFFFF' : glyph->codePoint;
}

// The text read from the pixels, cell after cell from (x, y) up to an empty cell; a blank is
// an empty cell between two others.
std::u32string TextAt(const test::RgbPicture& picture, int x, int y, std::uint32_t colour) {
  std::u32string text;
  for (; x + kGlyphWidth <= picture.width; x += kGlyphWidth) {
    const char32_t c = CharacterAt(picture, x, y, colour);
    if (c == 0 && (x + 2 * kGlyphWidth > picture.width ||
                   CharacterAt(picture, x + kGlyphWidth, y, colour) == 0)) {
      break;
    }
    text.push_back(c == 0 ? U' ' : c);
  }
  return text;
}

// The same text as it reads back: each character as the first one of its glyph.
std::u32string AsRead(std::u32string_view text) {
  std::u32string read;
  for (const char32_t c : text) {
    const std::array<std::uint8_t, kGlyphHeight>& rows = GlyphOf(c).rows;
    read.push_back(
        c == U' ' ? U' '
                  : std::find_if(kFontGlyphs.begin(), kFontGlyphs.end(), [&](const FontGlyph& g) {
                      return g.rows == rows;
                    })->codePoint);
  }
  return read;
}

// The text that ends just left of `right`, read leftward to an empty cell.
std::u32string TextEndingAt(const test::RgbPicture& picture, int right, int y,
                            std::uint32_t colour) {
  int x = right;
  while (x - kGlyphWidth >= 0 && (CharacterAt(picture, x - kGlyphWidth, y, colour) != 0 ||
                                  CharacterAt(picture, x - 2 * kGlyphWidth, y, colour) != 0)) {
    x -= kGlyphWidth;
  }
  return TextAt(picture, x, y, colour);
}

// The rows (y) of a column whose pixel is the colour.
std::set<int> RowsOf(const test::RgbPicture& picture, int x, std::uint32_t colour) {
  std::set<int> rows;
  for (int y = 0; y < picture.height; ++y) {
    if (picture.At(x, y) == colour) rows.insert(y);
  }
  return rows;
}

bool HasColour(const test::RgbPicture& picture, std::uint32_t colour) {
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.At(x, y) == colour) return true;
    }
  }
  return false;
}

struct DrawingCase {
  std::string name;
  std::int32_t frequency, realRate;
  MatchState matched;
  std::int32_t sampleRate;
  std::set<int> cutoffRows, bandRows;   // counted from the plot's bottom
  std::u32string outcome;               // the title's second line
  std::set<std::u32string> bandLabels;  // those that fit
};

class PictureDrawingTest : public testing::TestWithParam<DrawingCase> {
 protected:
  void SetUp() override {
    opinion_.sampleRate = GetParam().sampleRate;
    opinion_.header.frame = true;
    opinion_.header.channels = 2;
    opinion_.assessment.kind = AssessmentKind::kLossySourced;
    opinion_.assessment.fitsRate = 128;
    pictures_.rendered = BlackBitmap(kWidth, kHeight);
    DrawReadablePictures(
        {path_, 320, GetParam().frequency, GetParam().realRate, GetParam().matched, opinion_},
        pictures_, Thumbnail::kDrawn);
  }
  const std::string path_ = "/music/song.mp3";
  SecondOpinion opinion_;
  ReadablePictures pictures_;
};

// The lines across the plot at their rows (read in the middle column, clear of the labels), the
// title's two lines, the cut-off's label above its line and each band's label at the plot's
// right edge where it fits.
TEST_P(PictureDrawingTest, DrawsTheTitleTheLinesAndTheirLabels) {
  const DrawingCase& c = GetParam();
  ASSERT_EQ(pictures_.failure, "");
  EXPECT_TRUE(pictures_.rendered.empty());
  const test::RgbPicture picture = Decoded(pictures_.picture);
  ASSERT_EQ(picture.problem, "");
  ASSERT_EQ(picture.width, kWidth);
  ASSERT_EQ(picture.height, kHeight);

  std::set<int> cutoff, bands;
  for (const int y : RowsOf(picture, kPlotLeft + 512, kGreen)) cutoff.insert(kPlotBottom - y);
  for (const int y : RowsOf(picture, kPlotLeft + 512, kBandGrey)) bands.insert(kPlotBottom - y);
  EXPECT_EQ(cutoff, c.cutoffRows);
  EXPECT_EQ(bands, c.bandRows);
  // The lines span the plot and no further.
  for (const int row : c.bandRows) {
    EXPECT_EQ(picture.At(kPlotLeft + 1023, kPlotBottom - row), kBandGrey);
    EXPECT_EQ(picture.At(kPlotLeft - 1, kPlotBottom - row), 0u);
    EXPECT_EQ(picture.At(kPlotLeft + 1024, kPlotBottom - row), 0u);
  }

  EXPECT_EQ(TextAt(picture, 8, 4, kWhite),
            AsRead(U"song.mp3, 320 kbit/s declared, " +
                   std::u32string(c.sampleRate == 8000    ? U"8 kHz"
                                  : c.sampleRate == 48000 ? U"48 kHz"
                                                          : U"44.1 kHz") +
                   U", stereo"));
  EXPECT_EQ(TextAt(picture, 8, 22, kWhite), AsRead(c.outcome));

  if (!c.cutoffRows.empty()) {
    const int top = kPlotBottom - *c.cutoffRows.rbegin();
    EXPECT_EQ(TextAt(picture, kPlotLeft + 5, top - 2 - kGlyphHeight, kGreen).substr(0, 8),
              U"cut-off ");
  } else {
    EXPECT_FALSE(HasColour(picture, kGreen));
  }
  // Each label once, however many lines its rate starts at.
  std::multiset<std::u32string> labels;
  for (const int row : c.bandRows) {
    const std::u32string label = TextEndingAt(picture, kPlotLeft + 1024 - 5,
                                              kPlotBottom - row - 2 - kGlyphHeight, kLabelGrey);
    if (!label.empty()) labels.insert(label);
  }
  EXPECT_EQ(labels, std::multiset<std::u32string>(c.bandLabels.begin(), c.bandLabels.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureDrawingTest,
    testing::Values(
        // 5200 to 19800 Hz below 22050 Hz; each label fits above its line.
        DrawingCase{"FakeAt44100",
                    16760,
                    128,
                    MatchState::kNotMatched,
                    44100,
                    {388, 389, 390},
                    {120, 157, 174, 208, 250, 297, 343, 364, 394, 417, 441, 459},
                    U"cut-off 16.76 kHz \u2192 128 kbit/s: declared 320, fake; second opinion: "
                    U"lossy-sourced, fits 128 kbit/s",
                    {U"32 kbit/s", U"40 kbit/s", U"48 kbit/s", U"56 kbit/s", U"64 kbit/s",
                     U"80 kbit/s", U"96 kbit/s", U"128 kbit/s", U"160 kbit/s", U"192 kbit/s",
                     U"256 kbit/s", U"320 kbit/s"}},
        // At 48 kHz the table's top, 22.05 kHz, is a line too, which starts no rate of its own;
        // 48 kbit/s's label would overlap 40's.
        DrawingCase{
            "FakeAt48000",
            16760,
            128,
            MatchState::kNotMatched,
            48000,
            {356, 357, 358},
            {110, 145, 160, 192, 230, 273, 315, 334, 362, 384, 405, 422, 470},
            U"cut-off 16.76 kHz \u2192 128 kbit/s: declared 320, fake; second opinion: "
            U"lossy-sourced, fits 128 kbit/s",
            {U"32 kbit/s", U"40 kbit/s", U"56 kbit/s", U"64 kbit/s", U"80 kbit/s", U"96 kbit/s",
             U"128 kbit/s", U"160 kbit/s", U"192 kbit/s", U"256 kbit/s", U"320 kbit/s"}},
        // A file at 8 kHz shows up to 4 kHz, below the lowest band edge.
        DrawingCase{"GenuineAt8000",
                    3000,
                    320,
                    MatchState::kMatched,
                    8000,
                    {383, 384, 385},
                    {},
                    U"cut-off 3.00 kHz \u2192 320 kbit/s: declared 320, genuine; second "
                    U"opinion: lossy-sourced, fits 128 kbit/s",
                    {}},
        // A quiet file whose cut-off is below the table: no line, the reason in the title.
        DrawingCase{"CutoffBelowTheTable",
                    100,
                    error::kFrequencyTooLow,
                    MatchState::kAbsent,
                    44100,
                    {},
                    {120, 157, 174, 208, 250, 297, 343, 364, 394, 417, 441, 459},
                    U"no cut-off line: the cut-off is below 5200 Hz, lower than any bit rate "
                    U"gives; second opinion: lossy-sourced, fits 128 kbit/s",
                    {U"32 kbit/s", U"40 kbit/s", U"48 kbit/s", U"56 kbit/s", U"64 kbit/s",
                     U"80 kbit/s", U"96 kbit/s", U"128 kbit/s", U"160 kbit/s", U"192 kbit/s",
                     U"256 kbit/s", U"320 kbit/s"}}),
    [](const testing::TestParamInfo<DrawingCase>& c) { return c.param.name; });

// The thumbnail is the plot's upper half at half its size, with the cut-off line three pixels
// thick and its label readable; band labels that would overlap another are left out.
TEST(PictureThumbnail, ShowsTheUpperHalfWithTheCutoffAndItsLabel) {
  SecondOpinion opinion;
  opinion.sampleRate = 44100;
  ReadablePictures pictures;
  pictures.rendered = BlackBitmap(kWidth, kHeight);
  const std::string path = "song.mp3";
  DrawReadablePictures({path, 320, 16760, 128, MatchState::kNotMatched, opinion}, pictures,
                       Thumbnail::kDrawn);
  ASSERT_EQ(pictures.failure, "");
  const test::RgbPicture thumbnail = Decoded(pictures.thumbnail);
  ASSERT_EQ(thumbnail.problem, "");
  ASSERT_EQ(thumbnail.width, 512);
  ASSERT_EQ(thumbnail.height, 128);
  // Row 389 is (389 - 256) / 2 = 66 rows above the bottom.
  EXPECT_EQ(RowsOf(thumbnail, 256, kGreen), (std::set<int>{60, 61, 62}));
  EXPECT_EQ(TextAt(thumbnail, 5, 60 - 2 - kGlyphHeight, kGreen), U"cut-off 16.76 kHz");
  // The band edges from 12800 Hz (row 297) up, half as far apart as in the picture.
  EXPECT_EQ(RowsOf(thumbnail, 256, kBandGrey), (std::set<int>{26, 35, 47, 58, 73, 84, 107}));
  // Of the labels, those that overlap none placed before them (from the lowest edge up), above
  // their line or else below it.
  std::set<std::u32string> labels;
  for (int y = 0; y + kGlyphHeight <= thumbnail.height; ++y) {
    const std::u32string label = TextEndingAt(thumbnail, 512 - 5, y, kLabelGrey);
    if (label.ends_with(U" kbit/s")) labels.insert(label);
  }
  EXPECT_EQ(labels,
            (std::set<std::u32string>{U"80 kbit/s", U"96 kbit/s", U"160 kbit/s", U"256 kbit/s"}));
}

// A picture beside its file has no thumbnail, and the same picture as a report's.
TEST(PictureThumbnail, IsLeftOutWhereNoneIsShown) {
  SecondOpinion opinion;
  opinion.sampleRate = 44100;
  const std::string path = "song.mp3";
  ReadablePictures reported, beside;
  reported.rendered = beside.rendered = BlackBitmap(kWidth, kHeight);
  DrawReadablePictures({path, 320, 16760, 128, MatchState::kNotMatched, opinion}, reported,
                       Thumbnail::kDrawn);
  DrawReadablePictures({path, 320, 16760, 128, MatchState::kNotMatched, opinion}, beside,
                       Thumbnail::kNone);
  ASSERT_EQ(beside.failure, "");
  EXPECT_EQ(beside.thumbnail, "");
  EXPECT_NE(reported.thumbnail, "");
  EXPECT_EQ(Decoded(beside.picture).problem, "");
  EXPECT_EQ(beside.picture, reported.picture);
}

// A long name keeps its beginning and its end around an ellipsis, and the title keeps to the
// picture's width.
TEST(PictureTitle, ShortensALongNameInTheMiddle) {
  SecondOpinion opinion;
  opinion.sampleRate = 48000;
  opinion.header.frame = true;
  opinion.header.channels = 1;
  const std::string path = "/music/" + std::string(300, 'a') + "-end.mp3";
  const std::u32string title =
      TitleOfFile({path, 128, 16000, 128, MatchState::kMatched, opinion}, 100);
  EXPECT_EQ(title.size(), 100u);
  EXPECT_EQ(title.substr(0, 4), U"aaaa");
  EXPECT_NE(title.find(U"a\u2026a"), std::u32string::npos)
      << std::string(title.begin(), title.end());
  EXPECT_TRUE(title.ends_with(U"aa-end.mp3, 128 kbit/s declared, 48 kHz, mono"));
  // Unknown facts are left out; a name that fits is whole.
  SecondOpinion unknown;
  EXPECT_EQ(TitleOfFile({path, -1, -1, -1, MatchState::kAbsent, unknown}, 400),
            DecodeUtf8(std::string(300, 'a') + "-end.mp3"));
}

// The title names what the file is: its codec (lossless with its bit depth), the declared rate
// of lossy audio, the sample rate and channels; other audio than MPEG is judged by its
// assessment, not by MP3's band table.
struct CodecTitleCase {
  std::string name;
  std::string codec;
  std::int32_t bitDepth, bitRate;
  std::u32string file, outcome;
};

class CodecTitleTest : public testing::TestWithParam<CodecTitleCase> {};

TEST_P(CodecTitleTest, SaysWhatTheFileIsAndHowItWasJudged) {
  SecondOpinion opinion;
  opinion.sampleRate = 44100;
  opinion.stream = {.codec = GetParam().codec, .bitDepth = GetParam().bitDepth, .channels = 2};
  const CheckedFile file{"a/song", GetParam().bitRate,      16760,
                         128,      MatchState::kNotMatched, opinion};
  EXPECT_EQ(TitleOfFile(file, 200), GetParam().file);
  EXPECT_TRUE(TitleOfOutcome(file).starts_with(GetParam().outcome));
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, CodecTitleTest,
    testing::Values(
        CodecTitleCase{"Mp3", "mp3", -1, 320, U"song, 320 kbit/s declared, 44.1 kHz, stereo",
                       U"cut-off 16.76 kHz \u2192 128 kbit/s: declared 320, fake;"},
        CodecTitleCase{"Flac", "flac", 24, -1, U"song, flac lossless, 24-bit, 44.1 kHz, stereo",
                       U"cut-off 16.76 kHz: judged by its assessment, fake;"},
        CodecTitleCase{"Aac", "aac", -1, 256, U"song, aac, 256 kbit/s declared, 44.1 kHz, stereo",
                       U"cut-off 16.76 kHz: judged by its assessment, fake;"}),
    [](const testing::TestParamInfo<CodecTitleCase>& c) { return c.param.name; });

struct FailureCase {
  std::string name;
  std::string rendered;
  std::string failure;
};

class PictureFailureTest : public testing::TestWithParam<FailureCase> {};

// Without a picture to draw on, or with one that is no picture of the tool's, there are no
// pictures and the failure says why.
TEST_P(PictureFailureTest, LeavesNoPicture) {
  SecondOpinion opinion;
  opinion.sampleRate = 44100;
  ReadablePictures pictures;
  pictures.rendered = GetParam().rendered;
  const std::string path = "song.mp3";
  DrawReadablePictures({path, 320, 16760, 128, MatchState::kNotMatched, opinion}, pictures,
                       Thumbnail::kDrawn);
  EXPECT_EQ(pictures.failure, GetParam().failure);
  EXPECT_EQ(pictures.picture, "");
  EXPECT_EQ(pictures.thumbnail, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureFailureTest,
    testing::Values(
        FailureCase{"NothingRendered", "", std::string(kNoPictureRendered)},
        FailureCase{"NotABitmap", "GIF89a" + std::string(100, '\0'),
                    "the picture could not be drawn: the picture is not a BMP picture"},
        FailureCase{"CutShort", BlackBitmap(kWidth, kHeight).substr(0, 5000),
                    "the picture could not be drawn: the BMP picture is cut short"},
        FailureCase{"SmallerThanThePlot", BlackBitmap(1000, 640),
                    "the picture could not be drawn: FFmpeg rendered a picture smaller than the "
                    "plot"}),
    [](const testing::TestParamInfo<FailureCase>& c) { return c.param.name; });

struct RowCase {
  std::int32_t frequency;
  std::int32_t sampleRate;
  std::int32_t row;
};

class PlotRowTest : public testing::TestWithParam<RowCase> {};

// Row k of the 512 shows k x rate / 1024 Hz; frequencies beyond the plot give its edges.
TEST_P(PlotRowTest, IsTheBinOfTheFrequency) {
  EXPECT_EQ(PlotRowOfFrequency(GetParam().frequency, GetParam().sampleRate), GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlotRowTest,
                         testing::Values(RowCase{0, 44100, 0}, RowCase{16760, 44100, 389},
                                         RowCase{22050, 44100, 511}, RowCase{30000, 44100, 511},
                                         RowCase{19004, 48000, 405}, RowCase{10100, 22050, 469},
                                         RowCase{-5, 44100, 0}, RowCase{16000, 0, 511}),
                         [](const testing::TestParamInfo<RowCase>& c) {
                           const std::int32_t f = c.param.frequency;
                           return (f < 0 ? "Minus" : "") + std::to_string(f < 0 ? -f : f) + "HzAt" +
                                  std::to_string(c.param.sampleRate);
                         });

}  // namespace
}  // namespace kelvane
