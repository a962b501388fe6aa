#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "analyzer/StreamLine.h"

namespace kelvane {
namespace {

TEST(ReadInvariantInteger, AcceptsWhiteSpaceAndOneSign) {
  const std::pair<const char*, std::int32_t> cases[] = {{"128", 128},
                                                        {" 128", 128},
                                                        {" 44100", 44100},
                                                        {"\t7\r\n", 7},
                                                        {"+5", 5},
                                                        {"-5", -5},
                                                        {" -0 ", 0},
                                                        {"2147483647", 2147483647},
                                                        {"-2147483648", -2147483647 - 1},
                                                        // not integers
                                                        {"", 0},
                                                        {" ", 0},
                                                        {" 8 k", 0},
                                                        {"1 2", 0},
                                                        {"+-1", 0},
                                                        {"- 1", 0},
                                                        {"0x10", 0},
                                                        {"1.5", 0},
                                                        {"2147483648", 0},
                                                        {"99999999999999999999", 0},
                                                        {"\xd9\xa1", 0}};  // an Arabic-Indic digit
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(ReadInvariantInteger(text), value) << '"' << text << '"';
  }
}

struct StreamCase {
  std::string name;
  std::string output;
  std::int32_t sampleRate, bitRate;
};

class ReadStreamParametersTest : public testing::TestWithParam<StreamCase> {};

TEST_P(ReadStreamParametersTest, ReadsTheFirstStreamLine) {
  std::int32_t sampleRate = -1;
  std::int32_t bitRate = -1;
  ReadStreamParameters(GetParam().output, sampleRate, bitRate);
  EXPECT_EQ(sampleRate, GetParam().sampleRate);
  EXPECT_EQ(bitRate, GetParam().bitRate);
}

constexpr const char* kRealOutput =
    "Input #0, mp3, from 'file:a.mp3':\n"
    "  Duration: 00:00:05.02, start: 0.025057, bitrate: 128 kb/s\n"
    "  Stream #0:0: Audio: mp3 (mp3float), 44100 Hz, stereo, fltp, 128 kb/s\n"
    "Stream mapping:\n"
    "  Stream #0:0: Video: bmp, gray(pc, progressive), 60x2205, q=2-31, 200 kb/s, 1 fps\n";

INSTANTIATE_TEST_SUITE_P(
    Outputs, ReadStreamParametersTest,
    testing::Values(
        StreamCase{"RealOutput", kRealOutput, 44100, 128},
        StreamCase{"CarriageReturn",
                   "  Stream #0:0: Audio: mp3, 48000 Hz, mono, fltp, 320 kb/s\r\n", 48000, 320},
        StreamCase{"BlankLinesFirst",
                   "\n\n  Stream #0:0: Audio: mp3, 22050 Hz, mono, fltp, 64 kb/s", 22050, 64},
        // Four characters of " 8 kb/s" are " 8 k": not an integer.
        StreamCase{"EightKbitIsNoInteger",
                   "  Stream #0:0: Audio: mp3, 8000 Hz, mono, fltp, 8 kb/s\n", 8000, 0},
        StreamCase{"LastBitRatePiece", "  Stream #0:0: Audio: mp3, 44100 Hz, 128 kb/s, 96 kb/s\n",
                   44100, 96},
        StreamCase{"LastSampleRatePiece", "  Stream #0:0: Audio: mp3, 44100 Hz, 32000 Hz\n", 32000,
                   -1},
        StreamCase{"NoStreamLine", "no stream here\n  Duration: 00:00:01\n", -1, -1},
        StreamCase{"NoOutput", "", -1, -1},
        // A single piece is not read, even when it ends with a unit.
        StreamCase{"SinglePiece", "  Stream #0:0: 128 kb/s\n", -1, -1},
        // The prefix is exact: one blank, or a lower-case s, is not a stream line.
        StreamCase{"PrefixNotExact",
                   " Stream #0:0: Audio: mp3, 44100 Hz, 128 kb/s\n"
                   "  stream #0:0: Audio: mp3, 44100 Hz, 128 kb/s\n",
                   -1, -1},
        // Pieces are not trimmed: the characters counted start right after the comma.
        StreamCase{"NoBlanksAfterCommas", "  Stream #0:0: Audio: mp3,44100 Hz,128 kb/s\n", 44100,
                   128},
        StreamCase{"PiecesNotTrimmed", "  Stream #0:0: Audio: mp3,  44100 Hz,  128 kb/s\n", 4410,
                   12},
        // Before the line naming the input, FFmpeg may repeat text of the file's tags: a stream
        // line there is not the input's.
        StreamCase{"TagTextBeforeTheInput",
                   "[id3v2 @ 0x1] Unknown attached picture mimetype: x\n"
                   "  Stream #0:0: Audio: mp3, 44100 Hz, 128 kb/s\n" +
                       std::string(kRealOutput),
                   44100, 128},
        StreamCase{"StreamLineBeforeTheInputLine",
                   "  Stream #0:0: Audio: mp3, 32000 Hz, 96 kb/s\n"
                   "Input #0, mp3, from 'fd:':\n"
                   "  Stream #0:0: Audio: mp3, 48000 Hz, stereo, fltp, 320 kb/s\n",
                   48000, 320}),
    [](const testing::TestParamInfo<StreamCase>& c) { return c.param.name; });

TEST(ReadStreamParameters, FailsOnAHertzPieceTooShortForARate) {
  std::int32_t sampleRate = -1;
  std::int32_t bitRate = -1;
  EXPECT_THROW(
      ReadStreamParameters("  Stream #0:0: Audio: mp3, 128 kb/s, 8 Hz\n", sampleRate, bitRate),
      std::out_of_range);
  EXPECT_EQ(bitRate, 128);  // read before the failure
}

}  // namespace
}  // namespace kelvane
