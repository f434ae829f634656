/*
 * Builds repeatable test contents from a size, a variant and an index: document texts made of
 * lines of Chinese characters, lists of drafts, PNG-signed images, and their JSON forms. Every
 * varying choice comes from a Sequence seeded by the variant or the index, so two processes given
 * the same numbers make byte-identical results, and the tests can compare what they read against
 * what they expect.
 */
#include "crash_content.hpp"

#include <stdexcept>
#include <string_view>

namespace penvale::crash {
namespace {

// Common characters of GB 2312, three UTF-8 bytes each.
constexpr std::string_view kHanzi =
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过"
    "子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体";
// Each character is three UTF-8 bytes, so pick * 3 is the start of one.
constexpr std::size_t kHanziCount = kHanzi.size() / 3;

constexpr std::string_view kHex = "0123456789abcdef";

// xorshift64*: quick, and the same sequence in every process.
class Sequence {
 public:
  // The OR with 1 keeps the state nonzero; a zero xorshift state would stay zero forever.
  explicit Sequence(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL | 1) {}
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }

 private:
  std::uint64_t state_;
};

void append_hex(std::string& out, std::uint64_t value, int digits) {
  // Writes exactly `digits` lowercase hex digits, most significant first, dropping higher bits;
  // e.g. 26 with 6 digits gives "00001a".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
}

// One line: the variant's letter, the line number, a word, twenty characters, a line feed.
void append_line(std::string& out, std::uint64_t line, int variant, Sequence& sequence) {
  out += variant == 0 ? 'a' : 'b';
  append_hex(out, line, 6);
  out += variant == 0 ? " note\t" : " text ";
  for (int i = 0; i < 20; ++i) {
    const std::size_t pick = sequence.next() % kHanziCount;
    out.append(kHanzi.substr(pick * 3, 3));
  }
  out += '\n';
}

}  // namespace

std::string document_text(std::size_t bytes, int variant) {
  // The second variant is a little shorter, so the two never have the same length.
  const std::size_t limit = variant == 0 ? bytes : bytes - bytes / 64;
  std::string text;
  text.reserve(limit + 128);
  Sequence sequence(static_cast<std::uint64_t>(variant) + 7);
  std::string line;
  for (std::uint64_t number = 0;; ++number) {
    line.clear();
    append_line(line, number, variant, sequence);
    // Each line is 74 bytes (1 + 6 + 6 + 60 + 1); the loop stops before the first one that would
    // pass the limit, so the text ends with a whole line, and a limit under 74 gives an empty
    // text.
    if (text.size() + line.size() > limit) break;
    text += line;
  }
  return text;
}

std::vector<recovery::Draft> draft_list(const std::string& size, int variant) {
  const bool large = size == "large";
  // "small" gives 3 or 4 drafts, "large" 8 or 9, by variant; any other name counts as small.
  const std::size_t count = (large ? 8 : 3) + static_cast<std::size_t>(variant);
  const std::size_t text_bytes = large ? (1u << 20) : 200;
  std::vector<recovery::Draft> drafts;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string tag = std::to_string(variant) + "-" + std::to_string(i);
    recovery::Draft draft;
    draft.id = "untitled-" + tag;
    // Odd-numbered drafts get a path, a saved text a quarter the size taken from the other
    // variant, and a revision of 64 copies of one hex digit; even ones get all three empty.
    draft.path = i % 2 == 0 ? "" : "/home/user/notes/笔记 " + tag + ".md";
    // Quotes, backslashes and control characters make the writer escape.
    draft.text = "# \"草稿\" \\ " + tag + "\x01\r\n" + document_text(text_bytes, variant);
    draft.saved_text = i % 2 == 0 ? "" : document_text(text_bytes / 4, 1 - variant);
    draft.revision = i % 2 == 0 ? "" : std::string(64, "0123456789abcdef"[i % 16]);
    draft.mode = i % 3 == 0 ? "preview" : "edit";
    drafts.push_back(std::move(draft));
  }
  return drafts;
}

std::string image_bytes(std::size_t bytes, std::uint64_t index) {
  std::string image = "\x89PNG\r\n\x1a\n";
  // The index follows the 8-byte PNG signature in bytes 8 to 15, most significant byte first.
  for (int shift = 56; shift >= 0; shift -= 8) image += static_cast<char>((index >> shift) & 0xFF);
  image.reserve(bytes);
  Sequence sequence(index + 1000);
  // Whole 8-byte words go in while they fit, then single bytes up to `bytes`; a size under 16
  // still yields 16 bytes.
  while (image.size() + 8 <= bytes) {
    const std::uint64_t word = sequence.next();
    for (int shift = 0; shift < 64; shift += 8) image += static_cast<char>((word >> shift) & 0xFF);
  }
  while (image.size() < bytes) image += static_cast<char>(sequence.next() & 0xFF);
  return image;
}

bool image_index_of(const std::string& prefix, std::uint64_t& index) {
  if (prefix.size() < 16) return false;
  index = 0;
  // Reads bytes 8 to 15 most significant first, as image_bytes stored them.
  for (std::size_t i = 8; i < 16; ++i) index = index << 8 | static_cast<unsigned char>(prefix[i]);
  return true;
}

std::string json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 2);
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          append_hex(out, static_cast<unsigned char>(c), 2);
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string image_arguments(std::string_view image) {
  std::string arguments = "{\"bytes\":[";
  arguments.reserve(image.size() * 4 + 16);
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (i > 0) arguments += ',';
    // Each byte as its unsigned decimal value, so 0x89 gives 137.
    arguments += std::to_string(static_cast<unsigned char>(image[i]));
  }
  arguments += "]}";
  return arguments;
}

std::size_t size_bytes(const std::string& name) {
  if (name == "1KiB") return 1024;
  if (name == "4MiB") return 4u << 20;
  if (name == "32MiB") return 32u << 20;
  // Any other name throws std::invalid_argument.
  throw std::invalid_argument("unknown size " + name);
}

}  // namespace penvale::crash
