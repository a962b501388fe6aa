#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane {

// The length of the UTF-8 sequence at the start of the text, or 0 when it is not one (overlong
// forms, surrogates and code points above U+10FFFF included).
std::size_t Utf8SequenceLength(std::string_view text);

// The code point of a whole UTF-8 sequence (one that Utf8SequenceLength accepts).
char32_t CodePointOf(std::string_view sequence);

// Whether the character shows nothing or changes the direction of the text around it: a format
// character (the bidirectional controls, zero-width characters, tags), a default-ignorable one
// (variation selectors, fillers), a control, a line or paragraph separator.
bool IsHiddenCharacter(char32_t c);

// The text's confusable skeleton (Unicode's UTS #39, one character at a time, the
// default-ignorable characters dropped): two names that look alike have the same one. Bytes
// that are not UTF-8 are kept as they are.
std::string ConfusableSkeleton(std::string_view text);

}  // namespace kelvane
