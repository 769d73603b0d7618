# The installed bundle: the program, its launcher entry and its icons in the hicolor theme,
# nothing else; make uninstall removes what the last install wrote; cpack builds a Debian
# package of the same files.
include(GNUInstallDirs)

set(VT_APP_ID com.vantorelle.app)
set(VT_BUNDLE_DIR ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS vantorelle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT vantorelle)
install(CODE "
  set(VT_ENTRY_IN \"${VT_BUNDLE_DIR}/${VT_APP_ID}.desktop.in\")
  set(VT_ENTRY_OUT \"${CMAKE_BINARY_DIR}/bundle/${VT_APP_ID}.desktop\")
  set(VT_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(VT_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  include(\"${VT_BUNDLE_DIR}/launcher-entry.cmake\")
" COMPONENT vantorelle)
# hicolor size, bundle icon
foreach(icon "32x32|32x32.png" "128x128|128x128.png" "256x256|128x128@2x.png")
  string(REPLACE "|" ";" icon "${icon}")
  list(GET icon 0 size)
  list(GET icon 1 file)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${file} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
    RENAME ${VT_APP_ID}.png COMPONENT vantorelle)
endforeach()

# The package's own documents (only the package installs them): copyright, the changelog
# (changelog.gz: the package is native, its version has no Debian revision) and the manual
# page, compressed as Debian wants them (gzip -9, no name or time stamp).
set(VT_DEB_CHANGELOG ${CMAKE_BINARY_DIR}/bundle/changelog.gz)
set(VT_DEB_MANPAGE ${CMAKE_BINARY_DIR}/bundle/vantorelle.1.gz)
add_custom_command(OUTPUT ${VT_DEB_CHANGELOG}
  COMMAND sh -c "gzip -9nc '${VT_BUNDLE_DIR}/debian/changelog' > '${VT_DEB_CHANGELOG}'"
  DEPENDS ${VT_BUNDLE_DIR}/debian/changelog
  VERBATIM)
add_custom_command(OUTPUT ${VT_DEB_MANPAGE}
  COMMAND sh -c "gzip -9nc '${VT_BUNDLE_DIR}/debian/vantorelle.1' > '${VT_DEB_MANPAGE}'"
  DEPENDS ${VT_BUNDLE_DIR}/debian/vantorelle.1
  VERBATIM)
add_custom_target(vt_deb_docs ALL DEPENDS ${VT_DEB_CHANGELOG} ${VT_DEB_MANPAGE})
install(FILES ${VT_BUNDLE_DIR}/debian/copyright ${VT_DEB_CHANGELOG}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantorelle COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${VT_DEB_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT debian EXCLUDE_FROM_ALL)

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt -P ${VT_BUNDLE_DIR}/uninstall.cmake
  VERBATIM)

set(CPACK_GENERATOR DEB)
# The component's install writes its own manifest, so packaging leaves a user's
# install_manifest.txt (what make uninstall reads) alone.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};vantorelle;vantorelle;/;${CMAKE_BINARY_DIR};vantorelle;debian;/")
set(CPACK_PACKAGE_NAME vantorelle)
set(CPACK_PACKAGE_VERSION 0.1.0)
set(VT_MAINTAINER "vantorelle developers <dev@vantorelle.app>")
set(CPACK_PACKAGE_VENDOR "vantorelle developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reading and listening to the Quran, and the daily prayer times")
# The extended description: lines of at most 79 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A desktop companion in one window: the chapters of the Quran with their"
  "translations, recitations by several reciters with a cache of chapter audio"
  "on disk, and the daily prayer times with notifications and the azan. A tray"
  "icon shows and hides the window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Libraries from the binary; what it loads at run time besides them (audio decoding, the opener).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, xdg-utils")
# GNOME Shell shows no tray icons without this extension; other desktops have a host of their own.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-shell-extension-appindicator")
include(CPack)
