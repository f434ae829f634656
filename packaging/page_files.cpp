#include "packaging/page_files.hpp"

#include <brotli/decode.h>

#include "packaging/page_files_lookup.hpp"

namespace penvale::page_files {

const PageFile* find(std::string_view path) {
  const int index = detail::lookup_slots[detail::path_slot(path, detail::lookup_seed)];
  if (index < 0 || files[index].path != path) return nullptr;
  return &files[index];
}

std::optional<std::string> decompress(const PageFile& file) {
  std::string served(file.served_size, '\0');
  std::size_t size = served.size();
  // One call: the stream must end exactly where the buffer does; a larger one fails.
  const auto result = BrotliDecoderDecompress(
      file.brotli.size(), reinterpret_cast<const std::uint8_t*>(file.brotli.data()), &size,
      reinterpret_cast<std::uint8_t*>(served.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != served.size()) return std::nullopt;
  return served;
}

}  // namespace penvale::page_files
