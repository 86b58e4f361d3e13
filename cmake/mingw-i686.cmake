# Windows on 32-bit x86: the program as it ships.
set(SONELLE_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
