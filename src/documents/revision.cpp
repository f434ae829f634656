/*
 * Computes revisions as lowercase hex SHA-256 through OpenSSL's EVP digest calls, either over a
 * buffer in one update or over a file fed chunk by chunk. Sha256 is used in order: construct, any
 * number of update calls, then one hex_digest, which finalizes the context.
 */
#include "documents/revision.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "platform/file.hpp"

namespace penvale::documents {
namespace {

// One SHA-256 computation; failures of the library mean it is unusable, a programming error.
class Sha256 {
 public:
  Sha256() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) std::abort();
  }

  void update(std::string_view bytes) {
    if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1) std::abort();
  }

  Revision hex_digest() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1) std::abort();
    static constexpr char kHex[] = "0123456789abcdef";
    // length is 32 for SHA-256, giving 64 characters; each byte becomes two digits, high nibble
    // first, so 0xA5 gives "a5".
    Revision text(2 * length, '0');
    for (unsigned int i = 0; i < length; ++i) {
      text[2 * i] = kHex[digest[i] >> 4];
      text[2 * i + 1] = kHex[digest[i] & 0xF];
    }
    return text;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

}  // namespace

Revision content_revision(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.hex_digest();
}

Result<Revision> file_revision(const std::string& path) {
  auto file = platform::open_regular_file(path);
  if (!file) return std::move(file).failure();
  Sha256 hash;
  // Each chunk goes straight into the hash, so only one chunk is held at a time; a read failure
  // returns before any digest.
  if (Status read = file->read_chunks([&](std::string_view chunk) { hash.update(chunk); }); !read)
    return read.failure();
  return hash.hex_digest();
}

}  // namespace penvale::documents
