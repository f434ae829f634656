// Any bytes as a document file: decoding never faults, a decoded text is valid UTF-8 under one
// of the five labels, and where the label's encoding is a true round trip (UTF-8, UTF-8 BOM,
// UTF-16 whose surrogates are all paired) the text encodes back to exactly the file's bytes.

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  auto decoded = decode_document(bytes);
  if (!decoded) return 0;

  const std::string_view label = decoded->label;
  FUZZ_CHECK(label == labels::kUtf8 || label == labels::kUtf8Bom || label == labels::kUtf16Le ||
             label == labels::kUtf16Be || label == labels::kGbk);
  FUZZ_CHECK(utf8::is_valid(decoded->text));

  if (label == labels::kGbk) {
    // The gb18030 decoder has many spellings of one text: only its own output is checked.
    FUZZ_CHECK(!utf8::is_valid(bytes));
    // A UTF-8 byte-order mark before bytes that are not UTF-8 is dropped, not decoded.
    const std::string_view rest = std::string_view(bytes).starts_with("\xEF\xBB\xBF")
                                      ? std::string_view(bytes).substr(3)
                                      : std::string_view(bytes);
    auto direct = decode_gb18030(rest);
    if (direct) FUZZ_CHECK(*direct == decoded->text);
    return 0;
  }

  auto encoded = encode_document(decoded->text, label);
  FUZZ_CHECK(encoded.ok());
  FUZZ_CHECK(*encoded == bytes);
  return 0;
}
