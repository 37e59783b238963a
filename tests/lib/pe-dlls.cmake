# pe_system_dlls_only(<file> <variable>) fails unless the PE image FILE
# loads exactly KERNEL32.dll and msvcrt.dll, which every Windows has, and
# sets VARIABLE to its headers as `objdump -p` (OBJDUMP) prints them.
function(pe_system_dlls_only file variable)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${dump}")
  list(TRANSFORM dlls REPLACE "DLL Name: " "")
  if(NOT dlls STREQUAL "KERNEL32.dll;msvcrt.dll")
    message(FATAL_ERROR "${file} imports '${dlls}', want exactly KERNEL32.dll and msvcrt.dll")
  endif()
  set(${variable} "${dump}" PARENT_SCOPE)
endfunction()
