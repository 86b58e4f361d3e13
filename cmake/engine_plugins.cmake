# Five of the engine's plug-ins, built from the engine's own source with a
# small change each (engine/patches), as plug-ins of the program's own
# (engine/linux-plugins): the stock ones lose the end of the sound (the copy
# and FLAC packetizers: PCM, Opus and some FLAC; the transcoder and the soxr
# resampler: what the resampler holds at the end; the ASF demuxer: a WMA
# track's last packet). The program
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
                  "but loses the very end of some sound (PCM, Opus, some FLAC, WMA, and any resampled).")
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
  set(transcode modules/stream_out/transcode)
  set(asf modules/demux/asf)
  set(files modules/packetizer/copy.c modules/packetizer/flac.c modules/packetizer/flac.h
            modules/packetizer/packetizer_helper.h
            ${transcode}/transcode.c ${transcode}/transcode.h ${transcode}/audio.c ${transcode}/video.c
            ${transcode}/spu.c
            ${asf}/asf.c ${asf}/libasf.c ${asf}/libasf.h ${asf}/asfpacket.c ${asf}/asfpacket.h
            ${asf}/libasf_guid.h
            modules/audio_filter/resampler/soxr.c
            # Used by the ASF demuxer, not among the headers Debian installs.
            include/vlc_codecs.h)
  # The engine's own changes, as the Windows engine carries them, then what
  # makes them plug-ins of the program's own.
  set(patches ${CMAKE_SOURCE_DIR}/engine/patches/copy-drained.patch
              ${CMAKE_SOURCE_DIR}/engine/patches/flac-short-last-frame.patch
              ${CMAKE_SOURCE_DIR}/engine/patches/transcode-drain-filters.patch
              ${CMAKE_SOURCE_DIR}/engine/patches/asf-last-frame.patch
              ${CMAKE_SOURCE_DIR}/engine/patches/soxr-drain-whole.patch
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
  function(sonelle_engine_plugin module)
    set(target engine_plugin_${module})
    list(TRANSFORM ARGN PREPEND ${source}/)
    add_library(${target} MODULE ${ARGN})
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
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/engine/linux-plugins ${source}/include)
    target_link_libraries(${target} PRIVATE PkgConfig::VLC_PLUGIN m)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests/sonelle-plugins
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/tests/sonelle-plugins/
      VERBATIM)
    install(TARGETS ${target} LIBRARY DESTINATION ${SONELLE_ENGINE_PLUGIN_DIR})
  endfunction()
  sonelle_engine_plugin(copy modules/packetizer/copy.c)
  sonelle_engine_plugin(flac modules/packetizer/flac.c)
  sonelle_engine_plugin(transcode ${transcode}/transcode.c ${transcode}/audio.c ${transcode}/video.c
                        ${transcode}/spu.c)
  sonelle_engine_plugin(asf ${asf}/asf.c ${asf}/libasf.c ${asf}/asfpacket.c)
  # The resampler the program names, where libsoxr's headers are there to build it.
  pkg_check_modules(SOXR IMPORTED_TARGET soxr)
  if(SOXR_FOUND)
    sonelle_engine_plugin(soxr modules/audio_filter/resampler/soxr.c)
    target_link_libraries(engine_plugin_soxr PRIVATE PkgConfig::SOXR)
  else()
    message(WARNING "The engine's soxr resampler is left out of the private plug-ins (libsoxr-dev is not "
                    "installed): a source not at 44.1 kHz whose last packet is short loses up to 16 ms at its end.")
  endif()
endif()
