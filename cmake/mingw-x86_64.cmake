# Windows on 64-bit x86: the same program, for running the Windows tests under
# a Wine that can run only 64-bit code (a machine without 32-bit support).
set(SONELLE_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
