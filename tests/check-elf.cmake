# usage: cmake -DREADELF=readelf -DEXE=marker_check -DSTATIC=ON|OFF [-DPROBE=hardening_probe]
#              [-DIMPORTS=ON] -P check-elf.cmake
# Fails unless EXE carries the hardening it is built for: a static EXE has no
# program interpreter and needs no library, a dynamic one is a PIE with full
# RELRO; both have a non-executable stack.  PROBE, built with the same
# options, shows the stack protector and _FORTIFY_SOURCE.  With IMPORTS, the
# only library functions EXE may call are its own (signal, puts, strcmp) and
# the C runtime's start-up: it cannot read a file, standard input or the
# environment.
function(require file text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${file}: ${what}")
  endif()
endfunction()

execute_process(COMMAND ${READELF} -hldW ${EXE} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
require(${EXE} "${dump}" "GNU_STACK[^\n]* RW  " "the stack is executable")
if(STATIC)
  foreach(unwanted "INTERP" "\\(NEEDED\\)")
    if(dump MATCHES "${unwanted}")
      message(FATAL_ERROR "${EXE} is not fully static: it has ${unwanted}")
    endif()
  endforeach()
else()
  require(${EXE} "${dump}" "Type: +DYN" "not position-independent")
  require(${EXE} "${dump}" "FLAGS_1\\)[^\n]* PIE" "not a PIE")
  require(${EXE} "${dump}" "GNU_RELRO" "no RELRO segment")
  require(${EXE} "${dump}" "\\(FLAGS\\)[^\n]* BIND_NOW" "no BIND_NOW: RELRO is partial")
endif()

if(PROBE)
  execute_process(COMMAND ${READELF} --dyn-syms -W ${PROBE} OUTPUT_VARIABLE syms COMMAND_ERROR_IS_FATAL ANY)
  require(${PROBE} "${syms}" "__stack_chk_fail" "built without the stack protector")
  require(${PROBE} "${syms}" "__strcpy_chk" "built without _FORTIFY_SOURCE")
endif()

if(IMPORTS)
  execute_process(COMMAND ${READELF} --dyn-syms -W ${EXE} OUTPUT_VARIABLE syms COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL " UND [A-Za-z_][A-Za-z0-9_]*" imports "${syms}")
  list(TRANSFORM imports REPLACE " UND " "")
  # abort: the ARM start files call it should __libc_start_main return.
  set(allowed signal puts strcmp
      __libc_start_main __cxa_finalize __gmon_start__ _ITM_deregisterTMCloneTable _ITM_registerTMCloneTable
      abort)
  list(REMOVE_ITEM imports ${allowed})
  if(imports)
    message(FATAL_ERROR "${EXE} calls more than it should: ${imports}")
  endif()
endif()
