/*
 * Writes from different threads take turns on writeMutex, so each text reaches its stream whole. A
 * failed output write leaves its reason for LostOutputReason, and a closed output goes to
 * RequestInterrupt instead, with no reason kept. Program messages pass through ShownName, which
 * escapes only for a terminal, and leave as one write with their line end.
 */
#include "platform/Console.h"

#include <cerrno>
#include <mutex>
#include <system_error>

#include "platform/ConsoleStream.h"
#include "platform/Interrupt.h"

namespace kelvane::platform {
namespace {

// The number SIGPIPE has: a closed standard output interrupts the program as that signal would.
constexpr int kClosedOutputSignal = 13;

std::mutex writeMutex;
std::optional<std::string> lostOutputReason;  // guarded by writeMutex
std::string programName = "kelvane";          // set before any thread starts

WriteOutcome WriteWhole(Stream stream, std::string_view text) {
  std::lock_guard lock(writeMutex);
  return WriteToStream(stream, text);
}

}  // namespace

bool WriteStandardOutput(std::string_view text) {
  const int errorBefore = errno;
  const WriteOutcome outcome = WriteWhole(Stream::kOutput, text);
  if (outcome == WriteOutcome::kClosed) RequestInterrupt(kClosedOutputSignal);
  if (outcome == WriteOutcome::kFailed) {
    // WriteWhole has released writeMutex by now; the mutex is not recursive, so holding it across
    // both steps would deadlock. Only the first failure's reason is kept.
    std::lock_guard lock(writeMutex);
    if (!lostOutputReason) lostOutputReason = std::generic_category().message(errno);
  }
  // Callers may still need the errno of an earlier failure, so printing leaves it as it was.
  errno = errorBefore;
  return outcome == WriteOutcome::kWritten;
}

std::optional<std::string> LostOutputReason() {
  std::lock_guard lock(writeMutex);
  return lostOutputReason;
}

void WriteStandardError(std::string_view text) { WriteWhole(Stream::kError, text); }

void NameProgramInMessages(std::string_view name) { programName = name; }

void WriteProgramMessage(std::string_view message) {
  WriteStandardError(programName + ": " + ShownName(Stream::kError, message) +
                     std::string(kLineTerminator));
}

std::string EscapeControlCharacters(std::string_view name) {
  static constexpr std::string_view kNamed = "abtnvfr";  // \a (7) to \r (13)
  std::string shown;
  // Always three digits, so that a digit following in the name cannot be read as part of the
  // escape: 0x1B gives \033.
  const auto octal = [&shown](unsigned char byte) {
    shown += '\\';
    for (const int shift : {6, 3, 0}) shown += static_cast<char>('0' + ((byte >> shift) & 7));
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // In UTF-8 the C1 controls are 0xC2 followed by 0x80 to 0x9F. From 0xC2 0xA0 on the characters
    // are printable and pass unchanged, as does a lone 0xC2 at the end.
    const bool c1 = byte == 0xC2 && i + 1 < name.size() &&
                    static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    if (byte == '\\') {
      shown += "\\\\";
    } else if (byte >= 7 && byte <= 13) {
      shown += '\\';
      // A newline, byte 10, takes index 3, which is 'n'.
      shown += kNamed[byte - 7];
    } else if (byte < 0x20 || byte == 0x7F) {
      octal(byte);
    } else if (c1) {
      octal(byte);
      // Advancing i consumes the second byte, which the next turn would otherwise copy raw.
      octal(static_cast<unsigned char>(name[++i]));
    } else {
      shown += name[i];
    }
  }
  return shown;
}

std::string ShownName(Stream stream, std::string_view name) {
  return IsTerminal(stream) ? EscapeControlCharacters(name) : std::string(name);
}

}  // namespace kelvane::platform
