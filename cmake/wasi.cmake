# Build for WebAssembly, WASI preview 1, with Debian's clang, lld and
# wasi-libc.  The tests run the module under each runtime that
# tests/wasi-runtimes describes, each where it is found, while the test
# driver itself is built for this machine (tests/wasi.cmake).
set(CMAKE_SYSTEM_NAME WASI)  # CMake 3.25 knows no such system: Platform/WASI.cmake
set(CMAKE_SYSTEM_PROCESSOR wasm32)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
list(REMOVE_DUPLICATES CMAKE_MODULE_PATH)  # this file is read more than once
include(${CMAKE_CURRENT_LIST_DIR}/require-program.cmake)

set(triple wasm32-wasi)
# The unversioned names are each release's default clang: 14 on Debian 12,
# 19 on Debian 13.  Each clang finds the wasm-ld and the runtime of its own
# version, which the unversioned lld and libclang-rt-dev-wasm32 bring.
require_program(WASI_CLANG clang clang)
require_program(WASI_CLANGXX clang clang++)
require_program(WASI_LD lld wasm-ld)
set(CMAKE_C_COMPILER ${WASI_CLANG})
set(CMAKE_CXX_COMPILER ${WASI_CLANGXX})
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
# Without its runtime, clang fails in CMake's compiler check, whose error
# names no package.
execute_process(COMMAND ${WASI_CLANG} --target=${triple} -print-libgcc-file-name
                OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT EXISTS "${runtime}")
  message(FATAL_ERROR "clang's WebAssembly runtime '${runtime}' not found: install the Debian package "
          "libclang-rt-dev-wasm32 (cmake/packages.cmake lists every package each configuration needs)")
endif()
# There is no libc++ for wasm32 in Debian, and the program needs none.
set(CMAKE_EXE_LINKER_FLAGS_INIT -nostdlib++)

# Debian keeps wasi-libc in /usr/include/wasm32-wasi and /usr/lib/wasm32-wasi,
# which clang finds without a sysroot, but then it searches /usr/include too,
# where a glibc header would be taken by mistake.  A sysroot of two links
# holds wasi-libc alone, and gives the same bytes.
if(NOT EXISTS /usr/include/${triple}/stdio.h OR NOT EXISTS /usr/lib/${triple}/libc.a)
  message(FATAL_ERROR "wasi-libc not found in /usr/include/${triple} and /usr/lib/${triple}: install the "
          "Debian package wasi-libc (cmake/packages.cmake lists every package each configuration needs)")
endif()
set(CMAKE_SYSROOT ${CMAKE_BINARY_DIR}/wasi-sysroot)
foreach(dir include lib)
  file(MAKE_DIRECTORY ${CMAKE_SYSROOT}/${dir})
  file(CREATE_LINK /usr/${dir}/${triple} ${CMAKE_SYSROOT}/${dir}/${triple} SYMBOLIC)
endforeach()
set(CMAKE_FIND_ROOT_PATH ${CMAKE_SYSROOT})
include(${CMAKE_CURRENT_LIST_DIR}/find-root.cmake)

# WASI cannot start processes: the driver, a program of this machine, starts
# the module through the default runtime's runner as it starts qemu-user.
include(${CMAKE_CURRENT_LIST_DIR}/wasi-runtimes.cmake)
marker_check_wasi_runtimes(wasi_runtimes)
list(GET wasi_runtimes 0 wasi_default)
marker_check_wasi_runtime(${wasi_default} wasi_default)
find_program(${wasi_default_variable} ${wasi_default_program})
set(MARKER_CHECK_EMULATOR_PACKAGE ${wasi_default_debian})
if(${wasi_default_variable})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../packaging/wasi/${wasi_default_runner})
  set(MARKER_CHECK_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
