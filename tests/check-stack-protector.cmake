# usage: cmake -DOBJDUMP=objdump -DPROBE=hardening_probe.exe -DRUN="wine-run.sh|WINE|PREFIX"
#              -DCLAIMED=ON|OFF -P check-stack-protector.cmake
# PROBE, built with the Windows program's hardening options, must load
# nothing beyond KERNEL32.dll and msvcrt.dll, return normally from a short
# argument, and stop on a long one that overruns its buffer, with the stack
# protector's message: marker_check itself has no buffer to guard.  Where
# the toolchain's runtime has no stack protector (CLAIMED is OFF), none is
# claimed, and the check says so and is skipped.
if(NOT CLAIMED)
  message("skipped: this MinGW-w64's runtime has no stack protector, and GCC's libssp would load "
          "ADVAPI32.dll, so the program is built without one (cmake/build-options.cmake)")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/lib/pe-dlls.cmake)
pe_system_dlls_only(${PROBE} dump)

string(REPLACE "|" ";" run "${RUN}")
execute_process(COMMAND ${run} ${PROBE} xyz RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status STREQUAL "120" OR NOT err STREQUAL "")  # 'x'
  message(FATAL_ERROR "${PROBE} xyz: status ${status}, want 120; standard error:\n${err}")
endif()
string(REPEAT A 64 long)
execute_process(COMMAND ${run} ${PROBE} ${long} RESULT_VARIABLE status ERROR_VARIABLE err)
if(status STREQUAL "0" OR status STREQUAL "65" OR NOT err MATCHES "\\*\\*\\* stack smashing detected \\*\\*\\*")
  message(FATAL_ERROR "a 64-byte argument overran the probe's 16-byte buffer unseen: status ${status}, "
          "standard error:\n${err}")
endif()
