# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (package
# g++-mingw-w64-x86-64). The executables are linked statically, so they run
# without any DLL beside them. When wine is installed, CTest runs the tests
# under it (cmake/wine-run).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LJ_MINGW_TRIPLET x86_64-w64-mingw32)
# The POSIX thread model gives the complete C++ standard library.
set(CMAKE_C_COMPILER ${LJ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LJ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LJ_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LJ_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(LJ_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(LJ_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run;${LJ_WINE}")
endif()
