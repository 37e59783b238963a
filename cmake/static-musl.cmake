# Links marker_check fully statically against musl, for the least work at
# process start.  The compiler is still g++: musl's specs file swaps in musl's
# headers, start files and libc, and since the program uses nothing of the C++
# library, no part of libstdc++ is linked.  Each option was kept because it
# measurably shrinks the image or its start-up (see bench/README.md).
# Left out on purpose: PIE (a static PIE relocates itself at every start),
# RELRO and BIND_NOW (nothing applies them in a static program) and
# _FORTIFY_SOURCE (musl has no fortified functions).
# Debian's musl-dev for each architecture sits in /usr/lib/<triple>, the
# glibc triple with "musl" for "gnu" (aarch64-linux-musl); that is outside a
# cross build's root path.  musl's own installs are for the host only.
string(REPLACE "-linux-gnu" "-linux-musl" musl_triple "${CMAKE_LIBRARY_ARCHITECTURE}")
set(musl_dirs /usr/lib/${musl_triple})
if(NOT CMAKE_CROSSCOMPILING)
  list(APPEND musl_dirs /usr/lib/musl/lib /usr/local/musl/lib)
endif()
find_file(MUSL_GCC_SPECS musl-gcc.specs PATHS ${musl_dirs} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT MUSL_GCC_SPECS)
  set(package musl-dev)
  if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(package "musl-dev:${arch} (after dpkg --add-architecture ${arch})")
  endif()
  message(FATAL_ERROR "musl-gcc.specs not found in ${musl_dirs}: install the Debian package ${package}")
endif()

target_compile_options(marker_check PRIVATE -specs=${MUSL_GCC_SPECS} -fno-asynchronous-unwind-tables)
target_link_options(marker_check PRIVATE
  -specs=${MUSL_GCC_SPECS}
  -static
  -Wl,-z,noexecstack
  -Wl,-z,noseparate-code  # one loadable segment for code and rodata
  -Wl,-z,norelro          # nothing applies RELRO in a static program
  -Wl,--gc-sections
  -Wl,--build-id=none
  -s)
# The program is stripped, so what it took from musl at link time shows only
# in the link's map, written beside it (it changes no byte of the program):
# tests/check-elf.cmake holds that to an allow-list.
# Named relative to the link's directory, the build tree's top: a path in
# the command would split where the checkout's path holds a blank
# (bench/link-options reads the command back word by word).
set(MARKER_CHECK_LINK_MAP ${CMAKE_CURRENT_BINARY_DIR}/marker_check.map)
target_link_options(marker_check PRIVATE "LINKER:-Map=marker_check.map,--cref")
set_property(TARGET marker_check APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${MARKER_CHECK_LINK_MAP})
