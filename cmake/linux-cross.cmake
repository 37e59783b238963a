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

# qemu-user finds a dynamic program's libraries through QEMU_LD_PREFIX, which
# the tests also give the test driver, a program of this machine, to pass on
# to qemu-user (tests/linux.cmake).  qemu-user looks for each file in that
# root first and else on this machine, so the target's loader would read this
# machine's /etc/ld.so.cache and search its multiarch directories, and load
# the libc6:ARCH that a Debian cross build installs there: another build of
# the C library than the cross loader's, which then dies ("stack smashing
# detected").  The root is links to the cross libraries alone, in each
# directory the loader searches, with an empty cache.
set(qemu_root ${CMAKE_BINARY_DIR}/qemu-root)
get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT in_try_compile)
  execute_process(COMMAND ${CROSS_CXX} -print-multiarch OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REMOVE_RECURSE ${qemu_root})
  file(MAKE_DIRECTORY ${qemu_root}/etc ${qemu_root}/lib ${qemu_root}/usr/lib)
  file(TOUCH ${qemu_root}/etc/ld.so.cache)
  file(GLOB libraries ${CMAKE_FIND_ROOT_PATH}/lib/*)
  foreach(library IN LISTS libraries)
    get_filename_component(name ${library} NAME)
    file(CREATE_LINK ${library} ${qemu_root}/lib/${name} SYMBOLIC)
  endforeach()
  foreach(dir lib/${multiarch} usr/lib/${multiarch})
    file(CREATE_LINK ${CMAKE_FIND_ROOT_PATH}/lib ${qemu_root}/${dir} SYMBOLIC)
  endforeach()
  if(EXISTS ${CMAKE_FIND_ROOT_PATH}/lib64)
    file(CREATE_LINK ${CMAKE_FIND_ROOT_PATH}/lib64 ${qemu_root}/lib64 SYMBOLIC)
  endif()
endif()
set(MARKER_CHECK_QEMU_ENVIRONMENT QEMU_LD_PREFIX=${qemu_root})
set(MARKER_CHECK_EMULATOR_PACKAGE qemu-user)
find_program(QEMU_USER qemu-${MARKER_CHECK_QEMU_CPU})
if(QEMU_USER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${MARKER_CHECK_QEMU_ENVIRONMENT} ${QEMU_USER})
  set(MARKER_CHECK_EMULATOR ${QEMU_USER})
endif()
