# Build for WebAssembly, WASI preview 1, with Debian's clang, lld and
# wasi-libc; tests run the module under Node (cmake/wasi-run.cjs), while the
# test driver itself is built for this machine (tests/CMakeLists.txt).
set(CMAKE_SYSTEM_NAME WASI)  # CMake 3.25 knows no such system: Platform/WASI.cmake
set(CMAKE_SYSTEM_PROCESSOR wasm32)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
list(REMOVE_DUPLICATES CMAKE_MODULE_PATH)  # this file is read more than once

set(triple wasm32-wasi)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
# There is no libc++ for wasm32 in Debian, and the program needs none.
set(CMAKE_EXE_LINKER_FLAGS_INIT -nostdlib++)

# Debian keeps wasi-libc in /usr/include/wasm32-wasi and /usr/lib/wasm32-wasi,
# which clang finds without a sysroot, but then it searches /usr/include too,
# where a glibc header would be taken by mistake.  A sysroot of two links
# holds wasi-libc alone, and gives the same bytes.
set(CMAKE_SYSROOT ${CMAKE_BINARY_DIR}/wasi-sysroot)
foreach(dir include lib)
  file(MAKE_DIRECTORY ${CMAKE_SYSROOT}/${dir})
  file(CREATE_LINK /usr/${dir}/${triple} ${CMAKE_SYSROOT}/${dir}/${triple} SYMBOLIC)
endforeach()
set(CMAKE_FIND_ROOT_PATH ${CMAKE_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# WASI cannot start processes: the driver, a program of this machine, starts
# the module through the runner as it starts qemu-user.
find_program(NODE node)
if(NODE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wasi-run.cjs)
  set(MARKER_CHECK_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
