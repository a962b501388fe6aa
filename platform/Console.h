#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvane::platform {

#ifdef _WIN32
inline constexpr std::string_view kLineTerminator = "\r\n";
#else
inline constexpr std::string_view kLineTerminator = "\n";
#endif

// Makes the console show the program's output as UTF-8 (no byte-order mark is written).
void UseUtf8Output();

// Writes the text to standard output at once, unbuffered. Whole writes from several threads never
// mix. A closed standard output counts as an interruption (see Interrupt.h). Returns false on
// failure.
bool WriteStandardOutput(std::string_view text);

// Why a write to standard output failed (other than a closed output) the first time one did;
// nothing while every write succeeded.
std::optional<std::string> LostOutputReason();

// Writes the text to standard error at once; failures are ignored.
void WriteStandardError(std::string_view text);

// The name that the program's messages begin with, given once at its start.
void NameProgramInMessages(std::string_view name);

// Writes "<program>: <message>" as one line on standard error, the message's control characters
// escaped when it goes to a terminal (see ShownName): every message of the programs goes through
// here, so that no name in one can drive the terminal.
void WriteProgramMessage(std::string_view message);

enum class Stream { kOutput, kError };
bool IsTerminal(Stream stream);

// A name (a path from the command line or a folder) as a terminal may show it: control
// characters (C0, DEL and the C1 controls) as visible escapes such as \n, \033 or \302\233, and
// a backslash doubled, as `ls -b` shows names; every other byte as it is.
std::string EscapeControlCharacters(std::string_view name);

// The name as it is written to the stream: escaped when the stream is a terminal (an escape
// sequence in a name must not drive it), the exact bytes into a file or a pipe.
std::string ShownName(Stream stream, std::string_view name);

}  // namespace kelvane::platform
