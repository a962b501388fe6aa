/*
 * Builds grey bitmaps in memory, writes them to a scratch folder and checks what
 * AnalyzeSpectrumFile makes of them. Rows are counted from the bottom of the picture, and the
 * result is the first row with enough dark pixels, the picture's height when there is none, or an
 * error code. Every call passes a darkness bound of 40 and a share of 0.9; the measured-picture
 * tests add the size the picture must have. Damaged inputs come from editing the encoded bytes or
 * from setting header fields before encoding.
 */
#include <gtest/gtest.h>

#include "analyzer/ErrorCodes.h"
#include "analyzer/SpectrumPicture.h"
#include "tests/support/Bitmap.h"
#include "tests/support/ScratchFolder.h"

namespace kelvane {
namespace {

using test::Bitmap;

class AnalyzeSpectrumFileTest : public testing::Test {
 protected:
  // The bytes go to disk as given, so a test can pass a cut or altered file.
  std::int32_t Analyze(const std::string& bytes) {
    test::WriteTextFile(folder / "1.bmp", bytes);
    return AnalyzeSpectrumFile(folder / "1.bmp", 40, 0.9F);
  }
  std::int32_t Analyze(const Bitmap& picture) { return Analyze(picture.Encode()); }

  test::ScratchFolder folder;
};

// The limit is 60 x 0.9 = 54. Row 10 has 53 dark pixels and is passed over, row 20 has exactly 54
// and is the answer, and row 30 shows that the search takes the first match rather than the
// darkest row.
TEST_F(AnalyzeSpectrumFileTest, ARowQualifiesFromFiftyFourDarkPixels) {
  Bitmap picture = Bitmap::Filled(60, 100, 200);
  picture.Darken(10, 53, 0);
  picture.Darken(20, 54, 39);
  picture.Darken(30, 60, 0);
  EXPECT_EQ(Analyze(picture), 20);
}

TEST_F(AnalyzeSpectrumFileTest, APixelOfFortyIsNotDark) {
  Bitmap picture = Bitmap::Filled(60, 5, 40);
  picture.Darken(3, 54, 39);
  EXPECT_EQ(Analyze(picture), 3);
}

TEST_F(AnalyzeSpectrumFileTest, YieldsTheHeightWhenNoRowQualifies) {
  EXPECT_EQ(Analyze(Bitmap::Filled(60, 2205, 255)), 2205);
  EXPECT_EQ(Analyze(Bitmap::Filled(60, 0, 0)), 0);
}

TEST_F(AnalyzeSpectrumFileTest, ALimitOfZeroStillNeedsOneDarkPixel) {
  // Width 1: the limit is 1 x 0.9, truncated to 0.
  Bitmap picture = Bitmap::Filled(1, 4, 255);
  picture.Darken(2, 1, 0);
  EXPECT_EQ(Analyze(picture), 2);
}

TEST_F(AnalyzeSpectrumFileTest, CountsARowSplitAcrossTheReadBuffer) {
  // 60-byte rows from offset 1078 cross the 4096-byte buffer edge in row 50.
  for (const std::int32_t darkRow : {49, 50, 51}) {
    // Row 50 covers offsets 4078 to 4137, so 18 of its pixels come before the edge and 42 after
    // it; its count has to carry over. Rows 49 and 51 are its unsplit neighbours.
    Bitmap picture = Bitmap::Filled(60, 100, 255);
    picture.Darken(darkRow, 54, 0);
    EXPECT_EQ(Analyze(picture), darkRow);
  }
}

TEST_F(AnalyzeSpectrumFileTest, YieldsZeroWhenTheBottomRowQualifies) {
  EXPECT_EQ(Analyze(Bitmap::Filled(60, 2205, 0)), 0);
}

TEST_F(AnalyzeSpectrumFileTest, SkipsThePaddingOfRowsNotAMultipleOfFour) {
  // Width 10: limit 9, two padding bytes a row. Padding bytes are zero; if they were read as
  // pixels of the next row, row 1 would qualify.
  Bitmap picture = Bitmap::Filled(10, 4, 255);
  picture.Darken(1, 8, 0);
  picture.Darken(2, 9, 0);
  EXPECT_EQ(Analyze(picture), 2);
}

TEST_F(AnalyzeSpectrumFileTest, StopsReadingAtTheQualifyingRow) {
  Bitmap picture = Bitmap::Filled(60, 10, 255);
  picture.Darken(2, 60, 0);
  std::string bytes = picture.Encode();
  bytes.resize(bytes.size() - 60 * 6);  // rows 4 to 9 are missing
  EXPECT_EQ(Analyze(bytes), 2);
}

TEST_F(AnalyzeSpectrumFileTest, FailsOnAFileCutBeforeAnyRowQualified) {
  std::string bytes = Bitmap::Filled(60, 10, 255).Encode();
  // Ten rows of 60 bytes less 90 leave eight and a half, so the data ends inside row 8. The height
  // is not returned, as the unread rows might have qualified.
  bytes.resize(bytes.size() - 90);
  EXPECT_EQ(Analyze(bytes), error::kAnalyzeSpectrumFailed);
}

TEST_F(AnalyzeSpectrumFileTest, ChecksTheSignatureAndThePixelDepth) {
  const std::string bytes = Bitmap::Filled(60, 2, 0).Encode();
  EXPECT_EQ(Analyze("BA" + bytes.substr(2)), error::kIncorrectSpectrumImageType);
  Bitmap colour = Bitmap::Filled(60, 2, 0);
  colour.bitsPerPixel = 24;
  EXPECT_EQ(Analyze(colour), error::kIncorrectSpectrumPixelFormat);
}

TEST_F(AnalyzeSpectrumFileTest, TellsShortFilesApart) {
  // 29 bytes end inside the two-byte pixel depth, which starts at offset 28. Two bytes are enough
  // to judge the signature, so "PK" is a wrong type, but a single "B" is only a short file.
  const std::string header = Bitmap::Filled(60, 2, 0).Encode().substr(0, 29);
  EXPECT_EQ(Analyze(header), error::kAnalyzeSpectrumFailed);
  EXPECT_EQ(Analyze("PK"), error::kIncorrectSpectrumImageType);
  EXPECT_EQ(Analyze("B"), error::kAnalyzeSpectrumFailed);
  EXPECT_EQ(Analyze(""), error::kAnalyzeSpectrumFailed);
}

TEST_F(AnalyzeSpectrumFileTest, RefusesRowsStoredTopDown) {
  Bitmap picture = Bitmap::Filled(60, 3, 0);
  picture.height = -3;
  EXPECT_EQ(Analyze(picture), error::kAnalyzeSpectrumFailed);
}

TEST_F(AnalyzeSpectrumFileTest, AnswersAtOnceForRowsWithoutPixels) {
  // With no pixels in a row nothing has to be read, so the height comes back although the file
  // holds no rows. A negative width is an error instead.
  Bitmap empty = Bitmap::Filled(0, 0, 0);
  empty.height = 2000000000;
  EXPECT_EQ(Analyze(empty), 2000000000);
  Bitmap negative = Bitmap::Filled(0, 0, 0);
  negative.width = -1;
  negative.height = 855572751;
  EXPECT_EQ(Analyze(negative), error::kAnalyzeSpectrumFailed);
}

// Found by the picture fuzzer: it made the reader skip padding through 855 million rows.
TEST(AnalyzeSpectrumFileRegression, NegativeWidthAndHugeHeight) {
  EXPECT_EQ(
      AnalyzeSpectrumFile(
          KELVANE_SOURCE_DIR "/tests/fuzz/regressions/negative-width-huge-height.bmp", 40, 0.9F),
      error::kAnalyzeSpectrumFailed);
}

TEST_F(AnalyzeSpectrumFileTest, ReportsAMissingPicture) {
  EXPECT_EQ(AnalyzeSpectrumFile(folder / "none.bmp", 40, 0.9F), error::kSpectrumFileNotFound);
  EXPECT_EQ(AnalyzeSpectrumFile(folder.path(), 40, 0.9F), error::kSpectrumFileNotFound);
}

// The measured picture is checked against what the graph asked for: 60 x 2205, 8-bit grey. A
// tool that dropped part of the graph (one failed allocation can do that and still exit with 0)
// gives a failed measurement, never a cut-off.
struct MeasuredCase {
  const char* name;
  // A function rather than a Bitmap, so that each picture is built when its test runs and not
  // while the test table is being set up.
  Bitmap (*picture)();
  std::int32_t result;
};

Bitmap AskedFor(std::int32_t width, std::int32_t height) {
  // Row 776 is dark across the whole width in every variant, so an expected error can come only
  // from the picture's shape or format, not from the want of a qualifying row.
  Bitmap picture = Bitmap::Filled(width, height, 255);
  picture.Darken(776, width, 0);
  return picture;
}

class MeasuredPictureTest : public testing::TestWithParam<MeasuredCase> {
 protected:
  test::ScratchFolder folder;
};

TEST_P(MeasuredPictureTest, IsWhatTheGraphAskedFor) {
  test::WriteTextFile(folder / "1.bmp", GetParam().picture().Encode());
  EXPECT_EQ(AnalyzeSpectrumFile(folder / "1.bmp", 40, 0.9F, PictureSize{60, 2205}),
            GetParam().result);
}

TEST(MeasuredPicture, CutInItsPaletteIsAFailure) {
  test::ScratchFolder folder;
  // The cut keeps the 14-byte and 40-byte headers and 500 of the palette's 1024 bytes.
  test::WriteTextFile(folder / "1.bmp", AskedFor(60, 2205).Encode().substr(0, 14 + 40 + 500));
  EXPECT_EQ(AnalyzeSpectrumFile(folder / "1.bmp", 40, 0.9F, PictureSize{60, 2205}),
            error::kAnalyzeSpectrumFailed);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, MeasuredPictureTest,
    testing::Values(
        MeasuredCase{"AsAskedFor", [] { return AskedFor(60, 2205); }, 776},
        // What FFmpeg wrote when an allocation failure dropped "s=60x2205" from the graph.
        MeasuredCase{"TheFiltersDefaultSize", [] { return AskedFor(4096, 2048); },
                     error::kAnalyzeSpectrumFailed},
        MeasuredCase{"OneRowShort", [] { return AskedFor(60, 2204); },
                     error::kAnalyzeSpectrumFailed},
        MeasuredCase{"OneColumnMore", [] { return AskedFor(61, 2205); },
                     error::kAnalyzeSpectrumFailed},
        MeasuredCase{"TwentyFourBits",
                     [] {
                       Bitmap picture = AskedFor(60, 2205);
                       picture.bitsPerPixel = 24;
                       return picture;
                     },
                     error::kIncorrectSpectrumPixelFormat},
        MeasuredCase{"PaletteOfColours",
                     [] {
                       Bitmap picture = AskedFor(60, 2205);
                       picture.greyPalette = false;
                       return picture;
                     },
                     error::kIncorrectSpectrumPixelFormat},
        MeasuredCase{"RunLengthEncoded",
                     [] {
                       Bitmap picture = AskedFor(60, 2205);
                       picture.compression = 1;
                       return picture;
                     },
                     error::kIncorrectSpectrumPixelFormat}),
    [](const testing::TestParamInfo<MeasuredCase>& param) { return param.param.name; });

}  // namespace
}  // namespace kelvane
