#pragma once

// Decoding a command's arguments, key by key, in the order the command lists them. Types are
// never converted: 1 is no boolean, 1.0 no integer, -1 no unsigned integer. A refusal names
// the key, the command and the reason.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "recovery/draft.hpp"

namespace penvale::app {

// "invalid args `KEY` for command `COMMAND`: REASON"
Failure invalid_argument(std::string_view command, std::string_view key, std::string_view reason);

class Arguments {
 public:
  // Parses `text` strictly once (the rules of json::parse_strict). Arguments that are not a JSON
  // object lack every key; raw bytes (`raw`) and text that is not JSON are refused for every key.
  Arguments(std::string_view command, std::string_view text, bool raw);
  // The same with `texts` put back in their places, each of which must hold an empty string;
  // a text that has no such place or is not valid UTF-8 makes every key refused.
  Arguments(std::string_view command, std::string_view text, bool raw,
            std::vector<DetachedText> texts);

  // Whether the arguments are a JSON object holding `key`.
  bool has(std::string_view key) const;

  // Each moves its value out of the parsed arguments: ask for a key once.
  Result<std::string> string(std::string_view key);
  Result<bool> boolean(std::string_view key);
  Result<std::uint64_t> unsigned_integer(std::string_view key);
  Result<std::vector<std::string>> strings(std::string_view key);
  // Integers from 0 to 255 only.
  Result<std::vector<std::uint8_t>> byte_array(std::string_view key);
  Result<std::vector<recovery::Draft>> drafts(std::string_view key);

 private:
  Result<json::Value*> member(std::string_view key);
  Failure refuse(std::string_view key, std::string_view reason) const;
  Failure wrong_type(std::string_view key, const json::Value& value, std::string_view expected,
                     std::optional<std::size_t> index = std::nullopt) const;

  std::string_view command_;
  std::optional<std::string> unreadable_;  // why every key is refused
  std::optional<json::Value> value_;
};

// Puts each text in its place in `arguments`, which must hold an empty string there; answers
// why it cannot (a text without such a place, or not valid UTF-8), after which `arguments` may
// hold some of the texts.
std::optional<std::string> put_back_texts(json::Value& arguments, std::vector<DetachedText> texts);

// The array of integers 0 to 255 under `key`. The shape the page sends, {"<key>":[n,...]}, is
// read straight from the argument text without a JSON tree of its elements (an image of 20 MiB
// is 20,971,520 numbers); any other text goes through `Arguments`, so the rules and refusals
// are the same.
Result<std::vector<std::uint8_t>> decode_byte_array(std::string_view command, std::string_view key,
                                                    std::string_view text, bool raw);

}  // namespace penvale::app
