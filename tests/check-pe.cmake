# usage: cmake -DOBJDUMP=objdump -DEXE=marker_check.exe -P check-pe.cmake
# Fails unless EXE is a PE32+ x86-64 console program that needs nothing
# beyond what every Windows has, with ASLR (high entropy) and DEP, and no
# time stamp in its header.
set(ENV{TZ} UTC)  # objdump prints the time stamp in local time
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
list(TRANSFORM imports REPLACE "DLL Name: " "")
if(NOT imports STREQUAL "KERNEL32.dll;msvcrt.dll")
  message(FATAL_ERROR "imports are '${imports}', want exactly KERNEL32.dll and msvcrt.dll")
endif()

foreach(want "file format pei-x86-64" "Magic[ \t]+020b[ \t]+\\(PE32\\+\\)" "Subsystem[ \t]+00000003[ \t]+\\(Windows CUI\\)"
             "\n[ \t]+HIGH_ENTROPY_VA\n" "\n[ \t]+DYNAMIC_BASE\n" "\n[ \t]+NX_COMPAT\n"
             "Time/Date[ \t]+(Thu Jan  1 00:00:00 1970|0)\n")
  if(NOT dump MATCHES "${want}")
    message(FATAL_ERROR "'${want}' not found in the headers of ${EXE}")
  endif()
endforeach()
