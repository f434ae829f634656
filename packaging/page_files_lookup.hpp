#pragma once

// The perfect hash behind page_files::find, shared by the generated table and the lookup.
// page/build/cpp-table.mjs computes the same hash when it picks the seed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace penvale::page_files::detail {

inline constexpr unsigned lookup_slot_bits = 4;
inline constexpr std::size_t lookup_slot_count = std::size_t{1} << lookup_slot_bits;

// FNV-1a over the path's bytes, started from the seed.
constexpr std::uint32_t path_hash(std::string_view path, std::uint32_t seed) {
  std::uint32_t hash = 0x811c9dc5u ^ seed;
  for (const char c : path) hash = (hash ^ static_cast<unsigned char>(c)) * 0x01000193u;
  return hash;
}

// The top bits of the hash, which depend on every byte of the path.
constexpr std::size_t path_slot(std::string_view path, std::uint32_t seed) {
  return path_hash(path, seed) >> (32 - lookup_slot_bits);
}

extern const std::uint32_t lookup_seed;
// Index into `files` for each slot, -1 for an empty slot.
extern const std::array<std::int8_t, lookup_slot_count> lookup_slots;

}  // namespace penvale::page_files::detail
