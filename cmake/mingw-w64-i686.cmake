# Cross-compiles qelt.exe for 32-bit Windows (x86, i686) with Debian's
# mingw-w64, and runs what it builds under wine (32-bit: wine32).
set(QELT_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
