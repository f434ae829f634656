// The page's uploads and the texts its messages claim: outside input for the host. Each line of
// the input is one post or claim, against a small room:
//   D<c><JSON>        declares call c (its address: 32 times the letter c)
//   S<c><t/n> <bytes> posts a slice of call c (anything after the address, cut anywhere)
//   U<url> <bytes>    posts to any address but the lettered calls' ones
//   C<c><arguments>   the message of call c claims what came, then its texts go to their places
//   F<c><command>     a message of another command claims call c
//   X                 a new page document
// Nothing aborts; the room is never exceeded; a refused slice drops its own call only; a claim
// gives back exactly the bytes taken, and releases its call whatever it gives.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/arguments.hpp"
#include "common/json.hpp"
#include "fuzz_check.hpp"
#include "shell/request_text_limits.hpp"
#include "shell/request_uploads.hpp"

using namespace penvale;
using namespace penvale::shell;

namespace {

constexpr std::string_view kOrigin = "penvale://localhost";
constexpr std::size_t kRoom = 256;

std::string call_address(char letter) {
  return std::string(kOrigin) + "/.uploads/" + std::string(32, letter);
}

// Whether `url` is at the address of a call the lines name by its letter.
bool lettered(std::string_view url) {
  const std::string prefix = call_address('a').substr(0, call_address('a').size() - 32);
  return url.size() >= prefix.size() + 32 && url.starts_with(prefix) &&
         url.substr(prefix.size(), 32) == std::string(32, url[prefix.size()]);
}

// What the harness knows of a call the host took: its declaration and the slices taken since.
struct Sent {
  std::string command;
  std::vector<std::pair<std::string, std::size_t>> texts;  // place, length
  std::vector<std::string> bytes;                          // by text
  std::vector<std::size_t> slices;                         // by text
};

Sent declared(const json::Value& declaration) {
  Sent sent{declaration["command"].get<std::string>(), {}, {}, {}};
  for (const json::Value& text : declaration["texts"])
    sent.texts.emplace_back(text[0].get<std::string>(), text[1].get<std::size_t>());
  sent.bytes.resize(sent.texts.size());
  sent.slices.resize(sent.texts.size());
  return sent;
}

// The message's texts through the host's road: their sizes, then their places in the arguments.
void deliver(const std::string& command, std::string_view arguments,
             std::vector<DetachedText> texts) {
  std::vector<TextSize> sizes;
  for (const DetachedText& text : texts) sizes.push_back({text.at, text.text.size()});
  if (oversized_texts(command, sizes)) return;
  app::Arguments args(command, arguments, false, std::move(texts));
  (void)args.string("text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  RequestUploads uploads(std::string(kOrigin), kRoom);
  std::map<char, Sent> sent;

  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    if (line.empty()) continue;
    const char op = line[0];
    if (op == 'X') {
      uploads.clear();
      sent.clear();
      continue;
    }
    if (line.size() < 2) continue;
    const char letter = line[1];
    const std::string call = call_address(letter);
    const std::string_view rest = line.substr(2);
    const auto known = sent.find(letter);

    if (op == 'D') {
      const Status status = uploads.receive(call, kOrigin, rest);
      // A new call of an address in use is refused and leaves the call as it was.
      FUZZ_CHECK(!status || known == sent.end());
      if (status) sent.emplace(letter, declared(*json::parse_strict(rest)));
    } else if (op == 'S') {
      const std::size_t space = rest.find(' ');
      if (space == std::string_view::npos) continue;
      const std::string_view path = rest.substr(0, space);
      const std::string_view bytes = rest.substr(space + 1);
      const Status status = uploads.receive(call + "/" + std::string(path), kOrigin, bytes);
      if (known == sent.end()) {
        FUZZ_CHECK(!status && status.message().empty());
        continue;
      }
      if (!status) {
        sent.erase(known);
        continue;
      }
      std::size_t text = 0;
      std::from_chars(path.data(), path.data() + path.size(), text);
      known->second.bytes[text] += bytes;
      known->second.slices[text] += 1;
    } else if (op == 'U') {
      const std::size_t space = line.find(' ');
      const std::string_view url =
          line.substr(1, space == std::string_view::npos ? space : space - 1);
      if (lettered(url)) continue;
      (void)uploads.receive(url, kOrigin,
                            space == std::string_view::npos ? "" : line.substr(space + 1));
    } else if (op == 'C' || op == 'F') {
      if (known == sent.end()) {
        FUZZ_CHECK(!uploads.claim(call, rest, {}));
        continue;
      }
      const Sent expected = std::move(known->second);
      sent.erase(known);
      const std::string command = op == 'C' ? expected.command : std::string(rest);
      auto texts = uploads.claim(call, command, expected.slices);
      bool whole = command == expected.command;
      for (std::size_t i = 0; i < expected.texts.size(); ++i)
        whole = whole && expected.bytes[i].size() >= expected.texts[i].second;
      FUZZ_CHECK(texts.has_value() == whole);
      FUZZ_CHECK(!uploads.claim(call, command, expected.slices));
      if (!texts) continue;
      FUZZ_CHECK(texts->size() == expected.texts.size());
      for (std::size_t i = 0; i < texts->size(); ++i) {
        FUZZ_CHECK((*texts)[i].at == expected.texts[i].first);
        FUZZ_CHECK((*texts)[i].text == expected.bytes[i]);
      }
      deliver(command, op == 'C' ? rest : "{}", std::move(*texts));
    }

    std::size_t waiting = 0;
    for (const auto& [unused, call_sent] : sent)
      for (const std::string& bytes : call_sent.bytes) waiting += bytes.size();
    FUZZ_CHECK(waiting <= kRoom);
  }
  return 0;
}
