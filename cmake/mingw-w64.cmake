# Cross build for Windows with MinGW-w64, shared by the toolchain files of
# each architecture, which set MK_MINGW_PREFIX (the target triplet) and
# CMAKE_SYSTEM_PROCESSOR first. Debian's g++-mingw-w64-*-posix compilers
# have the POSIX thread model, which std::thread needs. Everything is linked
# statically, so the programs need nothing but Windows itself.
set(CMAKE_SYSTEM_NAME Windows)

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
