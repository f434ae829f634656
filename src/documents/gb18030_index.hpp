#pragma once

// The WHATWG gb18030 tables, generated into gb18030_index.cpp by scripts/gbk-index.

#include <cstddef>
#include <cstdint>

namespace penvale::documents::gb18030 {

// Code point of each two-byte pointer ((lead - 0x81) * 190 + trail - offset). Every pointer
// maps; one code point (U+3000) has two pointers.
inline constexpr std::size_t kIndexSize = 23940;
extern const std::uint16_t kIndex[kIndexSize];

// Four-byte pointers: each range starts at `pointer`, mapping it to `code_point`, and runs
// linearly up to the next range. Sorted by pointer.
struct Range {
  std::uint32_t pointer;
  std::uint32_t code_point;
};
inline constexpr std::size_t kRangeCount = 207;
extern const Range kRanges[kRangeCount];

}  // namespace penvale::documents::gb18030
