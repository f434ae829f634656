// Any valid UTF-8 text that the gbk encoder accepts reads back as itself through the gb18030
// decoder and through document detection; gb18030 bytes that decode re-encode to the same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf8.hpp"
#include "documents/encoding.hpp"
#include "documents/gb18030.hpp"
#include "fuzz_check.hpp"

using namespace penvale;
using namespace penvale::documents;

namespace {

bool is_ascii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

void check_text(std::string_view text) {
  auto encoded = encode_document(text, labels::kGbk);
  if (!encoded) return;
  if (is_ascii(text)) FUZZ_CHECK(*encoded == text);

  auto decoded = decode_gb18030(*encoded);
  FUZZ_CHECK(decoded.has_value());
  FUZZ_CHECK(*decoded == text);

  // A file of these bytes opens as the same text, whichever label detection picks, unless
  // they begin like a UTF-8 byte-order mark (EF BB BF is also gbk for "锘"), which wins.
  if (encoded->starts_with("\xEF\xBB\xBF")) return;
  auto opened = decode_document(*encoded);
  FUZZ_CHECK(opened.ok());
  if (opened->label == labels::kGbk) FUZZ_CHECK(opened->text == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (utf8::is_valid(input)) check_text(input);

  // The input read as gb18030 bytes gives a second text to encode.
  if (auto text = decode_gb18030(input)) {
    FUZZ_CHECK(utf8::is_valid(*text));
    check_text(*text);
  }
  return 0;
}
