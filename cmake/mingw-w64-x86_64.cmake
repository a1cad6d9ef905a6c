# Cross build for 64-bit Windows with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64-posix: the POSIX thread model, which std::thread
# needs). Everything is linked statically, so the programs need nothing but
# Windows itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MK_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Target triplet of the cross tools")

set(CMAKE_C_COMPILER ${MK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MK_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Test programs run under Wine (ctest puts this before every test command).
find_program(MK_WINE NAMES wine wine64)
if(MK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MK_WINE})
endif()
