# Installs the desktop entry with the game's installed path on its Exec line, quoted as
# freedesktop.org's desktop entry format asks: a path with a space or another reserved
# character goes in double quotes, with ", `, $ and \ escaped inside them, the backslashes
# escaped once more for the entry's string value, and % doubled. Needs QUORVEL_DESKTOP_TEMPLATE.
set(command "${CMAKE_INSTALL_PREFIX}/bin/quorvel3d")
string(REPLACE "%" "%%" command "${command}")
if(command MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" command "${command}")
  set(command "\"${command}\"")
  string(REPLACE "\\" "\\\\" command "${command}")
endif()
set(QUORVEL_EXEC "${command}")
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/quorvel3d.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${QUORVEL_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
