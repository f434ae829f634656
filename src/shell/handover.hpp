#pragma once

// The message a later launch hands to the running instance: its working directory, then each
// argument (its own program path first), each followed by one NUL byte. Paths may hold any
// byte but NUL on Linux, so no separator inside a path can split it.

#include <string>
#include <string_view>
#include <vector>

namespace penvale::shell {

struct Handover {
  std::string working_directory;
  std::vector<std::string> args;
};

std::string encode_handover(const Handover& handover);

// Pieces not ended by NUL are dropped (a message cut short). A piece that is not UTF-8
// becomes empty text: it keeps its place in the list but names no file.
Handover decode_handover(std::string_view message);

// The process's own argument list as text, under the same rule.
std::vector<std::string> argument_list(int argc, char** argv);

}  // namespace penvale::shell
