#pragma once

#include <span>
#include <string>
#include <string_view>

namespace penvale::shell {

// `policy` rewritten with `script_sources` appended to script-src: directives split at ";",
// sources at blanks, written back as "name source source" joined with "; ".
std::string complete_policy(std::string_view policy,
                            std::span<const std::string_view> script_sources);

}  // namespace penvale::shell
