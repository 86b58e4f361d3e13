# Two of the engine's packetizers, built from the engine's own source with a
# small change each (engine/patches), as plug-ins of the program's own
# (engine/linux-plugins):
# the stock ones lose the end of PCM, Opus and some FLAC sound. The program
# hands this folder to its own engine instance only; the engine then prefers
# these plug-ins by their score and leaves the stock ones unused.
#   SONELLE_ENGINE_PLUGINS=AUTO  build them when the source can be had (default)
#                          ON    fail without them (the package)
#                          OFF   leave them out
set(SONELLE_ENGINE_PLUGINS AUTO CACHE STRING "Build the engine's private plug-ins: AUTO, ON or OFF")
# Where they go, under the install prefix; the program looks for them there
# (by the absolute path), and beside itself in the build tree.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(SONELLE_ENGINE_PLUGIN_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/sonelle/plugins)
else()
  set(SONELLE_ENGINE_PLUGIN_DIR lib/sonelle/plugins)
endif()
set(SONELLE_ENGINE_PLUGINS_BUILT OFF)

function(sonelle_engine_plugins_missing why)
  if(SONELLE_ENGINE_PLUGINS STREQUAL "ON")
    message(FATAL_ERROR "The engine's private plug-ins cannot be built: ${why}")
  endif()
  message(WARNING "The engine's private plug-ins are left out (${why}). Sonelle still converts, "
                  "but loses the very end of PCM, Opus and some FLAC sound.")
endfunction()

if(NOT SONELLE_ENGINE_PLUGINS STREQUAL "OFF")
  pkg_check_modules(VLC_PLUGIN IMPORTED_TARGET vlc-plugin)
  if(NOT VLC_PLUGIN_FOUND)
    sonelle_engine_plugins_missing("the engine's plug-in headers, Debian's libvlccore-dev, are not installed")
  else()
    # The source is fetched once and cached outside the build (checked against
    # its pinned SHA-256 each time).
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch-engine-source
                    RESULT_VARIABLE fetched OUTPUT_VARIABLE SONELLE_ENGINE_TARBALL ERROR_VARIABLE fetch_error
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    find_program(SONELLE_PATCH patch)
    if(NOT fetched EQUAL 0)
      string(STRIP "${fetch_error}" fetch_error)
      sonelle_engine_plugins_missing("${fetch_error}")
    elseif(NOT SONELLE_PATCH)
      sonelle_engine_plugins_missing("the patch program is not installed")
    else()
      set(SONELLE_ENGINE_PLUGINS_BUILT ON)
    endif()
  endif()
endif()

if(SONELLE_ENGINE_PLUGINS_BUILT)
  enable_language(C)
  set(source ${CMAKE_BINARY_DIR}/engine-plugins-source)
  set(files modules/packetizer/copy.c modules/packetizer/flac.c modules/packetizer/flac.h
            modules/packetizer/packetizer_helper.h)
  # The engine's own changes, as the Windows engine carries them, then what
  # makes them plug-ins of the program's own.
  set(patches ${CMAKE_SOURCE_DIR}/engine/patches/copy-drained.patch
              ${CMAKE_SOURCE_DIR}/engine/patches/flac-short-last-frame.patch
              ${CMAKE_SOURCE_DIR}/engine/linux-plugins/own-plugins.patch)
  set(outputs)
  set(members)
  foreach(file ${files})
    list(APPEND outputs ${source}/${file})
    list(APPEND members vlc-*/${file})
  endforeach()
  set(apply)
  foreach(patch ${patches})
    list(APPEND apply COMMAND ${SONELLE_PATCH} --quiet -p1 -d ${source} -i ${patch})
  endforeach()
  # The files as released, then our changes; taken afresh when a change changes.
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${source}
    COMMAND tar -xJf ${SONELLE_ENGINE_TARBALL} -C ${source} --strip-components=1 --wildcards ${members}
    ${apply}
    DEPENDS ${patches} ${SONELLE_ENGINE_TARBALL}
    VERBATIM)

  # In the build tree the plug-ins lie beside the programs, and a copy beside the tests.
  set(SONELLE_ENGINE_PLUGINS_BUILD_DIR ${CMAKE_BINARY_DIR}/sonelle-plugins)
  foreach(module copy flac)
    set(target engine_plugin_${module})
    add_library(${target} MODULE ${source}/modules/packetizer/${module}.c)
    # Built as the engine builds its own plug-ins: its flags, not the program's
    # (nor its sanitizers: the stock plug-ins beside them have none either).
    set_target_properties(${target} PROPERTIES
      OUTPUT_NAME ${module}_whole_plugin
      LIBRARY_OUTPUT_DIRECTORY ${SONELLE_ENGINE_PLUGINS_BUILD_DIR}
      COMPILE_OPTIONS ""
      LINK_OPTIONS ""
      LINK_LIBRARIES ""
      C_STANDARD 11)
    target_compile_definitions(${target} PRIVATE MODULE_STRING="${module}_whole" MODULE_NAME=${module}_whole
                               HAVE_CONFIG_H)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/engine/linux-plugins)
    target_link_libraries(${target} PRIVATE PkgConfig::VLC_PLUGIN)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests/sonelle-plugins
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/tests/sonelle-plugins/
      VERBATIM)
    install(TARGETS ${target} LIBRARY DESTINATION ${SONELLE_ENGINE_PLUGIN_DIR})
  endforeach()
endif()
