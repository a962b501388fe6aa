#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The Unicode data of the report page, made from ICU at build time (tools/MakeUnicodeTables.cpp).
namespace kelvane::unicode {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// A character whose confusable skeleton is not the character itself: its skeleton is
// kSkeletonText from `offset` to the next entry's offset.
struct Skeleton {
  char32_t codePoint;
  std::uint32_t offset;
};

// The characters that show nothing or change the direction of the text around them (format,
// control, default-ignorable, line and paragraph separator), in order.
extern const std::span<const CodePointRange> kHidden;
// By code point, then one entry past U+10FFFF that ends the last skeleton.
extern const std::span<const Skeleton> kSkeletons;
// The skeletons one after another, in UTF-8.
extern const std::string_view kSkeletonText;

}  // namespace kelvane::unicode
