# Options for our own targets, chosen by compiler and platform.  Link a target
# to these interface libraries rather than setting flags for the whole tree.

# Warnings for our code only: never for GoogleTest or the toolchain.  The
# presets make them errors; a distributor's build, with its own flags and
# compilers, should not fail on a new warning.
option(MARKER_CHECK_WERROR "Make warnings errors" OFF)
add_library(marker_check_warnings INTERFACE)
target_compile_options(marker_check_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
if(MARKER_CHECK_WERROR)
  target_compile_options(marker_check_warnings INTERFACE -Werror)
endif()

# What a distributor expects of a released command.  Where a distributor's
# CXXFLAGS choose a stack protector or a _FORTIFY_SOURCE level, theirs
# stands: ours would come after them on the command line, and win.
add_library(marker_check_hardening INTERFACE)
set(stack_protector_given OFF)
if(CMAKE_CXX_FLAGS MATCHES "(^| )-f(no-)?stack-protector")
  set(stack_protector_given ON)
endif()
if(NOT MINGW AND NOT CMAKE_SYSTEM_NAME STREQUAL "WASI" AND NOT stack_protector_given)
  target_compile_options(marker_check_hardening INTERFACE -fstack-protector-strong)
endif()
if(MINGW)
  # The stack protector needs a guard and a failure handler in the runtime.
  # MinGW-w64 12's has both (seeded by msvcrt's rand_s, ending the process
  # through KERNEL32); MinGW-w64 10's (Debian 12) has neither, and GCC's
  # libssp, which the driver links for -fstack-protector, seeds its guard
  # through ADVAPI32.dll, a DLL the program is not to load.  So it is on
  # where the runtime has it and off where not; tests/check-stack-protector.cmake
  # shows which.
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_DEFINITIONS -fstack-protector-strong)  # compiled with it, linked without
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  # Its failure is an answer, not an error: said in words of its own.
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([=[
#include <string.h>
int main(int argc, char *argv[]) { char b[32]; strcpy(b, argv[0]); return b[argc]; }
]=] MARKER_CHECK_RUNTIME_STACK_PROTECTOR)
  unset(CMAKE_REQUIRED_DEFINITIONS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  unset(CMAKE_REQUIRED_QUIET)
  if(MARKER_CHECK_RUNTIME_STACK_PROTECTOR)
    message(STATUS "MinGW-w64's runtime has a stack protector: the program is built with -fstack-protector-strong")
  else()
    message(STATUS "MinGW-w64's runtime has no stack protector (as Debian 12's): the program is built without "
            "one, and pe_stack_protector skips")
  endif()
  if(MARKER_CHECK_RUNTIME_STACK_PROTECTOR AND NOT stack_protector_given)
    target_compile_options(marker_check_hardening INTERFACE -fstack-protector-strong)
  endif()
  target_link_options(marker_check_hardening INTERFACE -Wl,--dynamicbase,--high-entropy-va,--nxcompat)
elseif(CMAKE_SYSTEM_NAME STREQUAL "WASI")
  # None of it applies: wasi-libc has no stack protector (no
  # __stack_chk_guard), and a module has no address space to randomise and
  # no relocations to make read-only.
elseif(NOT MARKER_CHECK_STATIC_MUSL)  # static-musl.cmake links that on its own
  include(CheckPIESupported)
  check_pie_supported()
  set_target_properties(marker_check_hardening PROPERTIES INTERFACE_POSITION_INDEPENDENT_CODE ON)
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    target_compile_definitions(marker_check_hardening INTERFACE
      $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)  # it needs optimisation
  endif()
  target_link_options(marker_check_hardening INTERFACE -Wl,-z,relro,-z,now -Wl,-z,noexecstack)
endif()

# Nothing the program does not use.  It throws and catches nothing, so no
# build needs exception support (with it, the ARM program would load
# libgcc_s.so.1 at every start for its unwinder), and it calls nothing of the
# C++ library, which clang++ links unless told to keep only what is used.
add_library(marker_check_lean INTERFACE)
target_compile_options(marker_check_lean INTERFACE -fno-exceptions -fno-rtti)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  target_link_options(marker_check_lean INTERFACE -Wl,--as-needed)
endif()
# Stripped by the linker, not by cpack: the download then ships the very file
# the tests ran and the image checks read (cpack's strip would rewrite a PE
# header's time stamp).  The sanitizers' reports want the symbols, and
# static-musl.cmake strips with the rest of its options.
if(NOT MARKER_CHECK_SANITIZE AND NOT MARKER_CHECK_STATIC_MUSL)
  target_link_options(marker_check_lean INTERFACE -Wl,--strip-all)
endif()

# Byte-identical images wherever and whenever they are built: a PE header
# holds a time stamp unless told not to.  (Release images carry no source
# path, having no debug information.)
add_library(marker_check_reproducible INTERFACE)
if(MINGW)
  target_link_options(marker_check_reproducible INTERFACE -Wl,--no-insert-timestamp)
endif()

# For the asan configuration: every run of the table under ASan and UBSan.
option(MARKER_CHECK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
add_library(marker_check_sanitizers INTERFACE)
if(MARKER_CHECK_SANITIZE)
  target_compile_options(marker_check_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(marker_check_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
