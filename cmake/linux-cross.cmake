# Cross build for Linux on another CPU with Debian's cross compilers; tests run
# under qemu-user, which finds the target's libraries under /usr/<triple>.
#   MARKER_CHECK_CROSS_TRIPLE  the compilers' prefix, e.g. aarch64-linux-gnu
#   MARKER_CHECK_QEMU_CPU      qemu-user's name for the CPU, e.g. aarch64
# Both come from the preset; try_compile re-reads this file, so they are
# passed on to it as well.
if(NOT MARKER_CHECK_CROSS_TRIPLE OR NOT MARKER_CHECK_QEMU_CPU)
  message(FATAL_ERROR "linux-cross.cmake needs MARKER_CHECK_CROSS_TRIPLE and MARKER_CHECK_QEMU_CPU")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MARKER_CHECK_CROSS_TRIPLE MARKER_CHECK_QEMU_CPU)
list(REMOVE_DUPLICATES CMAKE_TRY_COMPILE_PLATFORM_VARIABLES)  # this file is read more than once

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR ${MARKER_CHECK_CROSS_TRIPLE})

include(${CMAKE_CURRENT_LIST_DIR}/require-program.cmake)
require_program(CROSS_CXX g++-${MARKER_CHECK_CROSS_TRIPLE} ${MARKER_CHECK_CROSS_TRIPLE}-g++)
set(CMAKE_C_COMPILER ${MARKER_CHECK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_CXX})
set(CMAKE_FIND_ROOT_PATH /usr/${MARKER_CHECK_CROSS_TRIPLE})
include(${CMAKE_CURRENT_LIST_DIR}/find-root.cmake)

# qemu-user finds a dynamic program's loader and libraries through
# QEMU_LD_PREFIX, which the tests also give the test driver, a program of
# this machine, to pass on to qemu-user (tests/linux.cmake).  A path that
# qemu-user does not find under the prefix it takes from this machine: the
# loader of /usr/<triple> would then read this machine's /etc/ld.so.cache
# and load the target's libc6 where one is installed (building a .deb for
# another architecture needs one), a libc of another version than the
# loader's, which aborts the program on ppc64el and s390x.  So the prefix
# is the build's own: the loaders, the libraries where the target's loader
# looks first (/lib/<multiarch>), and an empty cache, which it ignores.
set(qemu_prefix ${CMAKE_BINARY_DIR}/qemu-ld-prefix)
execute_process(COMMAND ${CROSS_CXX} -print-multiarch OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE ${qemu_prefix})
file(MAKE_DIRECTORY ${qemu_prefix}/lib ${qemu_prefix}/etc)
file(TOUCH ${qemu_prefix}/etc/ld.so.cache)
file(CREATE_LINK ${CMAKE_FIND_ROOT_PATH}/lib ${qemu_prefix}/lib/${multiarch} SYMBOLIC)
file(GLOB loaders ${CMAKE_FIND_ROOT_PATH}/lib/ld*.so*)
foreach(loader IN LISTS loaders)
  get_filename_component(name ${loader} NAME)
  file(CREATE_LINK ${loader} ${qemu_prefix}/lib/${name} SYMBOLIC)
endforeach()
if(IS_DIRECTORY ${CMAKE_FIND_ROOT_PATH}/lib64)
  file(CREATE_LINK ${CMAKE_FIND_ROOT_PATH}/lib64 ${qemu_prefix}/lib64 SYMBOLIC)
endif()
set(MARKER_CHECK_QEMU_ENVIRONMENT QEMU_LD_PREFIX=${qemu_prefix})
set(MARKER_CHECK_EMULATOR_PACKAGE qemu-user)
find_program(QEMU_USER qemu-${MARKER_CHECK_QEMU_CPU})
if(QEMU_USER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${MARKER_CHECK_QEMU_ENVIRONMENT} ${QEMU_USER})
  set(MARKER_CHECK_EMULATOR ${QEMU_USER})
endif()
