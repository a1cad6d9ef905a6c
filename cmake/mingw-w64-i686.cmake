# Cross build for 32-bit Windows (Debian's g++-mingw-w64-i686-posix).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MK_MINGW_PREFIX i686-w64-mingw32 CACHE STRING "Target triplet of the cross tools")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
