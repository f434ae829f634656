# Installs the build tree BUILD under the prefix DEST and checks the desktop entry (the editor's
# file types, the installed executable by its full path, the theme icon) and the icons.
file(REMOVE_RECURSE "${DEST}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${DEST}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

file(READ "${DEST}/share/applications/penvale.desktop" entry)
foreach(line "[Desktop Entry]" "Type=Application" "Name=Penvale" "Exec=${DEST}/bin/penvale %F"
             "Icon=penvale" "MimeType=text/markdown;text/x-markdown;text/plain;")
  string(FIND "${entry}" "${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "penvale.desktop lacks the line ${line}:\n${entry}")
  endif()
endforeach()

foreach(size 16 24 32 48 64 96 128 256)
  set(icon "${DEST}/share/icons/hicolor/${size}x${size}/apps/penvale.png")
  if(NOT EXISTS "${icon}")
    message(FATAL_ERROR "missing ${icon}")
  endif()
endforeach()
if(SHELL AND NOT EXISTS "${DEST}/bin/penvale")
  message(FATAL_ERROR "the executable was not installed")
endif()
message(STATUS "installed and checked under ${DEST}")
