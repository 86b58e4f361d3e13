# The application: text buffers, conversion, window shell, resources, program.

# The engine's headers, for the code that calls it; the engine itself is linked
# only into the program and the tests that want the real one.
add_library(libvlc_headers INTERFACE)
target_include_directories(libvlc_headers INTERFACE ${LIBVLC_INCLUDE_DIRS})

add_library(text STATIC src/text/GuardedText.cpp)
target_include_directories(text PUBLIC src/text)
target_link_libraries(text PUBLIC afx)
target_compile_options(text PRIVATE ${SONELLE_WARNINGS})

# The conversion code calls the engine, but links it only in the program and
# its tests: a test may put a stand-in engine of its own in its place.
add_library(convert STATIC
  src/convert/StartConversion.cpp
  src/convert/EngineSetup.cpp
  src/convert/OutputFile.cpp
  src/convert/WavFile.cpp
  src/convert/ConversionWorker.cpp
  src/convert/Clock.cpp)
target_include_directories(convert PUBLIC src/convert src/ui src/res)
target_link_libraries(convert PUBLIC text afx libvlc_headers)
target_compile_options(convert PRIVATE ${SONELLE_WARNINGS})

add_library(ui STATIC src/ui/SonelleApp.cpp src/ui/SonelleDlg.cpp)
target_include_directories(ui PUBLIC src/ui src/res)
target_link_libraries(ui PUBLIC convert afx)
target_compile_options(ui PRIVATE ${SONELLE_WARNINGS})

set(SONELLE_ICONS
  ${CMAKE_SOURCE_DIR}/src/res/icons/sonelle-16.png
  ${CMAKE_SOURCE_DIR}/src/res/icons/sonelle-24.png
  ${CMAKE_SOURCE_DIR}/src/res/icons/sonelle-32.png
  ${CMAKE_SOURCE_DIR}/src/res/icons/sonelle-48.png
  ${CMAKE_SOURCE_DIR}/src/res/icons/sonelle-256.png)
string(REPLACE ";" "|" SONELLE_ICON_LIST "${SONELLE_ICONS}")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/icons_data.cpp
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${CMAKE_BINARY_DIR}/icons_data.cpp -DINPUTS=${SONELLE_ICON_LIST}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  DEPENDS ${SONELLE_ICONS} ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
  VERBATIM)
configure_file(src/res/version.h.in ${CMAKE_BINARY_DIR}/version.h @ONLY)

# Resources are an object library: always linked whole, as a resource script is.
add_library(res OBJECT src/res/resources.cpp ${CMAKE_BINARY_DIR}/icons_data.cpp)
target_include_directories(res PUBLIC src/res ${CMAKE_BINARY_DIR})
target_link_libraries(res PUBLIC win32)

add_executable(sonelle src/ui/main.cpp $<TARGET_OBJECTS:afx_main> $<TARGET_OBJECTS:win32_main>)
target_link_libraries(sonelle PRIVATE ui convert text res afx PkgConfig::LIBVLC)
target_compile_options(sonelle PRIVATE ${SONELLE_WARNINGS})

include(GNUInstallDirs)
install(TARGETS sonelle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES src/res/sonelle.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 24 32 48 256)
  install(FILES src/res/icons/sonelle-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME sonelle.png)
endforeach()

# Renders a dialog template to PNG and reports clipped text.
add_executable(sonelle-screenshot tools/screenshot.cpp)
target_include_directories(sonelle-screenshot PRIVATE ${SONELLE_WIN32_PRIVATE})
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
