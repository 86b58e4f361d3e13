# The Debian package, made by CPack (scripts/package): the program, its desktop
# parts and manual page, the licence and the changelog. Its dependencies are
# computed from the program's libraries (dpkg-shlibdeps), plus the engine's
# plug-ins, which no library names.
set(SONELLE_MAINTAINER "Sonelle developers <maintainers@sonelle.org>" CACHE STRING "The package's maintainer")
set(SONELLE_HOMEPAGE "https://sonelle.org/")

# What Debian's policy asks of every package's documentation folder.
set(SONELLE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/sonelle)
string(TIMESTAMP SONELLE_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(cmake/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
  COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/package/changelog > ${CMAKE_BINARY_DIR}/package/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/package/changelog)
add_custom_target(sonelle_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz DESTINATION ${SONELLE_DOC_DIR})
install(FILES cmake/copyright DESTINATION ${SONELLE_DOC_DIR})

# What the package holds, and only that: scripts/package builds this target,
# and CPack installs it without building the tests and benchmarks first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(sonelle_package_parts)
add_dependencies(sonelle_package_parts sonelle sonelle_manual sonelle_changelog)
foreach(plugin engine_plugin_copy engine_plugin_flac engine_plugin_transcode engine_plugin_asf engine_plugin_soxr)
  if(TARGET ${plugin})
    add_dependencies(sonelle_package_parts ${plugin})
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonelle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SONELLE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "extract the sound track of a video into a WAV file")
# The synopsis is the summary; CPack indents these lines and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Sonelle writes the sound track of a video into a WAV file beside it (16-bit
PCM, stereo, 44,100 Hz), named after the video with the extension .WAV. Pick
a video in its window, drop one on it, or open one with Sonelle from the file
manager. The media engine is libvlc, so every format that VLC plays converts.

It never writes over a file without asking, never over the video itself, and
a failed or cancelled conversion changes no file.")
# The prefix the program was built for: it finds its engine plug-ins by that
# absolute path (scripts/package builds for /usr).
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SONELLE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "vlc-plugin-base")
# Native windows in a Wayland session; without it the toolkit goes through XWayland.
# The toolkit on Wayland, and GTK's file dialog on GNOME and the desktops like it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-gtk-platformtheme")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
