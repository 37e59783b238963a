# Cross build for 64-bit Windows with Debian's MinGW-w64, whose runtime is
# msvcrt.dll; tests run under Wine. The posix thread model is the one whose
# libstdc++ has std::mutex, which GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

include(${CMAKE_CURRENT_LIST_DIR}/require-program.cmake)
require_program(MINGW_CXX g++-mingw-w64-x86-64-posix x86_64-w64-mingw32-g++-posix)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_CXX})
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/find-root.cmake)

# Only the tests need Wine.  Every build tree of a checkout may share one
# prefix (the presets do): a prefix is large (docs/measurements.md, "Wine").
set(MARKER_CHECK_EMULATOR_PACKAGE wine64)
find_program(WINE NAMES wine64 wine PATHS /usr/lib/wine)
set(MARKER_CHECK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The Wine prefix the tests run in")
if(WINE)
  cmake_path(SET wine_run NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../packaging/windows/wine-run.sh)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_run} --wine ${WINE} --prefix ${MARKER_CHECK_WINEPREFIX})
endif()
