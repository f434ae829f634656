#pragma once

// The contents the crash driver writes and the crash tests expect, made the same way in both
// processes from a few numbers, so that nothing but a size and a variant crosses the exec.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recovery/draft.hpp"

namespace penvale::crash {

// A document text of at most `bytes` UTF-8 bytes (ASCII and Chinese characters that GBK can
// encode, in lines). The two variants differ on every line and in length, so a file made of
// parts of both equals neither.
std::string document_text(std::size_t bytes, int variant);

// "small": three short drafts; "large": eight drafts of about a mebibyte each. The variants
// differ in every record and in their count.
std::vector<recovery::Draft> draft_list(const std::string& size, int variant);

// A PNG-signed image of `bytes` bytes (at least 16), distinct for each index; the index is
// stored right after the signature so that a partial copy tells whose it is.
std::string image_bytes(std::size_t bytes, std::uint64_t index);

// The index that `image_bytes` stored in `prefix`, when the prefix is long enough to hold it.
bool image_index_of(const std::string& prefix, std::uint64_t& index);

// `text` as a JSON string literal (quotes, backslashes and control characters escaped).
std::string json_string(std::string_view text);

// The arguments of save_image for `image`: {"bytes":[137,80,...]}.
std::string image_arguments(std::string_view image);

// Sizes by name: "1KiB", "4MiB", "32MiB" (32 MiB is the largest document the program saves).
std::size_t size_bytes(const std::string& name);

}  // namespace penvale::crash
