# Writes penvale.desktop when installing, naming the executable under the prefix in force at
# that moment (`cmake --install --prefix DIR` may differ from the configured prefix).
# Set beforehand: penvale_bindir, penvale_datadir, penvale_desktop_template.
set(penvale_executable "${CMAKE_INSTALL_PREFIX}/${penvale_bindir}/penvale")
if(IS_ABSOLUTE "${penvale_bindir}")
  set(penvale_executable "${penvale_bindir}/penvale")
endif()
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${penvale_datadir}/applications/penvale.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${penvale_desktop_template}" "${entry}" @ONLY)
