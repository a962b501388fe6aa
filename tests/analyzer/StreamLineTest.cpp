/*
 * Feeds text in the form FFmpeg prints to three readers and checks what they take from it.
 * ReadInvariantInteger turns a whole text into a 32-bit number, ReadStreamParameters writes a
 * sample rate and a bit rate into the caller's variables, and ReadStreamDescription returns the
 * input's format, codec, length and further details. The checks are mainly tables of name, text
 * and expected values, each run through one parameterised test. Both stream readers pass over
 * stream lines that come before the line naming the input.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "analyzer/StreamLine.h"

namespace kelvane {
namespace {

TEST(ReadInvariantInteger, AcceptsWhiteSpaceAndOneSign) {
  // The whole text has to be one integer within 32 bits once outer white space is dropped;
  // anything else gives 0, so a caller cannot tell a bad text from a real zero. One past the
  // largest value, 2147483648, gives 0 as well and does not wrap. The smallest value is written as
  // -2147483647 - 1 because C++ has no negative literals and 2147483648 alone does not fit 32
  // bits.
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
  // What the caller's variables hold afterwards: -1 means the reader left that one alone, while 0
  // means it found a piece for it that was not an integer.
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

// Three bit rates compete here: the Duration line's, the audio stream's and the 200 kb/s of the
// output's video stream. The last stands on a line with the same prefix, so reading must end with
// the first stream line after the input.
constexpr const char* kRealOutput =
    "Input #0, mp3, from 'file:a.mp3':\n"
    "  Duration: 00:00:05.02, start: 0.025057, bitrate: 128 kb/s\n"
    "  Stream #0:0: Audio: mp3 (mp3float), 44100 Hz, stereo, fltp, 128 kb/s\n"
    "Stream mapping:\n"
    "  Stream #0:0: Video: bmp, gray(pc, progressive), 60x2205, q=2-31, 200 kb/s, 1 fps\n";

// The stream line is split at its commas, and a piece that ends in a unit is read by a fixed count
// of characters from its start: six for Hz, four for kb/s. So " 44100 Hz" gives " 44100" and " 128
// kb/s" gives " 128". With two blanks in front, the counts reach only as far as 4410 and 12. A
// later piece with the same unit overwrites the earlier one. " 8 k" is no integer, so the bit rate
// becomes 0 instead of staying at -1.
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

// The piece " 8 Hz" has five characters where six are to be taken, so the read throws. The
// variables are filled piece by piece, so a caller that catches the exception may find one of them
// already changed.
TEST(ReadStreamParameters, FailsOnAHertzPieceTooShortForARate) {
  std::int32_t sampleRate = -1;
  std::int32_t bitRate = -1;
  EXPECT_THROW(
      ReadStreamParameters("  Stream #0:0: Audio: mp3, 128 kb/s, 8 Hz\n", sampleRate, bitRate),
      std::out_of_range);
  EXPECT_EQ(bitRate, 128);  // read before the failure
}

// The lines FFmpeg 7.1 printed for files of each container (Debian's encoders made them).
struct DescriptionCase {
  std::string name;
  std::string output;
  // Trailing members a case leaves out, such as channels and encoderTag, take the defaults of
  // StreamDescription, so changing those defaults changes what the short cases expect.
  StreamDescription expected;
};

class ReadStreamDescriptionTest : public testing::TestWithParam<DescriptionCase> {};

TEST_P(ReadStreamDescriptionTest, ReadsTheInputDurationAndAudioLines) {
  const StreamDescription read = ReadStreamDescription(GetParam().output);
  const StreamDescription& expected = GetParam().expected;
  EXPECT_EQ(read.format, expected.format);
  EXPECT_EQ(read.codec, expected.codec);
  // Only the AAC cases have a profile. The parentheses after mp3, alac and pcm_s16le hold a
  // decoder's name or a tag, and the profile stays empty.
  EXPECT_EQ(read.profile, expected.profile);
  // The depth follows the sample format: 16 for s16 and s16p, 8 for u8, and 24 for "s32 (24 bit)",
  // where the note in parentheses wins over the 32. Streams decoded to fltp give -1.
  EXPECT_EQ(read.bitDepth, expected.bitDepth);
  // The audio stream's own rate comes first: the AacInMp4 case gives 128 although its Duration
  // line says 130. Without one the Duration line's rate is used, as for the 452 of Flac, and with
  // neither the result is -1.
  EXPECT_EQ(read.bitRate, expected.bitRate);
  // 01:02:03.50 is 3600 + 120 + 3.5 = 3723.5 seconds. "N/A", a missing Duration line and a
  // malformed length all give 0.
  EXPECT_DOUBLE_EQ(read.seconds, expected.seconds);
  EXPECT_EQ(read.channels, expected.channels);
  // Only the tag under the input's own Metadata counts. The stream's deeper-indented encoder line
  // does not replace it, and the one after "Output #0" does not fill it in.
  EXPECT_EQ(read.encoderTag, expected.encoderTag);
}

// The first stream need not be audio: in Flac24BitWithCoverFirst the cover picture is stream 0:0
// and is passed over. Parts are read independently, so an input without a stream line still yields
// its format, and SignInTheLength still yields the 8 kb/s of a Duration line whose length is
// rejected.
INSTANTIATE_TEST_SUITE_P(
    Containers, ReadStreamDescriptionTest,
    testing::Values(
        DescriptionCase{"Flac",
                        "Input #0, flac, from 'fd:':\n"
                        "  Duration: 00:00:19.64, start: 0.000000, bitrate: 452 kb/s\n"
                        "  Stream #0:0: Audio: flac, 44100 Hz, stereo, s16\n",
                        {"flac", "flac", "", 16, 452, 19.64, 2}},
        DescriptionCase{"Flac24BitWithCoverFirst",
                        "Input #0, flac, from 'fd:':\n"
                        "  Duration: 01:02:03.50, start: 0.000000, bitrate: 1115 kb/s\n"
                        "  Stream #0:0: Video: mjpeg, yuvj420p, 500x500\n"
                        "  Stream #0:1: Audio: flac, 48000 Hz, stereo, s32 (24 bit)\n",
                        {"flac", "flac", "", 24, 1115, 3723.5, 2}},
        DescriptionCase{"Wav",
                        "Input #0, wav, from 'fd:':\n"
                        "  Duration: 00:00:19.64, bitrate: 1411 kb/s\n"
                        "  Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 44100 Hz, "
                        "stereo, s16, 1411 kb/s\n",
                        {"wav", "pcm_s16le", "", 16, 1411, 19.64, 2}},
        // The input's own tags name the program that wrote it; the output's, FFmpeg itself.
        DescriptionCase{
            "AacInMp4",
            "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'fd:':\n"
            "  Metadata:\n"
            "    major_brand     : M4A \n"
            "    encoder         : Lavf59.27.100\n"
            "  Duration: 00:00:19.64, start: 0.000000, bitrate: 130 kb/s\n"
            "  Stream #0:0[0x1](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, "
            "stereo, fltp, 128 kb/s (default)\n"
            "      Metadata:\n"
            "        encoder         : the stream's, not the file's\n",
            {"mov,mp4,m4a,3gp,3g2,mj2", "aac", "LC", -1, 128, 19.64, 2, "Lavf59.27.100"}},
        DescriptionCase{"TagOfTheOutputOnly",
                        "Input #0, mp3, from 'fd:':\n"
                        "  Stream #0:0: Audio: mp3 (mp3float), 44100 Hz, stereo, fltp, 128 kb/s\n"
                        "Output #0, image2, to '1.bmp':\n"
                        "  Metadata:\n"
                        "    encoder         : Lavf61.7.100\n",
                        {"mp3", "mp3", "", -1, 128, 0, 2, ""}},
        DescriptionCase{"HeAac",
                        "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'fd:':\n"
                        "  Stream #0:0[0x1](und): Audio: aac (HE-AAC) (mp4a / 0x6134706D), 44100 "
                        "Hz, stereo, fltp, 48 kb/s (default)\n",
                        {"mov,mp4,m4a,3gp,3g2,mj2", "aac", "HE-AAC", -1, 48, 0, 2}},
        DescriptionCase{"Alac",
                        "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'fd:':\n"
                        "  Stream #0:0[0x1](und): Audio: alac (alac / 0x63616C61), 44100 Hz, "
                        "stereo, s16p, 468 kb/s (default)\n",
                        {"mov,mp4,m4a,3gp,3g2,mj2", "alac", "", 16, 468, 0, 2}},
        // Opus gives no rate of its own: the whole input's stands for it.
        DescriptionCase{"OpusInOgg",
                        "Input #0, ogg, from 'fd:':\n"
                        "  Duration: 00:00:19.65, start: 0.000000, bitrate: 108 kb/s\n"
                        "  Stream #0:0: Audio: opus, 48000 Hz, stereo, fltp\n",
                        {"ogg", "opus", "", -1, 108, 19.65, 2}},
        DescriptionCase{"Mp3",
                        "Input #0, mp3, from 'fd:':\n"
                        "  Duration: N/A, start: 0.025057, bitrate: 128 kb/s\n"
                        "  Stream #0:0: Audio: mp3 (mp3float), 44100 Hz, stereo, fltp, 128 kb/s\n",
                        {"mp3", "mp3", "", -1, 128, 0, 2}},
        DescriptionCase{"MonoWav",
                        "Input #0, wav, from 'fd:':\n"
                        "  Stream #0:0: Audio: pcm_u8 ([1][0][0][0] / 0x0001), 8000 Hz, mono, u8, "
                        "64 kb/s\n",
                        {"wav", "pcm_u8", "", 8, 64, 0, 1}},
        DescriptionCase{"SurroundFlac",
                        "Input #0, flac, from 'fd:':\n"
                        "  Stream #0:0: Audio: flac, 48000 Hz, 5.1, s16\n",
                        {"flac", "flac", "", 16, -1, 0, -1}},
        DescriptionCase{"NoStreamLine", "Input #0, wv, from 'fd:':\n", {"wv", "", "", -1, -1, 0}},
        // What FFmpeg repeats from a damaged file before the input line is no description.
        DescriptionCase{"LinesBeforeTheInputLine",
                        "  Stream #0:0: Audio: flac, 96000 Hz, stereo, s32 (24 bit)\n"
                        "Input #0, ogg, from 'fd:':\n"
                        "  Stream #0:0: Audio: vorbis, 44100 Hz, stereo, fltp, 160 kb/s\n",
                        {"ogg", "vorbis", "", -1, 160, 0, 2}},
        // A length with anything but digits in its places is unknown (a sign would make it
        // negative).
        DescriptionCase{"SignInTheLength",
                        "Input #0, wav, from 'fd:':\n  Duration: 00:00:09.-1, bitrate: 8 kb/s\n",
                        {"wav", "", "", -1, 8, 0}},
        DescriptionCase{"Empty", "", {"", "", "", -1, -1, 0}}),
    [](const testing::TestParamInfo<DescriptionCase>& c) { return c.param.name; });

}  // namespace
}  // namespace kelvane
