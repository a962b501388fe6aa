#include "analyzer/StreamLine.h"

#include "analyzer/CodecLowpass.h"

#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kelvane {
namespace {

constexpr std::string_view kStreamLinePrefix = "  Stream #0";
constexpr std::string_view kInputLinePrefix = "Input #0";
constexpr std::string_view kDurationLinePrefix = "  Duration: ";
constexpr std::string_view kAudioMark = ": Audio: ";
constexpr std::string_view kFromMark = ", from '";
constexpr std::size_t kSampleRateWidth = 6;  // a blank and five digits
constexpr std::size_t kBitRateWidth = 4;     // a blank and three digits

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The first non-empty line that begins with the prefix, and the text after it. Lines end in LF;
// a CR before it belongs to the terminator.
struct FoundLine {
  std::string_view line;
  std::string_view rest;
};

std::optional<FoundLine> FindLine(std::string_view text, std::string_view prefix) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with(prefix)) return FoundLine{line, text};
  }
  return std::nullopt;
}

// FFmpeg describes its input's streams after the line that names the input. What it prints
// before that line (warnings about a damaged tag, say) can repeat text from the file, so a stream
// line there is not taken.
std::string_view FindStreamLine(std::string_view text) {
  if (const std::optional<FoundLine> input = FindLine(text, kInputLinePrefix)) text = input->rest;
  const std::optional<FoundLine> stream = FindLine(text, kStreamLinePrefix);
  return stream ? stream->line : std::string_view{};
}

std::vector<std::string_view> SplitAtCommas(std::string_view line) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t comma = line.find(',');
    pieces.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) return pieces;
    line.remove_prefix(comma + 1);
  }
}

// The integer before " kb/s" at the end of a piece such as " 128 kb/s (default)"; -1 without one.
std::int32_t KilobitsIn(std::string_view piece) {
  const std::size_t unit = piece.find(" kb/s");
  if (unit == std::string_view::npos) return -1;
  const std::int32_t rate = ReadInvariantInteger(piece.substr(0, unit));
  return rate > 0 ? rate : -1;
}

// "HH:MM:SS.hh" in seconds; 0 for anything else (FFmpeg prints "N/A" for an unknown length).
double SecondsIn(std::string_view clock) {
  clock = Trim(clock);
  if (clock.size() != 11 || clock[2] != ':' || clock[5] != ':' || clock[8] != '.') return 0;
  for (const std::size_t at : {0, 1, 3, 4, 6, 7, 9, 10}) {
    if (clock[at] < '0' || clock[at] > '9') return 0;
  }
  const std::int32_t hours = ReadInvariantInteger(clock.substr(0, 2));
  const std::int32_t minutes = ReadInvariantInteger(clock.substr(3, 2));
  const std::int32_t seconds = ReadInvariantInteger(clock.substr(6, 2));
  const std::int32_t hundredths = ReadInvariantInteger(clock.substr(9, 2));
  return hours * 3600.0 + minutes * 60.0 + seconds + hundredths / 100.0;
}

// The bits a lossless sample format keeps: "s32 (24 bit)" says it, "s16" and "s16p" by name.
std::int32_t BitDepthIn(std::string_view piece) {
  piece = Trim(piece);
  if (const std::size_t open = piece.find(" ("); open != std::string_view::npos) {
    const std::string_view inner = piece.substr(open + 2);
    if (inner.ends_with(" bit)")) return ReadInvariantInteger(inner.substr(0, inner.size() - 5));
  }
  if (piece.ends_with('p')) piece.remove_suffix(1);
  if (piece == "u8") return 8;
  if (piece == "s16") return 16;
  if (piece == "s32" || piece == "flt") return 32;
  if (piece == "s64" || piece == "dbl") return 64;
  return -1;
}

}  // namespace

std::int32_t ReadInvariantInteger(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return 0;
  }
  value = negative ? -value : value;
  if (value > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(value);
}

void ReadStreamParameters(std::string_view errorOutput, std::int32_t& sampleRate,
                          std::int32_t& bitRate) {
  const std::string_view line = FindStreamLine(errorOutput);
  if (line.empty()) return;
  const std::vector<std::string_view> pieces = SplitAtCommas(line);
  if (pieces.size() < 2) return;
  for (const std::string_view piece : pieces) {
    if (piece.ends_with("Hz")) {
      if (piece.size() < kSampleRateWidth) {
        throw std::out_of_range("the stream line piece \"" + std::string(piece) +
                                "\" is too short to hold a sample rate");
      }
      sampleRate = ReadInvariantInteger(piece.substr(0, kSampleRateWidth));
    } else if (piece.ends_with("kb/s")) {
      bitRate = ReadInvariantInteger(piece.substr(0, kBitRateWidth));
    }
  }
}

// The value of the input's "encoder" tag: its tags are the lines between the input's line and
// its length or first stream (the output's, later, are FFmpeg's own).
std::string EncoderTagIn(std::string_view text) {
  constexpr std::string_view kSeparator = " : ";
  for (std::optional<FoundLine> line = FindLine(text, ""); line; line = FindLine(line->rest, "")) {
    if (line->line.starts_with(kDurationLinePrefix) || line->line.starts_with(kStreamLinePrefix) ||
        line->line.starts_with("Output #")) {
      break;
    }
    const std::size_t separator = line->line.find(kSeparator);
    if (separator != std::string_view::npos && Trim(line->line.substr(0, separator)) == "encoder") {
      return std::string(Trim(line->line.substr(separator + kSeparator.size())));
    }
  }
  return {};
}

StreamDescription ReadStreamDescription(std::string_view errorOutput) {
  StreamDescription description;
  std::string_view text = errorOutput;
  if (const std::optional<FoundLine> input = FindLine(text, kInputLinePrefix)) {
    text = input->rest;
    std::string_view line = input->line.substr(kInputLinePrefix.size());
    const std::size_t from = line.rfind(kFromMark);
    if (line.starts_with(", ") && from != std::string_view::npos) {
      description.format = std::string(line.substr(2, from - 2));
    }
    description.encoderTag = EncoderTagIn(text);
  }
  if (const std::optional<FoundLine> duration = FindLine(text, kDurationLinePrefix)) {
    const std::vector<std::string_view> pieces =
        SplitAtCommas(duration->line.substr(kDurationLinePrefix.size()));
    description.seconds = SecondsIn(pieces[0]);
    for (const std::string_view piece : pieces) {
      constexpr std::string_view kBitrate = "bitrate: ";
      if (const std::string_view trimmed = Trim(piece); trimmed.starts_with(kBitrate)) {
        description.bitRate = KilobitsIn(trimmed.substr(kBitrate.size()));
      }
    }
  }
  // The first audio stream: a cover picture may come first.
  std::string_view audio;
  for (std::optional<FoundLine> stream = FindLine(text, kStreamLinePrefix); stream;
       stream = FindLine(stream->rest, kStreamLinePrefix)) {
    if (const std::size_t mark = stream->line.find(kAudioMark); mark != std::string_view::npos) {
      audio = stream->line.substr(mark + kAudioMark.size());
      break;
    }
  }
  if (audio.empty()) return description;
  const std::vector<std::string_view> pieces = SplitAtCommas(audio);
  const std::string_view name = pieces[0];
  const std::size_t end = name.find(' ');
  description.codec = std::string(name.substr(0, end));
  // "aac (LC) (mp4a / 0x6134706D)": the profile in the first brackets; "mp3 (mp3float)" names
  // the decoder there instead.
  if (end != std::string_view::npos && name.substr(end).starts_with(" (")) {
    const std::string_view inner = name.substr(end + 2, name.find(')', end) - end - 2);
    if (description.codec == "aac") description.profile = std::string(inner);
  }
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (const std::int32_t rate = KilobitsIn(pieces[i]); rate > 0) description.bitRate = rate;
  }
  if (pieces.size() > 2) {
    const std::string_view layout = Trim(pieces[2]);
    description.channels = layout == "mono" ? 1 : layout == "stereo" ? 2 : -1;
  }
  if (CodecFamilyOf(description.codec) == CodecFamily::kLossless && pieces.size() > 3) {
    description.bitDepth = BitDepthIn(pieces[3]);
  }
  return description;
}

}  // namespace kelvane
