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

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt -P ${VT_BUNDLE_DIR}/uninstall.cmake
  VERBATIM)

set(CPACK_GENERATOR DEB)
# The component's install writes its own manifest, so packaging leaves a user's
# install_manifest.txt (what make uninstall reads) alone.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};vantorelle;vantorelle;/")
set(CPACK_PACKAGE_NAME vantorelle)
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_VENDOR "you")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reading and listening to the Quran, and the daily prayer times")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "you")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Libraries from the binary; what it loads at run time besides them (audio decoding, the opener).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, xdg-utils")
include(CPack)
