# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# model, which std::thread and std::mutex need). scripts/windows.sh hands the
# folders of the Windows builds of Qt, zlib and GoogleTest in RAVELLE_WINDOWS_PREFIXES.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

# Try-compiles see the prefixes too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RAVELLE_WINDOWS_PREFIXES)

# Libraries, headers and packages come from the mingw sysroot and the Windows
# builds only, never from the Linux host; programs (moc, rcc) from the host.
set(CMAKE_FIND_ROOT_PATH ${RAVELLE_WINDOWS_PREFIXES} /usr/${mingw_triplet})
set(CMAKE_PREFIX_PATH ${RAVELLE_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and other built programs run through Wine.
find_program(RAVELLE_WINE NAMES wine64 wine)
if(RAVELLE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RAVELLE_WINE})
endif()
