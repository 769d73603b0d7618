# Runs at install time (CMAKE_INSTALL_PREFIX is then the prefix being installed to, also
# under cpack): writes the launcher entry with the installed program's path and installs it.
# In: VT_ENTRY_IN, VT_ENTRY_OUT (where to write it, a folder per path is added), VT_BINDIR, VT_DATADIR.
if(IS_ABSOLUTE "${VT_BINDIR}")
  set(exe "${VT_BINDIR}/vantorelle")
else()
  set(exe "${CMAKE_INSTALL_PREFIX}/${VT_BINDIR}/vantorelle")
endif()
# The path stands unquoted in Exec; anything that would need quoting is refused.
if(NOT exe MATCHES "^/[A-Za-z0-9/._+-]+$")
  message(FATAL_ERROR "the launcher entry cannot start ${exe}: install under a prefix of letters, digits and / . _ + -")
endif()
file(READ "${VT_ENTRY_IN}" text)
string(REPLACE "@VT_EXEC@" "${exe}" text "${text}")
# One folder per program path: installs to other prefixes may run at the same time.
string(MD5 variant "${exe}")
get_filename_component(name "${VT_ENTRY_OUT}" NAME)
get_filename_component(folder "${VT_ENTRY_OUT}" DIRECTORY)
set(entry "${folder}/${variant}/${name}")
file(WRITE "${entry}" "${text}")
if(IS_ABSOLUTE "${VT_DATADIR}")
  set(apps "${VT_DATADIR}/applications")
else()
  set(apps "${CMAKE_INSTALL_PREFIX}/${VT_DATADIR}/applications")
endif()
file(INSTALL DESTINATION "${apps}" TYPE FILE FILES "${entry}")
