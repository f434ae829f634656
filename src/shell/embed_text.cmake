# Writes the scripts INPUTS ("|" between them), joined in that order inside one function so that
# what one declares for the next stays out of the page's globals, into OUTPUT as
# `inline constexpr std::string_view NAME` in namespace penvale::shell: scripts kept as source
# files of their own ship inside the executable.
string(REPLACE "|" ";" inputs "${INPUTS}")
set(script "(() => {\n")
foreach(input IN LISTS inputs)
  file(READ "${input}" content)
  string(APPEND script "${content}\n")
endforeach()
string(APPEND script "})();\n")
string(HEX "${script}" content)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE "${OUTPUT}.tmp"
  "#pragma once\n#include <string_view>\nnamespace penvale::shell {\n"
  "inline constexpr char ${NAME}_bytes[] = {${bytes}};\n"
  "inline constexpr std::string_view ${NAME}{${NAME}_bytes, sizeof ${NAME}_bytes};\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
