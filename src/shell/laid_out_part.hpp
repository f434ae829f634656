#pragma once

#include <string_view>

namespace penvale::shell {

// Whether `part` is what the web view gives of the selection `whole` in the editor, which lays
// out only some of it: `whole` itself, or pieces of it in order, one a line, the first its
// beginning and the last its end (or nothing, where the end is left out). A selection made
// anywhere else gives a text that is not this.
bool is_laid_out_part(std::string_view whole, std::string_view part);

}  // namespace penvale::shell
