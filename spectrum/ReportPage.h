#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/EncoderHeader.h"
#include "analyzer/Mp3Analyzer.h"

namespace kelvane {

// One checked file on the report page: its report line's values, its assessment with the
// reason in words, and its pictures' file names in the report folder (empty when it has none,
// `note` then saying why).
struct PageRow {
  bool checked = false;  // false for a file that an interruption left unchecked
  std::string path;
  std::int32_t bitRate = -1;
  std::int32_t frequency = -1;
  std::int32_t realRate = -1;
  MatchState matched = MatchState::kAbsent;
  std::int32_t sampleRate = -1;  // Hz
  std::int32_t channels = -1;
  EncodingMode mode = EncodingMode::kUnknown;
  std::string codec;           // as FFmpeg names it: "mp3", "flac", "aac", ...; empty when unread
  std::int32_t bitDepth = -1;  // a lossless codec's bits per sample
  std::string assessment;
  std::string assessmentReason;
  std::string picture;
  std::string thumbnail;
  std::string note;
};

// When and how the page's check was run, as the page says it under its title.
struct PageRun {
  std::string date;                      // such as "2026-12-21 01:47 UTC"
  std::string version;                   // Kelvane's
  std::vector<std::string> commandLine;  // the program's name and its arguments
  std::string nonce;                     // letters and digits, new for each page
  std::string kinds;                     // the files taken of each kind, such as "2 FLAC, 1 MP3"
};

// The report page of a folder's check: one self-contained HTML page (its style and a few lines
// of script for sorting by a column inside it, nothing fetched but the pictures beside it),
// readable with scripting off: compact rows that each say why in words, the thumbnail on
// demand, a legend of the picture's lines, filters by verdict (anchors and CSS), a dark and a
// print style. Every name is shown as text, whatever it holds; a name that looks like another on
// the page says so and how they differ. `rows` are the files checked of the `fileCount` found:
// fewer, and the page says that the check was interrupted. The run's nonce marks the page's
// script as the only one allowed to run.
std::string ReportPage(std::string_view folder, const std::vector<PageRow>& rows,
                       std::size_t fileCount, const PageRun& run);

// Why the row has its verdict, in words: "cut-off 16.76 kHz fits 128 kbit/s, declared 320" for
// a fake, the same sentence for a genuine file (whose cut-off fits the declared rate or more),
// the reason of the failure for a check that failed.
std::string VerdictReason(const PageRow& row);

// A command line as one text that a shell would take back: each argument that holds anything
// but letters, digits and "-_./=:,+@%" in single quotes.
std::string CommandLineText(const std::vector<std::string>& commandLine);

// What every report page carries in its head, by which a later run knows the page as its own.
inline constexpr std::string_view kReportPageMark =
    "<meta name=\"generator\" content=\"kelvane-spectrum report page\">";

// Text for HTML, inside an element or a quoted attribute: the markup characters as references,
// a byte that is not UTF-8 as U+FFFD, and a character that shows nothing or turns the text
// around it (IsHiddenCharacter: controls other than a tab or a line break, bidirectional
// controls, zero-width characters, ...) as its code point, "<U+202E>": as text in an attribute,
// in a <span class="hidden"> of its own style inside an element.
enum class HiddenCharacters { kAsText, kMarked };
std::string EscapeHtml(std::string_view text, HiddenCharacters hidden = HiddenCharacters::kAsText);

}  // namespace kelvane
