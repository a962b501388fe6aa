/*
 * Reads UTF-8 one sequence at a time and looks its characters up in the generated Unicode tables.
 * Utf8SequenceLength validates, CodePointOf decodes what it accepted, and the lookups are binary
 * searches that rely on the tables being sorted.
 */
#include "spectrum/UnicodeText.h"

#include <algorithm>
#include <iterator>

#include "spectrum/UnicodeTables.h"

namespace kelvane {

std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // The text must not be empty, since its first byte is read unconditionally.
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Only the second byte's range depends on the lead: after E0 a lower one would be overlong,
    // after ED a higher one would be a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

char32_t CodePointOf(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  // The mask keeps the lead's payload bits. For C3 A9 it is 0x1F, leaving 3; shifting in 0x29
  // gives U+00E9.
  char32_t c = lead & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    c = (c << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  }
  return c;
}

bool IsHiddenCharacter(char32_t c) {
  // Finds the first range that starts after c; only the range before it can contain c.
  const auto after = std::upper_bound(
      unicode::kHidden.begin(), unicode::kHidden.end(), c,
      [](char32_t value, const unicode::CodePointRange& range) { return value < range.first; });
  return after != unicode::kHidden.begin() && c <= std::prev(after)->last;
}

std::string ConfusableSkeleton(std::string_view text) {
  std::string skeleton;
  skeleton.reserve(text.size());
  while (!text.empty()) {
    const std::size_t valid = Utf8SequenceLength(text);
    // An invalid byte is taken alone, so the loop always advances and can pick up again at the
    // next byte.
    const std::string_view sequence = text.substr(0, valid == 0 ? 1 : valid);
    text.remove_prefix(sequence.size());
    const char32_t c = valid == 0 ? 0 : CodePointOf(sequence);
    // The last entry, past every character, ends the last skeleton: a found entry has a next.
    const auto entry = std::lower_bound(
        unicode::kSkeletons.begin(), std::prev(unicode::kSkeletons.end()), c,
        [](const unicode::Skeleton& known, char32_t value) { return known.codePoint < value; });
    // Testing valid first matters: c is 0 for a bad byte, which must not be looked up as U+0000.
    if (valid == 0 || entry->codePoint != c) {
      skeleton += sequence;
    } else {
      skeleton +=
          unicode::kSkeletonText.substr(entry->offset, std::next(entry)->offset - entry->offset);
    }
  }
  return skeleton;
}

}  // namespace kelvane
