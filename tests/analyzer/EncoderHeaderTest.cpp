/*
 * Builds the first bytes of MP3 files by hand and checks what the parser reads from them. The
 * helpers stack up in file order: a frame header, the side information, a Xing, Info or VBRI
 * header, then a LAME tag. The table of cases runs the results whole, cut short and shifted
 * through ParseEncoderHeader. Later tests cover the frame header's own fields, the ID3v2 tag
 * before the audio, reading from a file, and the duration worked out from a parsed header.
 */
#include "analyzer/EncoderHeader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/CheckedInput.h"
#include "tests/support/ScratchFolder.h"

namespace kelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// MPEG-1 Layer III, 44.1 kHz, 128 kbit/s, no CRC; stereo or mono.
Bytes FrameHeader(bool mono) { return {0xFF, 0xFB, 0x90, std::uint8_t(mono ? 0xC0 : 0x00)}; }

void Append(Bytes& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// Writes the highest byte first, the order of MP3 headers: 0x0F becomes 00 00 00 0F.
void AppendWord(Bytes& bytes, std::uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(std::uint8_t(word >> shift));
}

// LAME's extension: its name (9 bytes), the VBR method, the lowpass (x 100 Hz), and the preset
// 26 bytes in; 36 bytes in all.
Bytes LameTag(const std::string& name, std::uint8_t method, std::uint8_t lowpass,
              std::uint16_t preset) {
  Bytes tag(36, 0);
  // The name may take 9 bytes at most, since the fields written next start at byte 9. "LAME3.97 "
  // is padded with a space to fill them.
  std::copy(name.begin(), name.end(), tag.begin());
  // The method is the low four bits, so method 4 is stored as 0x14 and the parser must drop the
  // upper 1.
  tag[9] = std::uint8_t(0x10 | method);
  tag[10] = lowpass;
  // High byte first: preset 480 is stored as 0x01 0xE0.
  tag[26] = std::uint8_t(preset >> 8);
  tag[27] = std::uint8_t(preset);
  return tag;
}

// A first frame with a Xing or Info header of every field (frames, bytes, table of contents,
// quality) followed by `tag`.
Bytes XingFrame(const std::string& name, std::uint32_t frames, const Bytes& tag,
                bool mono = false) {
  Bytes frame = FrameHeader(mono);
  // The side information of an MPEG-1 Layer III frame is 32 bytes in stereo and 17 in mono. The
  // name therefore starts at byte 36 or 21, and a parser that ignored the channel mode would miss
  // it in one of them.
  frame.resize(frame.size() + (mono ? 17 : 32), 0);
  Append(frame, name);
  // Four flag bits announce the four fields that follow. A cleared bit would mean its field is
  // absent and would move the LAME tag forward.
  AppendWord(frame, 0x0F);
  AppendWord(frame, frames);
  AppendWord(frame, 123456);
  frame.resize(frame.size() + 100 + 4, 0);
  frame.insert(frame.end(), tag.begin(), tag.end());
  frame.resize(frame.size() + 64, 0);
  return frame;
}

// The bytes to parse, then what must be read from them. A lowpass of 0, an empty preset or encoder
// and a frame count of 0 mean that the bytes do not tell.
struct HeaderCase {
  std::string name;
  Bytes bytes;
  bool frame;
  std::int32_t channels;
  EncodingMode mode;
  std::string encoder;
  std::int32_t lowpass;
  std::string preset;
  std::int64_t frames;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside HeaderCase.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class EncoderHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(EncoderHeaderTest, ReadsWhatTheBytesHold) {
  const HeaderCase& c = GetParam();
  const EncoderHeader header = ParseEncoderHeader(c.bytes);
  EXPECT_EQ(header.frame, c.frame);
  EXPECT_EQ(header.channels, c.channels);
  EXPECT_EQ(header.mode, c.mode);
  EXPECT_EQ(header.encoder, c.encoder);
  EXPECT_EQ(header.lowpass, c.lowpass);
  EXPECT_EQ(header.preset, c.preset);
  EXPECT_EQ(header.frames, c.frames);
}

// The size must be below the current one, since resize would otherwise add zeros instead of
// cutting.
Bytes Truncated(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

Bytes WithJunkBefore(Bytes bytes) {
  // The junk holds a 0xFF that no sync bits follow, so the search must go on past it.
  bytes.insert(bytes.begin(), {0x00, 0xFF, 0x00, 0x12});
  return bytes;
}

Bytes Vbri() {
  Bytes frame = FrameHeader(false);
  // VBRI stands 32 bytes after the frame header, and its frame count 14 bytes after the start of
  // its name.
  frame.resize(36, 0);
  Append(frame, "VBRI");
  frame.resize(36 + 14, 0);
  AppendWord(frame, 777);
  frame.resize(frame.size() + 32, 0);
  return frame;
}

// A valid frame without an encoder header: the 0x55 filler forms neither a sync word nor one of
// the header names.
Bytes PlainFrames() {
  // Filled first and the header copied in: growing the four header bytes draws a false
  // -Warray-bounds from GCC 12 at -O3.
  Bytes frame(418, 0x55);
  const Bytes header = FrameHeader(false);
  std::copy(header.begin(), header.end(), frame.begin());
  return frame;
}

// 256 bytes long, so the cuts below all shorten it. Method 4 gives the variable mode, 186 gives
// 18600 Hz and preset 480 gives V2.
const Bytes kVbr = XingFrame("Xing", 1000, LameTag("LAME3.100", 4, 186, 480));
// The Xing header's offset, then its name, flags and two counts (16), table of contents (100)
// and quality (4).
constexpr std::size_t kLameAt = 36 + 16 + 100 + 4;

// Each cut keeps what lies before it. At kLameAt + 20 the lowpass (tag byte 10) survives but the
// preset (byte 26) does not; at kLameAt + 4 four letters of the name are left. At 36 + 40 the
// frame count is still whole, and at 36 + 6 the cut falls in the flags, so the name "Xing" alone
// gives the mode. A preset is read in the light of its method: 128 is "CBR 128" with method 1, and
// 160 is "ABR 160" with method 2.
INSTANTIATE_TEST_SUITE_P(
    Headers, EncoderHeaderTest,
    testing::Values(
        HeaderCase{"LameVbr", kVbr, true, 2, EncodingMode::kVariable, "LAME3.100", 18600, "V2",
                   1000},
        HeaderCase{"LameCbrInfo", XingFrame("Info", 500, LameTag("LAME3.100", 1, 170, 128)), true,
                   2, EncodingMode::kConstant, "LAME3.100", 17000, "CBR 128", 500},
        HeaderCase{"LameAbr", XingFrame("Xing", 9, LameTag("LAME3.99r", 2, 175, 160)), true, 2,
                   EncodingMode::kAverage, "LAME3.99r", 17500, "ABR 160", 9},
        HeaderCase{"NamedPreset", XingFrame("Xing", 9, LameTag("LAME3.97 ", 3, 190, 1002)), true, 2,
                   EncodingMode::kVariable, "LAME3.97", 19000, "extreme", 9},
        HeaderCase{"Mono", XingFrame("Xing", 5, LameTag("LAME3.100", 4, 165, 470), true), true, 1,
                   EncodingMode::kVariable, "LAME3.100", 16500, "V3", 5},
        // Another encoder's name: its bytes are not LAME's fields, whatever they hold.
        HeaderCase{"OtherEncoder", XingFrame("Info", 8, LameTag("Lavc61.19", 1, 200, 320)), true, 2,
                   EncodingMode::kConstant, "Lavc61.19", 0, "", 8},
        HeaderCase{"UnknownMethodKeepsXingsMode",
                   XingFrame("Xing", 8, LameTag("LAME3.100", 15, 160, 0)), true, 2,
                   EncodingMode::kVariable, "LAME3.100", 16000, "", 8},
        HeaderCase{"OddPresetIsNone", XingFrame("Info", 8, LameTag("LAME3.100", 1, 160, 455)), true,
                   2, EncodingMode::kConstant, "LAME3.100", 16000, "", 8},
        HeaderCase{"TruncatedBeforePreset", Truncated(kVbr, kLameAt + 20), true, 2,
                   EncodingMode::kVariable, "LAME3.100", 18600, "", 1000},
        HeaderCase{"TruncatedInName", Truncated(kVbr, kLameAt + 4), true, 2,
                   EncodingMode::kVariable, "LAME", 0, "", 1000},
        HeaderCase{"TruncatedInTableOfContents", Truncated(kVbr, 36 + 40), true, 2,
                   EncodingMode::kVariable, "", 0, "", 1000},
        HeaderCase{"TruncatedInFlags", Truncated(kVbr, 36 + 6), true, 2, EncodingMode::kVariable,
                   "", 0, "", 0},
        HeaderCase{"TruncatedInFrameHeader", Truncated(kVbr, 3), false, 0, EncodingMode::kUnknown,
                   "", 0, "", 0},
        HeaderCase{"JunkBeforeTheFrame", WithJunkBefore(kVbr), true, 2, EncodingMode::kVariable,
                   "LAME3.100", 18600, "V2", 1000},
        HeaderCase{"Vbri", Vbri(), true, 2, EncodingMode::kVariable, "VBRI", 0, "", 777},
        HeaderCase{"NoEncoderHeader", PlainFrames(), true, 2, EncodingMode::kUnknown, "", 0, "", 0},
        HeaderCase{"NotAudio", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, 0,
                   EncodingMode::kUnknown, "", 0, "", 0},
        HeaderCase{"Empty", Bytes{}, false, 0, EncodingMode::kUnknown, "", 0, "", 0}),
    [](const testing::TestParamInfo<HeaderCase>& param) { return param.param.name; });

TEST(EncoderHeader, ReadsTheFrameHeadersOfEveryVersionAndLayer) {
  struct Frame {
    Bytes bytes;
    std::int32_t layer, sampleRate, bitRate, channels;
  };
  // In the second row 0xA4 holds bit rate index 10 and sample rate index 1, which for MPEG-1 Layer
  // II are 192 kbit/s and 48 kHz; 0xC0 marks mono. The same index means another rate in another
  // version or layer.
  const Frame frames[] = {
      {{0xFF, 0xFB, 0x90, 0x00}, 3, 44100, 128, 2},  // MPEG-1 Layer III
      {{0xFF, 0xFD, 0xA4, 0xC0}, 2, 48000, 192, 1},  // MPEG-1 Layer II
      {{0xFF, 0xFF, 0x98, 0x00}, 1, 32000, 288, 2},  // MPEG-1 Layer I
      {{0xFF, 0xF3, 0x80, 0xC0}, 3, 22050, 64, 1},   // MPEG-2 Layer III
      {{0xFF, 0xE3, 0x48, 0x00}, 3, 8000, 32, 2},    // MPEG-2.5 Layer III
  };
  for (const Frame& frame : frames) {
    Bytes bytes = frame.bytes;
    bytes.resize(64, 0);
    const EncoderHeader header = ParseEncoderHeader(bytes);
    EXPECT_EQ(header.layer, frame.layer);
    EXPECT_EQ(header.sampleRate, frame.sampleRate);
    EXPECT_EQ(header.bitRate, frame.bitRate);
    EXPECT_EQ(header.channels, frame.channels);
  }
}

TEST(EncoderHeader, PassesOverSyncWordsThatAreNoFrameHeader) {
  // A reserved version, a reserved layer, a bad rate index and a reserved sample rate.
  Bytes bytes{0xFF, 0xEB, 0x90, 0x00, 0xFF, 0xF9, 0x90, 0x00,
              0xFF, 0xFB, 0xF0, 0x00, 0xFF, 0xFB, 0x9C, 0x00};
  EXPECT_FALSE(ParseEncoderHeader(bytes).frame);
  // Follows four rejected headers of 4 bytes, so the audio must start at byte 16.
  bytes.insert(bytes.end(), {0xFF, 0xFB, 0x90, 0x00});
  bytes.resize(80, 0);
  const EncoderHeader header = ParseEncoderHeader(bytes);
  EXPECT_TRUE(header.frame);
  EXPECT_EQ(header.audioStart, 16U);
}

TEST(EncoderHeader, MeasuresAnId3v2Tag) {
  // The size is synchsafe, 7 bits a byte: 2 x 128 + 1 = 257, not counting the 10 bytes of the
  // tag's header.
  const Bytes tag{'I', 'D', '3', 4, 0, 0x00, 0x00, 0x00, 0x02, 0x01};
  EXPECT_EQ(Id3v2Length(tag), 10U + 257U);
  Bytes footer = tag;
  // This flag announces a footer, which adds 10 bytes that the size leaves out.
  footer[5] = 0x10;
  EXPECT_EQ(Id3v2Length(footer), 10U + 257U + 10U);
  Bytes notSynchsafe = tag;
  // A synchsafe byte keeps its top bit clear, so this is taken as no tag at all.
  notSynchsafe[7] = 0x80;
  EXPECT_EQ(Id3v2Length(notSynchsafe), 0U);
  EXPECT_EQ(Id3v2Length(Bytes{'I', 'D', '3'}), 0U);
  EXPECT_EQ(Id3v2Length(FrameHeader(false)), 0U);
}

TEST(EncoderHeader, ReadsTheFileBehindItsTagWithoutMovingItsPosition) {
  const test::ScratchFolder folder;
  // A size below 128 reads the same in synchsafe form, so the audio starts at 10 + 100 = 110,
  // counted from the start of the file.
  std::string content{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 100};
  content.append(100, 'x');
  content.append(kVbr.begin(), kVbr.end());
  test::WriteTextFile(folder / "tagged.mp3", content);
  const platform::CheckedInput input(folder / "tagged.mp3");
  const EncoderHeader header = ReadEncoderHeader(input);
  EXPECT_EQ(header.audioStart, 110U);
  EXPECT_EQ(header.preset, "V2");
  EXPECT_EQ(header.lowpass, 18600);
  // The tool reads the file from where it was opened.
  std::array<std::uint8_t, 3> start{};
  EXPECT_EQ(input.ReadAt(0, start), 3U);
  EXPECT_EQ(start[0], 'I');
}

TEST(EncoderHeader, GivesTheDurationFromFramesOrSize) {
  EncoderHeader header = ParseEncoderHeader(kVbr);
  // 1000 frames of 1152 samples at 44.1 kHz.
  EXPECT_NEAR(DurationSeconds(header, 0), 26.12, 0.01);
  // Without a frame count the size and bit rate must serve: 160,000 x 8 / 128,000 = 10 s. A header
  // without a frame, below, gives 0.
  header.frames = 0;
  // 160,000 bytes at 128 kbit/s.
  EXPECT_NEAR(DurationSeconds(header, 160000), 10.0, 0.001);
  EXPECT_EQ(DurationSeconds(EncoderHeader{}, 160000), 0);
}

}  // namespace
}  // namespace kelvane
