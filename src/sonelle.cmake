# The application: text buffers, conversion, window shell, resources, program.

# The engine's headers, for the code that calls it; the engine itself is linked
# only into the program and the tests that want the real one.
add_library(libvlc_headers INTERFACE)
if(WIN32)
  # The engine's headers are the same on every platform; a copy keeps the
  # build machine's own system headers out of the include path.
  find_path(SONELLE_VLC_HEADERS vlc/vlc.h PATHS /usr/include /usr/local/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT SONELLE_VLC_HEADERS)
    message(FATAL_ERROR "The engine's headers (vlc/vlc.h, Debian's libvlc-dev) are missing")
  endif()
  file(COPY ${SONELLE_VLC_HEADERS}/vlc DESTINATION ${CMAKE_BINARY_DIR}/engine-include)
  target_include_directories(libvlc_headers INTERFACE ${CMAKE_BINARY_DIR}/engine-include)

  # libvlc.dll is linked through an import library made from the functions we call.
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/libvlc.dll.a
    COMMAND ${CMAKE_DLLTOOL} --input-def ${CMAKE_SOURCE_DIR}/src/convert/libvlc.def --dllname libvlc.dll
            --output-lib ${CMAKE_BINARY_DIR}/libvlc.dll.a
    DEPENDS ${CMAKE_SOURCE_DIR}/src/convert/libvlc.def
    VERBATIM)
  add_custom_target(libvlc_import_lib DEPENDS ${CMAKE_BINARY_DIR}/libvlc.dll.a)
  add_library(libvlc INTERFACE)
  target_link_libraries(libvlc INTERFACE ${CMAKE_BINARY_DIR}/libvlc.dll.a)
  add_dependencies(libvlc libvlc_import_lib)
else()
  target_include_directories(libvlc_headers INTERFACE ${LIBVLC_INCLUDE_DIRS})
  add_library(libvlc ALIAS PkgConfig::LIBVLC)
endif()

add_library(text STATIC src/text/GuardedText.cpp)
target_include_directories(text PUBLIC src/text)
target_link_libraries(text PUBLIC afx)
target_compile_options(text PRIVATE ${SONELLE_WARNINGS})

# The conversion code calls the engine, but links it only in the program and
# its tests: a test may put a stand-in engine of its own in its place.
add_library(convert STATIC
  src/convert/StartConversion.cpp
  src/convert/EngineSetup.cpp
  src/convert/EngineFileName.cpp
  src/convert/EnginePlugins.cpp
  src/convert/Messages.cpp
  src/convert/OutputFile.cpp
  src/convert/SourceFile.cpp
  src/convert/PathLimits.cpp
  src/convert/WavFile.cpp
  src/convert/ConversionWorker.cpp
  src/convert/Clock.cpp
  src/convert/Leftovers.cpp
  src/convert/DeclaredLength.cpp
  src/convert/DeclaredLengthFile.cpp)
# The output file's life and what keeps its folder tidy are written for each
# platform in its own terms.
if(WIN32)
  target_sources(convert PRIVATE src/convert/OutputFile_win32.cpp src/convert/Leftovers_win32.cpp
                 src/convert/EnginePlugins_win32.cpp)
else()
  target_sources(convert PRIVATE src/convert/OutputFile_posix.cpp src/convert/Leftovers_posix.cpp
                 src/convert/EnginePlugins_posix.cpp)
endif()
target_include_directories(convert PUBLIC src/convert src/res)
target_link_libraries(convert PUBLIC text afx path libvlc_headers)
target_compile_options(convert PRIVATE ${SONELLE_WARNINGS})

add_library(ui STATIC src/ui/SonelleApp.cpp src/ui/SonelleDlg.cpp src/ui/CommandLine.cpp src/ui/WavNotice.cpp)
target_include_directories(ui PUBLIC src/ui src/res PRIVATE ${CMAKE_BINARY_DIR})
target_link_libraries(ui PUBLIC convert afx)
target_compile_options(ui PRIVATE ${SONELLE_WARNINGS})

set(SONELLE_ICON_SIZES 16 24 32 48 256)
set(SONELLE_ICONS)
foreach(size ${SONELLE_ICON_SIZES})
  list(APPEND SONELLE_ICONS ${CMAKE_SOURCE_DIR}/src/res/icons/sonelle-${size}.png)
endforeach()
configure_file(src/res/version.h.in ${CMAKE_BINARY_DIR}/version.h @ONLY)

if(WIN32)
  # The resource script: the dialogs and strings of dialogs.inc, the icon as one
  # .ico of the drawings' sizes, the manifest and the version block.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/sonelle.ico
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/make_ico.py ${CMAKE_BINARY_DIR}/sonelle.ico ${SONELLE_ICONS}
    DEPENDS ${SONELLE_ICONS} ${CMAKE_SOURCE_DIR}/tools/make_ico.py
    VERBATIM)
  # The manifest names the processor: Windows (and Wine) ignore a manifest made
  # for another one, and with it the UTF-8 code page and the common controls 6.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(SONELLE_MANIFEST_ARCH amd64)
  else()
    set(SONELLE_MANIFEST_ARCH x86)
  endif()
  configure_file(src/res/sonelle.manifest.in ${CMAKE_BINARY_DIR}/sonelle.manifest @ONLY)
  set_source_files_properties(src/res/sonelle.rc PROPERTIES OBJECT_DEPENDS
    "${CMAKE_BINARY_DIR}/sonelle.ico;${CMAKE_SOURCE_DIR}/src/res/dialogs.inc;${CMAKE_BINARY_DIR}/sonelle.manifest;${CMAKE_BINARY_DIR}/version.h")
  add_custom_target(sonelle_ico DEPENDS ${CMAKE_BINARY_DIR}/sonelle.ico)

  add_executable(sonelle WIN32 src/ui/main.cpp $<TARGET_OBJECTS:afx_main> src/res/sonelle.rc)
  add_dependencies(sonelle sonelle_ico)
  target_include_directories(sonelle PRIVATE src/res ${CMAKE_BINARY_DIR})
  target_link_libraries(sonelle PRIVATE ui convert text afx libvlc)
  # One file: the C++ and thread runtimes are linked in.
  target_link_options(sonelle PRIVATE -static -mwindows)
  target_compile_options(sonelle PRIVATE ${SONELLE_WARNINGS})
  # The Windows folder: sonelle.exe with the engine beside it (libvlc.dll,
  # libvlccore.dll and plugins\ of a 32-bit VLC 3.0 for Windows).
  set(SONELLE_VLC_DIR "" CACHE PATH "A 32-bit VLC 3.0 for Windows whose engine goes beside sonelle.exe")
  install(TARGETS sonelle RUNTIME DESTINATION .)
  if(SONELLE_VLC_DIR)
    install(FILES ${SONELLE_VLC_DIR}/libvlc.dll ${SONELLE_VLC_DIR}/libvlccore.dll DESTINATION .)
    install(DIRECTORY ${SONELLE_VLC_DIR}/plugins DESTINATION .)
  endif()
  return()
endif()

include(cmake/engine_plugins.cmake)
if(SONELLE_ENGINE_PLUGINS_BUILT)
  # Installed, the one absolute folder the prefix gives (beside the program in
  # the build tree): never one found relative to where the program stands.
  set_property(SOURCE src/convert/EnginePlugins_posix.cpp APPEND PROPERTY COMPILE_DEFINITIONS
               SONELLE_ENGINE_PLUGINS="${CMAKE_INSTALL_PREFIX}/${SONELLE_ENGINE_PLUGIN_DIR}")
endif()

string(REPLACE ";" "|" SONELLE_ICON_LIST "${SONELLE_ICONS}")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/icons_data.cpp
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${CMAKE_BINARY_DIR}/icons_data.cpp -DINPUTS=${SONELLE_ICON_LIST}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  DEPENDS ${SONELLE_ICONS} ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  VERBATIM)

# Resources are an object library: always linked whole, as a resource script is.
add_library(res OBJECT src/res/resources.cpp ${CMAKE_BINARY_DIR}/icons_data.cpp)
target_include_directories(res PUBLIC src/res ${CMAKE_BINARY_DIR})
target_link_libraries(res PUBLIC win32)

add_executable(sonelle src/ui/main.cpp $<TARGET_OBJECTS:afx_main> $<TARGET_OBJECTS:win32_main>)
target_link_libraries(sonelle PRIVATE ui convert text res afx libvlc)
target_compile_options(sonelle PRIVATE ${SONELLE_WARNINGS})

include(GNUInstallDirs)
install(TARGETS sonelle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The desktop's parts: the menu entry (named after the AppStream id), its
# description for software centres, the icon in the hicolor theme's sizes and
# as a drawing, and the manual page.
set(SONELLE_APP_ID org.sonelle.Sonelle)
configure_file(src/res/${SONELLE_APP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/${SONELLE_APP_ID}.metainfo.xml @ONLY)
install(FILES src/res/${SONELLE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/${SONELLE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES src/res/icons/sonelle-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME sonelle.png)
endforeach()
install(FILES src/res/icons/sonelle.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Manual pages are installed compressed, as Debian's policy asks.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/sonelle.1.gz
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/src/res/sonelle.1 > ${CMAKE_BINARY_DIR}/sonelle.1.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/src/res/sonelle.1)
add_custom_target(sonelle_manual ALL DEPENDS ${CMAKE_BINARY_DIR}/sonelle.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/sonelle.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Installed straight onto a system (not staged for a package, whose own
# triggers do it), the desktop learns the entry's media types at once.
install(CODE [[
  find_program(SONELLE_UPDATE_DESKTOP_DATABASE update-desktop-database)
  if(SONELLE_UPDATE_DESKTOP_DATABASE AND "$ENV{DESTDIR}" STREQUAL "")
    execute_process(COMMAND ${SONELLE_UPDATE_DESKTOP_DATABASE} -q "${CMAKE_INSTALL_PREFIX}/share/applications")
  endif()
]])

include(cmake/package.cmake)

# Renders a dialog template to PNG and reports clipped text.
add_executable(sonelle-screenshot tools/screenshot.cpp)
target_include_directories(sonelle-screenshot PRIVATE ${SONELLE_WIN32_PRIVATE} tools)
target_link_libraries(sonelle-screenshot PRIVATE res win32 Qt6::Widgets)
target_compile_options(sonelle-screenshot PRIVATE ${SONELLE_WARNINGS})

if(SONELLE_BENCH)
  add_executable(sonelle-bench bench/bench.cpp)
  target_link_libraries(sonelle-bench PRIVATE convert text afx PkgConfig::LIBVLC)
  target_compile_definitions(sonelle-bench PRIVATE SONELLE_BENCH_DIR="${CMAKE_SOURCE_DIR}/bench"
                             SONELLE_PROGRAM="$<TARGET_FILE:sonelle>")
  add_dependencies(sonelle-bench sonelle)
  target_compile_options(sonelle-bench PRIVATE ${SONELLE_WARNINGS})
endif()
