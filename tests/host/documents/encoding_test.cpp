#include "documents/encoding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>

#include "common/utf8.hpp"
#include "documents/gb18030.hpp"
#include "documents/gb18030_index.hpp"
#include "documents/messages.hpp"

namespace penvale::documents {
namespace {

// "FF FE 41" -> the three bytes.
std::string hex(std::string_view spaced) {
  std::string out;
  for (std::size_t i = 0; i + 1 < spaced.size(); i += 3)
    out += static_cast<char>(std::stoi(std::string(spaced.substr(i, 2)), nullptr, 16));
  return out;
}

std::string utf8_of(char32_t code_point) {
  char buffer[4];
  return std::string(buffer, utf8::encode(code_point, buffer));
}

std::string shown(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

TEST(DecodeDocument, DetectsEachEncodingByItsBytes) {
  const struct {
    std::string bytes;
    std::string text;
    std::string_view label;
  } cases[] = {
      {"", "", labels::kUtf8},
      {"line one\r\nline two\r\n", "line one\r\nline two\r\n", labels::kUtf8},
      {"中文 😀", "中文 😀", labels::kUtf8},
      {hex("EF BB BF"), "", labels::kUtf8Bom},
      {hex("EF BB BF") + "a\r\n中", "a\r\n中", labels::kUtf8Bom},
      {hex("FF FE"), "", labels::kUtf16Le},
      {hex("FE FF"), "", labels::kUtf16Be},
      {hex("FF FE 41 00 0D 00 0A 00 2D 4E 3D D8 00 DE"), "A\r\n中😀", labels::kUtf16Le},
      {hex("FE FF 00 41 00 0D 00 0A 4E 2D D8 3D DE 00"), "A\r\n中😀", labels::kUtf16Be},
      // A UTF-16 text may itself start with U+FEFF; only the first mark is dropped.
      {hex("FF FE FF FE"), "\uFEFF", labels::kUtf16Le},
      {hex("D6 D0 CE C4"), "中文", labels::kGbk},
      {hex("80"), "€", labels::kGbk},
      {"a" + hex("80") + "\r\nb", "a€\r\nb", labels::kGbk},
      // A UTF-8 mark before bytes that are not UTF-8: gbk decodes the rest, without the mark.
      {hex("EF BB BF D6 D0 CE C4"), "中文", labels::kGbk},
      {hex("EF BB BF 80"), "€", labels::kGbk},
      // A second mark after the first chooses its own decoder, still under the GBK label.
      {hex("EF BB BF FF FE 41 00"), "A", labels::kGbk},
      {hex("EF BB BF FE FF 00 41"), "A", labels::kGbk},
  };
  for (const auto& c : cases) {
    const Result<DecodedText> decoded = decode_document(c.bytes);
    ASSERT_TRUE(decoded.ok()) << shown(c.bytes) << decoded.message();
    EXPECT_EQ(decoded->text, c.text) << shown(c.bytes);
    EXPECT_EQ(decoded->label, c.label) << shown(c.bytes);
  }
}

TEST(DecodeDocument, RefusesBytesItCannotDecodeFaithfully) {
  const struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {hex("FF FE 41"), messages::kUtf16Incomplete},
      {hex("FE FF 00 41 00"), messages::kUtf16Incomplete},
      {hex("FF FE 00 D8"), messages::kUtf16Invalid},        // high surrogate at the end
      {hex("FF FE 00 D8 41 00"), messages::kUtf16Invalid},  // high, then no low
      {hex("FF FE 41 00 00 DC"), messages::kUtf16Invalid},  // low without high
      {hex("FE FF D8 00"), messages::kUtf16Invalid},
      {hex("FE FF D8 00 D8 00 DC 00"), messages::kUtf16Invalid},  // high, high, low
      {hex("FE FF DC 00 D8 00"), messages::kUtf16Invalid},        // low before high
      {"ab" + hex("FF") + "cd", messages::kUnknownEncoding},
      {hex("FF"), messages::kUnknownEncoding},
      {hex("EF BB BF FF"), messages::kUnknownEncoding},
      {hex("EF BB BF EF BB BF 80"), messages::kUnknownEncoding},  // UTF-8 after the second mark
      {hex("EF BB BF FF FE 41"), messages::kUnknownEncoding},     // odd UTF-16 after the mark
      {hex("EF BB BF FF FE 00 D8"), messages::kUnknownEncoding},  // unpaired after the mark
      {hex("D6 D0 CE"), messages::kUnknownEncoding},              // lead without trail
  };
  for (const auto& c : cases) {
    const Result<DecodedText> decoded = decode_document(c.bytes);
    ASSERT_FALSE(decoded.ok()) << shown(c.bytes);
    EXPECT_EQ(decoded.message(), c.message) << shown(c.bytes);
  }
}

TEST(DecodeDocument, KeepsTheBufferOfAUtf8File) {
  std::string bytes(4096, 'x');
  const char* buffer = bytes.data();
  const Result<DecodedText> decoded = decode_document(std::move(bytes));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->text.data(), buffer);
  EXPECT_EQ(decoded->text.size(), 4096u);
}

TEST(EncodeDocument, EachLabelRoundTrips) {
  const std::string_view all_labels[] = {labels::kUtf8, labels::kUtf8Bom, labels::kUtf16Le,
                                         labels::kUtf16Be, labels::kGbk};
  // Bytes of GBK text must not happen to be UTF-8, or they would read back as UTF-8.
  const std::string texts[] = {"中文", "标题\r\n# 中文 a€b\n\t“引号”　全角", "€"};
  const std::string wide_texts[] = {"", "plain\r\n", "😀 𝄞 U+10FFFF: \U0010FFFF", "\uFEFFmark"};
  for (std::string_view label : all_labels) {
    for (const std::string& text : texts) {
      const Result<std::string> bytes = encode_document(text, label);
      ASSERT_TRUE(bytes.ok()) << label << " " << text;
      const Result<DecodedText> decoded = decode_document(*bytes);
      ASSERT_TRUE(decoded.ok()) << label << " " << text;
      EXPECT_EQ(decoded->text, text) << label;
      EXPECT_EQ(decoded->label, label) << text;
    }
    if (label == labels::kGbk) continue;
    for (const std::string& text : wide_texts) {
      if (label == labels::kUtf8 && text.starts_with("\uFEFF")) continue;  // reads as a mark
      const Result<DecodedText> decoded = decode_document(*encode_document(text, label));
      ASSERT_TRUE(decoded.ok()) << label << " " << text;
      EXPECT_EQ(decoded->text, text) << label;
      EXPECT_EQ(decoded->label, label) << text;
    }
  }
}

TEST(EncodeDocument, LongTextsRoundTripThroughEveryLabel) {
  // Long enough to pass many output chunks, with ASCII runs that start at every alignment.
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += std::string(i % 23, 'x') + "中文€\r\n";
  for (std::string_view label :
       {labels::kUtf8Bom, labels::kUtf16Le, labels::kUtf16Be, labels::kGbk}) {
    const Result<std::string> bytes = encode_document(text, label);
    ASSERT_TRUE(bytes.ok()) << label;
    const Result<DecodedText> decoded = decode_document(*bytes);
    ASSERT_TRUE(decoded.ok()) << label;
    EXPECT_TRUE(decoded->text == text) << label;
    EXPECT_EQ(decoded->label, label);
  }
}

TEST(EncodeDocument, WritesTheBytesOfEachLabel) {
  const struct {
    std::string_view label;
    std::string text;
    std::string bytes;
  } cases[] = {
      {labels::kUtf8, "a中", "a中"},
      {labels::kUtf8Bom, "a中", hex("EF BB BF") + "a中"},
      {labels::kUtf8Bom, "", hex("EF BB BF")},
      {labels::kUtf16Le, "A\r\n中😀", hex("FF FE 41 00 0D 00 0A 00 2D 4E 3D D8 00 DE")},
      {labels::kUtf16Be, "A\r\n中😀", hex("FE FF 00 41 00 0D 00 0A 4E 2D D8 3D DE 00")},
      {labels::kUtf16Le, "\U0010FFFF", hex("FF FE FF DB FF DF")},
      {labels::kUtf16Be, "", hex("FE FF")},
      {labels::kGbk, "Hello\r\n\x7F", "Hello\r\n\x7F"},
      {labels::kGbk, "中文", hex("D6 D0 CE C4")},
      {"latin1", "a中", "a中"},  // an unknown label writes UTF-8
      {"", "a中", "a中"},
  };
  for (const auto& c : cases) {
    const Result<std::string> bytes = encode_document(c.text, c.label);
    ASSERT_TRUE(bytes.ok()) << c.label;
    EXPECT_EQ(shown(*bytes), shown(c.bytes)) << c.label << " " << c.text;
  }
}

TEST(EncodeDocument, RefusesGbkTextWithACharacterOutsideGbk) {
  const Result<std::string> bytes = encode_document("标题 😀", labels::kGbk);
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.message(), messages::kGbkUnmappable);
}

TEST(Utf16, CollectsUnitsInTheByteOrderAsked) {
  const std::string bytes = hex("41 00 3D D8");
  EXPECT_EQ(collect_utf16_units(bytes, true), (std::vector<char16_t>{0x0041, 0xD83D}));
  EXPECT_EQ(collect_utf16_units(bytes, false), (std::vector<char16_t>{0x4100, 0x3DD8}));
  EXPECT_TRUE(collect_utf16_units("", true).empty());
}

TEST(Gb18030Decoder, DecodesOneTwoAndFourByteSequences) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain ascii \x7F\r\n", "plain ascii \x7F\r\n"},
      {hex("80"), "€"},
      {hex("A2 E3"), "€"},  // the two-byte euro reads the same
      {hex("D6 D0 CE C4"), "中文"},
      {hex("81 40"), "\u4E02"},  // first pointer
      {hex("FE FE"), "\uE4C5"},  // last pointer
      {hex("A1 A1"), "\u3000"},  // U+3000 has two pointers; both decode to it
      {hex("A3 A0"), "\u3000"},
      {hex("A6 D9"), "\uFE10"},  // mappings moved out of the private use area
      {hex("FE 59"), "\u9FB4"},
      {hex("81 30 81 30"), "\u0080"},
      {hex("84 31 A4 39"), "\uFFFF"},
      {hex("90 30 81 30"), "\U00010000"},
      {hex("E3 32 9A 35"), "\U0010FFFF"},
      {hex("81 35 F4 37"), "\uE7C7"},  // pointer 7457 is the exception to the ranges
      {hex("81 35 F4 36"), "\u1E3E"},
      {hex("81 35 F4 38"), "\u1E40"},
      {"a" + hex("D6 D0 81 30 81 30") + "b", "a中\u0080b"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> text = decode_gb18030(c.bytes);
    ASSERT_TRUE(text.has_value()) << shown(c.bytes);
    EXPECT_EQ(*text, c.text) << shown(c.bytes);
  }
}

TEST(Gb18030Decoder, RefusesMalformedSequences) {
  const std::string cases[] = {
      hex("FF"),          "a" + hex("FF") + "b",
      hex("81"),  // lead at the end
      "a" + hex("81"),
      hex("81 7F"),  // trail 0x7F
      hex("81 FF"),  // trail 0xFF
      hex("81 20"),  // ASCII after a lead
      hex("81 3F"),
      hex("81 30"),  // four-byte sequence cut short
      hex("81 30 81"),
      hex("81 30 20 30"),  // bad third byte
      hex("81 30 FF 30"),
      hex("81 30 81 20"),  // bad fourth byte
      hex("84 31 A5 30"),  // pointer 39420: past the BMP ranges
      hex("8F 39 FE 39"),  // pointer 188999
      hex("E3 32 9A 36"),  // pointer 1237576: past U+10FFFF
      hex("FE 39 FE 39"),
  };
  for (const std::string& bytes : cases) EXPECT_FALSE(decode_gb18030(bytes)) << shown(bytes);
}

// The standard's gb18030 decoder one byte at a time, as it is written there, refusing where it
// would emit an error: the plain form that the block-wise decoder must agree with.
std::optional<std::string> reference_gb18030(std::string_view bytes) {
  unsigned first = 0, second = 0, third = 0;
  std::string out;
  for (const char c : bytes) {
    const unsigned byte = static_cast<unsigned char>(c);
    if (third != 0) {
      if (byte < 0x30 || byte > 0x39) return std::nullopt;
      const std::optional<char32_t> code_point = gb18030_ranges_code_point(
          (((first - 0x81) * 10 + second - 0x30) * 126 + third - 0x81) * 10 + byte - 0x30);
      if (!code_point) return std::nullopt;
      out += utf8_of(*code_point);
      first = second = third = 0;
    } else if (second != 0) {
      if (byte < 0x81 || byte > 0xFE) return std::nullopt;
      third = byte;
    } else if (first != 0) {
      if (byte >= 0x30 && byte <= 0x39) {
        second = byte;
        continue;
      }
      if (byte < 0x40 || byte == 0x7F || byte == 0xFF) return std::nullopt;
      out += utf8_of(gb18030::kIndex[(first - 0x81) * 190 + byte - (byte < 0x7F ? 0x40 : 0x41)]);
      first = 0;
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else if (byte == 0x80) {
      out += "€";
    } else if (byte == 0xFF) {
      return std::nullopt;
    } else {
      first = byte;
    }
  }
  if (first != 0) return std::nullopt;
  return out;
}

// Random GBK-like texts: ASCII runs of every length (so that non-ASCII bytes fall at every
// place of an eight-byte word), two- and four-byte sequences, 0x80, and now and then a stray
// byte (about one piece in `stray_odds`; none for 0) that may or may not break the sequence it
// lands in.
std::string random_gbk_bytes(std::mt19937& random, std::size_t pieces, unsigned stray_odds) {
  const auto pick = [&](unsigned low, unsigned high) {
    return std::uniform_int_distribution<unsigned>(low, high)(random);
  };
  std::string bytes;
  for (std::size_t i = 0; i < pieces; ++i) {
    if (stray_odds != 0 && pick(1, stray_odds) == 1) bytes += static_cast<char>(pick(0, 0xFF));
    switch (pick(0, 8)) {
      case 0:
      case 1:
      case 2:
        for (unsigned n = pick(0, 20); n > 0; --n) bytes += static_cast<char>(pick(0, 0x7F));
        break;
      case 3:
      case 4:
      case 5:
      case 6: {
        unsigned trail = pick(0x40, 0xFD);
        if (trail >= 0x7F) ++trail;
        bytes += static_cast<char>(pick(0x81, 0xFE));
        bytes += static_cast<char>(trail);
        break;
      }
      case 7:
        bytes += '\x80';
        break;
      default: {
        std::uint32_t pointer = pick(0, 39419 + 1237575 - 189000 + 1);
        if (pointer > 39419) pointer += 189000 - 39420;
        bytes += static_cast<char>(pointer / 12600 + 0x81);
        bytes += static_cast<char>(pointer / 1260 % 10 + 0x30);
        bytes += static_cast<char>(pointer / 10 % 126 + 0x81);
        bytes += static_cast<char>(pointer % 10 + 0x30);
      }
    }
  }
  return bytes;
}

TEST(Gb18030Decoder, AgreesWithTheStandardsByteByByteDecoder) {
  std::mt19937 random(2103);
  std::vector<std::string> inputs;
  for (int i = 0; i < 3000; ++i) inputs.push_back(random_gbk_bytes(random, 1 + i % 40, 8));
  // Longer than the decoder's output chunk, whole and with one bad byte somewhere.
  for (int i = 0; i < 4; ++i) {
    inputs.push_back(random_gbk_bytes(random, 20000, 0));
    std::string broken = inputs.back();
    broken.insert(random() % broken.size(), 1, '\xFF');
    inputs.push_back(std::move(broken));
  }
  // A text that outgrows the decoder's first buffer (0x80 is one byte for three).
  inputs.push_back(std::string(70000, '\x80') + hex("D6 D0") + std::string(70000, '\x80'));
  std::size_t decoded = 0;
  for (const std::string& bytes : inputs) {
    const std::optional<std::string> expected = reference_gb18030(bytes);
    decoded += expected.has_value();
    const std::optional<std::string> text = decode_gb18030(bytes);
    ASSERT_EQ(text.has_value(), expected.has_value()) << shown(bytes.substr(0, 200));
    if (text) {
      ASSERT_EQ(*text, *expected) << shown(bytes.substr(0, 200));
    }
  }
  // Both outcomes are well represented.
  EXPECT_GT(decoded, inputs.size() / 4);
  EXPECT_LT(decoded, inputs.size() * 3 / 4);
}

TEST(GbkEncoder, MapsOneAndTwoByteCharactersOnly) {
  const struct {
    std::string text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"ascii \x01\x7F", "ascii \x01\x7F"},
      {"€", hex("80")},
      {"中文", hex("D6 D0 CE C4")},
      {"\u3000", hex("A1 A1")},  // the first of its two pointers
      {"\uFE10", hex("A6 D9")},
      {"\u9FB4", hex("FE 59")},
      {"\u4E02", hex("81 40")},
      {"\uE4C5", hex("FE FE")},
      {"😀", std::nullopt},
      {"ok 😀", std::nullopt},
      {"\uE5E5", std::nullopt},
      {"\u0080", std::nullopt},  // only a four-byte form
      {"\uFFFF", std::nullopt},
      {"\uE7C7", std::nullopt},
      {"\uE78D", std::nullopt},  // A6 D9 reads as U+FE10 now; it would not come back
      {"\uE81E", std::nullopt},  // FE 59, now U+9FB4
      {"\U00010000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_gbk(c.text), c.bytes) << c.text;
}

TEST(GbkEncoder, EveryEncodableCharacterDecodesToItself) {
  std::size_t encodable = 0;
  for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    if (code_point >= 0xD800 && code_point <= 0xDFFF) continue;
    const std::string text = utf8_of(code_point);
    const std::optional<std::string> bytes = encode_gbk(text);
    if (!bytes) continue;
    ++encodable;
    EXPECT_EQ(decode_gb18030(*bytes), text) << std::hex << static_cast<std::uint32_t>(code_point);
  }
  // ASCII plus every code point of the two-byte table, U+3000 once.
  EXPECT_EQ(encodable, 128u + gb18030::kIndexSize - 1);
}

TEST(Gb18030Decoder, EveryPointerDecodesToOneCharacter) {
  std::set<char32_t> two_byte;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0; trail <= 0xFF; ++trail) {
      const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      const std::optional<std::string> text = decode_gb18030(bytes);
      const bool is_trail = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE);
      ASSERT_EQ(text.has_value(), is_trail) << shown(bytes);
      if (!text) continue;
      const char* at = text->data();
      const char32_t code_point = next_utf8(at, text->data() + text->size());
      EXPECT_EQ(at, text->data() + text->size()) << shown(bytes);
      two_byte.insert(code_point);
    }
  }
  EXPECT_EQ(two_byte.size(), gb18030::kIndexSize - 1);

  std::set<char32_t> four_byte;
  for (std::uint32_t pointer = 0; pointer <= 39419; ++pointer) {
    const std::optional<char32_t> code_point = gb18030_ranges_code_point(pointer);
    ASSERT_TRUE(code_point) << pointer;
    EXPECT_TRUE(*code_point >= 0x80 && *code_point <= 0xFFFF &&
                (*code_point < 0xD800 || *code_point > 0xDFFF))
        << pointer;
    four_byte.insert(*code_point);
  }
  EXPECT_EQ(four_byte.size(), 39420u);  // no two pointers share a code point
  for (std::uint32_t pointer = 189000; pointer <= 1237575; pointer += 4099)
    EXPECT_EQ(gb18030_ranges_code_point(pointer), 0x10000 + pointer - 189000) << pointer;
  EXPECT_EQ(gb18030_ranges_code_point(1237575), U'\U0010FFFF');
}

}  // namespace
}  // namespace penvale::documents
