# Options for our own targets, chosen by compiler and platform.  Link a target
# to these interface libraries rather than setting flags for the whole tree.

# Warnings are errors, for our code only: never for GoogleTest or the toolchain.
add_library(marker_check_warnings INTERFACE)
if(MSVC)
  target_compile_options(marker_check_warnings INTERFACE /W4 /WX /permissive-)
else()
  target_compile_options(marker_check_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Werror)
endif()

# What a distributor expects of a released command, and byte-identical output
# wherever it is built: no source paths, no time stamps.
add_library(marker_check_hardening INTERFACE)
if(NOT MSVC)
  target_compile_options(marker_check_hardening INTERFACE
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
    -fstack-protector-strong)
endif()
if(MINGW)
  target_link_options(marker_check_hardening INTERFACE
    -Wl,--dynamicbase,--high-entropy-va,--nxcompat,--no-insert-timestamp)
elseif(MARKER_CHECK_STATIC_MUSL)
  # musl has no fortified functions, and in a static program nothing would
  # apply RELRO; a static PIE costs more start-up than the rest of the program.
  target_link_options(marker_check_hardening INTERFACE -Wl,-z,noexecstack)
elseif(NOT MSVC)
  include(CheckPIESupported)
  check_pie_supported()
  set_target_properties(marker_check_hardening PROPERTIES INTERFACE_POSITION_INDEPENDENT_CODE ON)
  target_compile_definitions(marker_check_hardening INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)  # it needs optimisation
  target_link_options(marker_check_hardening INTERFACE
    -Wl,-z,relro,-z,now -Wl,-z,noexecstack)
endif()
