# usage: cmake -DOBJDUMP=objdump -DWINDRES=windres -DEXE=marker_check.exe -P check-pe.cmake
# Fails unless EXE is a PE32+ x86-64 console program that needs nothing
# beyond what every Windows has, with ASLR (high entropy) and DEP, no time
# stamp in its header, and a manifest that makes its ANSI code page UTF-8.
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

# windres writes the resources back as a script: the manifest is resource 1
# of type 24 (RT_MANIFEST), its text in quoted pieces, escaped as in C.
execute_process(COMMAND ${WINDRES} -i ${EXE} -O rc OUTPUT_VARIABLE resources ERROR_VARIABLE error)
if(NOT resources MATCHES "\n1 24 [^\n]*\nBEGIN\n(.*)\nEND\n")
  message(FATAL_ERROR "no manifest (resource 1 of type 24) in ${EXE} ${error}")
endif()
string(REGEX REPLACE "\"\n *\"" "" manifest "${CMAKE_MATCH_1}")
string(REPLACE "\\n" "\n" manifest "${manifest}")
string(REPLACE "\"\"" "\"" manifest "${manifest}")
string(CONCAT want "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">[ \t\n]*<windowsSettings>[ \t\n]*"
       "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>")
if(NOT manifest MATCHES "${want}")
  message(FATAL_ERROR "the manifest of ${EXE} does not make the ANSI code page UTF-8:\n${manifest}")
endif()
