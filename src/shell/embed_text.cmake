# Writes INPUT into OUTPUT as `inline constexpr std::string_view NAME` in namespace
# penvale::shell, so a script kept as its own source file ships inside the executable.
file(READ "${INPUT}" content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE "${OUTPUT}.tmp"
  "#pragma once\n#include <string_view>\nnamespace penvale::shell {\n"
  "inline constexpr char ${NAME}_bytes[] = {${bytes}};\n"
  "inline constexpr std::string_view ${NAME}{${NAME}_bytes, sizeof ${NAME}_bytes};\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
