# usage: cmake -DOBJDUMP=objdump -DWINDRES=windres -DEXE=marker_check.exe -P check-pe.cmake
# Fails unless EXE is a PE32+ x86-64 console program that needs nothing
# beyond what every Windows has, with ASLR (high entropy) and DEP, no time
# stamp in its header, and a manifest that makes its ANSI code page UTF-8.
# It may import, by name, only the functions its own code calls and those its
# runtime's start-up needs: it cannot read a file, standard input or the
# environment.
set(ENV{TZ} UTC)  # objdump prints the time stamp in local time
include(${CMAKE_CURRENT_LIST_DIR}/lib/pe-dlls.cmake)
pe_system_dlls_only(${EXE} dump)

# Each import as DLL:function, from the lines under each "DLL Name:".
set(functions)
string(REPLACE ";" "\\;" lines "${dump}")
string(REPLACE "\n" ";" lines "${lines}")
set(dll)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*DLL Name: (.+)$")
    set(dll ${CMAKE_MATCH_1})
  elseif(NOT dll OR line MATCHES "vma:")
  elseif(line STREQUAL "")
    set(dll)
  elseif(line MATCHES "^[ \t]+[0-9a-f]+[ \t]+(<none>[ \t]+)?[0-9a-f]+[ \t]+([A-Za-z_][A-Za-z0-9_]*)$")
    # vma, hint and name; binutils 2.44 puts an ordinal, <none>, before the hint
    list(APPEND functions ${dll}:${CMAKE_MATCH_2})
  else()
    message(FATAL_ERROR "an import of ${dll} not by name in ${EXE}: '${line}'")
  endif()
endforeach()
# The program's own calls: puts, and strcmp where GCC does not inline it.
# The rest is MinGW-w64's start-up (crtexe.c: arguments, atexit, TLS and
# pseudo-relocations, whose error path prints with fprintf) as linked by
# MinGW-w64 10 and 12; GetStartupInfoA and _acmdln are 10's alone.
set(allowed msvcrt.dll:puts msvcrt.dll:strcmp)
foreach(function DeleteCriticalSection EnterCriticalSection GetLastError GetStartupInfoA
                 InitializeCriticalSection LeaveCriticalSection SetUnhandledExceptionFilter Sleep
                 TlsGetValue VirtualProtect VirtualQuery __C_specific_handler)
  list(APPEND allowed KERNEL32.dll:${function})
endforeach()
foreach(function __getmainargs __initenv __iob_func __set_app_type __setusermatherr _acmdln _amsg_exit
                 _cexit _commode _fmode _initterm _onexit abort calloc exit fprintf free fwrite malloc
                 memcpy signal strlen strncmp vfprintf)
  list(APPEND allowed msvcrt.dll:${function})
endforeach()
if(NOT functions)
  message(FATAL_ERROR "no imported function found in the headers of ${EXE}")
endif()
set(extra ${functions})
list(REMOVE_ITEM extra ${allowed})
if(extra)
  message(FATAL_ERROR "${EXE} calls more than it should: ${extra}")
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
