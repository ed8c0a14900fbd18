# One INTERFACE target carries the language level, warnings and Qt defines for
# every target of the project. Warnings stop the build only with RAVELLE_WERROR,
# which the project's own scripts set; a packager's or user's build of any type
# goes through with a compiler that warns differently.
add_library(ravelle_flags INTERFACE)
target_compile_features(ravelle_flags INTERFACE cxx_std_20)
# GCC and Clang, on Linux and with mingw-w64.
set(ravelle_gnu_warnings -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wformat=2)
# Microsoft's compiler: its fourth warning level, standard conformance, sources
# read as UTF-8, and __cplusplus telling the truth (Qt checks it).
set(ravelle_msvc_warnings /W4 /permissive- /utf-8 /Zc:__cplusplus)
target_compile_options(ravelle_flags INTERFACE
  "$<$<CXX_COMPILER_ID:GNU,Clang>:${ravelle_gnu_warnings}>"
  "$<$<CXX_COMPILER_ID:MSVC>:${ravelle_msvc_warnings}>"
  $<$<BOOL:${RAVELLE_WERROR}>:$<IF:$<CXX_COMPILER_ID:MSVC>,/WX,-Werror>>
  # Qt needs position-independent code, and with it GCC keeps every function
  # replaceable by another shared object, so it inlines none of them, not even
  # small ones in the same file. Nothing in the project is meant to be replaced
  # that way.
  $<$<AND:$<CXX_COMPILER_ID:GNU,Clang>,$<NOT:$<PLATFORM_ID:Windows>>>:-fno-semantic-interposition>
  # Windows object files count their sections in 16 bits unless told otherwise,
  # and template-heavy sources (the tests) have more.
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<PLATFORM_ID:Windows>>:-Wa,-mbig-obj>
  $<$<CXX_COMPILER_ID:MSVC>:/bigobj>)
target_compile_definitions(ravelle_flags INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_FOREACH
  QT_STRICT_ITERATORS
  QT_USE_QSTRINGBUILDER)
if(RAVELLE_SANITIZE)
  target_compile_options(ravelle_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
    # GCC 12 reports false overlaps inside libstdc++'s string code once sanitizers
    # change inlining; the warning stays on in the normal build.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
  target_link_options(ravelle_flags INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(RAVELLE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "RAVELLE_FUZZ needs clang (libFuzzer); scripts/fuzz.sh sets it up")
  endif()
  # Coverage for libFuzzer in every library; only the fuzz targets link its main.
  target_compile_options(ravelle_flags INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(ravelle_flags INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
