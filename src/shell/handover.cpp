/*
 * Packs a launch's working directory and arguments into one message of NUL-terminated pieces, and
 * unpacks it: the first piece is the directory, the rest are arguments.
 */
#include "shell/handover.hpp"

#include "common/utf8.hpp"

namespace penvale::shell {
namespace {

// Bytes that are not valid UTF-8 become an empty piece, so the other pieces keep their places.
std::string as_text(std::string_view bytes) {
  return utf8::is_valid(bytes) ? std::string(bytes) : std::string();
}

}  // namespace

std::string encode_handover(const Handover& handover) {
  std::string message = handover.working_directory;
  message += '\0';
  for (const auto& arg : handover.args) {
    message += arg;
    message += '\0';
  }
  return message;
}

Handover decode_handover(std::string_view message) {
  std::vector<std::string> pieces;
  // Bytes after the last NUL are dropped: "/home\0a\0b" gives directory "/home" and arguments
  // {"a"}.
  for (auto end = message.find('\0'); end != std::string_view::npos; end = message.find('\0')) {
    pieces.push_back(as_text(message.substr(0, end)));
    message.remove_prefix(end + 1);
  }
  Handover handover;
  // A message with no NUL gives an empty directory and no arguments.
  if (pieces.empty()) return handover;
  handover.working_directory = std::move(pieces.front());
  handover.args.assign(std::make_move_iterator(pieces.begin() + 1),
                       std::make_move_iterator(pieces.end()));
  return handover;
}

std::vector<std::string> argument_list(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(as_text(argv[i]));
  return args;
}

}  // namespace penvale::shell
