# usage: cmake -DRUNNER=wine-run.sh -DWINE=wine64 -DPREFIX=DIR -DEXE=marker_check.exe -DOBJDUMP=objdump
#              -DMARKER=WORD -DWORK_DIR=DIR -P check-wine-calls.cmake
# Runs EXE through the Wine runner for each verdict, with Wine's relay trace
# of the program's process, and fails unless each call that EXE's own image
# makes (a return address inside it) is one that MinGW-w64's start-up or the
# program makes, as the list below gives them: a Sleep, a file opened, a
# variable read, anything else, is named.  Wine names a function that
# KERNEL32 forwards by the DLL that has it, and leaves out of the trace
# those its RelayExclude names (critical sections, TLS and fiber values,
# SetLastError), which no call here can show.
#
# The one Sleep in the start-up, in its lock around the C initializers,
# runs while another thread of the process holds that lock: none can here,
# as the main thread alone runs the start-up and takes the lock first.  So
# the calls do not depend on timing, and every run makes the same ones.
cmake_policy(VERSION 3.25)

# function | why the start-up or the program calls it
set(allowed
  "msvcrt.__set_app_type|the start-up: a console program"
  "msvcrt.__getmainargs|the start-up: argc and argv from the command line"
  "msvcrt._initterm|the start-up: the C and C++ initializers"
  "msvcrt.malloc|the start-up: its own copy of argv"
  "msvcrt.strlen|the start-up: its own copy of argv"
  "msvcrt.memcpy|the start-up: its own copy of argv"
  "msvcrt._onexit|the start-up: atexit"
  "msvcrt.exit|the start-up: main's status"
  "KERNEL32.SetUnhandledExceptionFilter|the start-up: its handler of exceptions"
  "ntdll.RtlInitializeCriticalSection|the start-up's TLS callback: InitializeCriticalSection"
  "msvcrt.puts|the program: the line"
  "msvcrt.strcmp|the program: the argument against the marker, where GCC does not inline it")
# Calls every run makes: without them the trace saw nothing.
set(required msvcrt.puts msvcrt.exit)

set(names)
foreach(entry IN LISTS allowed)
  string(REGEX REPLACE "\\|.*" "" name "${entry}")
  list(APPEND names ${name})
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
if(NOT headers MATCHES "\nSizeOfImage[ \t]+([0-9a-fA-F]+)\n")
  message(FATAL_ERROR "no SizeOfImage in the headers of ${EXE}")
endif()
math(EXPR size "0x${CMAKE_MATCH_1}")

# The runner starts Wine as users get it: only the program's start is
# traced, not the prefix's set-up, so the loader is a stand-in that asks
# for the trace and runs the real one.
file(REMOVE_RECURSE ${WORK_DIR})
set(bin ${WORK_DIR}/bin)
cmake_path(GET WINE PARENT_PATH wine_dir)
file(WRITE ${bin}/wine64 "#!/bin/sh\n"
     "[ \"$1\" = wineboot ] || export WINEDEBUG=+pid,+relay,+loaddll\n"
     "exec '${WINE}' \"$@\"\n")
file(WRITE ${bin}/wineserver "#!/bin/sh\nexec '${wine_dir}/wineserver' \"$@\"\n")
file(CHMOD ${bin}/wine64 ${bin}/wineserver PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
get_filename_component(exe_name ${EXE} NAME)
set(other "${MARKER}x")
string(HEX "${MARKER}" want_out)
string(APPEND want_out 0d0a)

set(failed "")
foreach(verdict "|0" "${MARKER}|7" "${other}|2")
  string(REPLACE "|" ";" verdict "${verdict}")
  list(GET verdict 0 argument)
  list(GET verdict 1 status)
  set(shown "${exe_name} ${argument}")
  if(argument STREQUAL "")
    set(shown "${exe_name}, no argument")
  endif()
  # A file, not a variable, which would lose the CR.
  execute_process(COMMAND ${RUNNER} --wine ${bin}/wine64 --prefix ${PREFIX} ${EXE} ${argument}
                  OUTPUT_FILE ${WORK_DIR}/out ERROR_FILE ${WORK_DIR}/trace RESULT_VARIABLE got)
  file(READ ${WORK_DIR}/out out HEX)
  if(NOT got STREQUAL status OR NOT out STREQUAL "${want_out}")
    string(APPEND failed "${shown}: status ${got}, want ${status}; output ${out}, want ${want_out} in hex "
           "(trace: ${WORK_DIR}/trace)\n")
    continue()
  endif()
  file(READ ${WORK_DIR}/trace trace)
  string(REPLACE ";" "," trace "${trace}")
  # Standard error holds Wine's trace alone, every line named by its process.
  string(REGEX REPLACE "[0-9a-f]+:[0-9a-f]+:[^\n]*\n" "" rest "${trace}")
  if(NOT rest STREQUAL "")
    string(APPEND failed "${shown}: beside Wine's trace, standard error holds '${rest}'\n")
  endif()
  if(NOT trace MATCHES "(^|\n)([0-9a-f]+):[0-9a-f]+:trace:loaddll:[^\n]*\\\\${exe_name}\" at ([0-9A-Fa-f]+): native\n")
    string(APPEND failed "${shown}: the trace does not say where Wine loaded ${exe_name} (${WORK_DIR}/trace)\n")
    continue()
  endif()
  set(pid ${CMAKE_MATCH_2})
  math(EXPR base "0x${CMAKE_MATCH_3}")
  math(EXPR end "${base} + ${size}")
  string(REGEX MATCHALL "(^|\n)${pid}:[0-9a-f]+:Call [^\n]*" lines "${trace}")
  set(seen)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES ":Call ([^ (]+)\\((.*)\\) ret=([0-9a-fA-F]+)$")
      continue()  # a DLL's entry point
    endif()
    set(name ${CMAKE_MATCH_1})
    set(arguments "${CMAKE_MATCH_2}")
    math(EXPR ret "0x${CMAKE_MATCH_3}")
    if(ret LESS base OR NOT ret LESS end)
      continue()  # Wine's or msvcrt's own
    endif()
    list(APPEND seen ${name})
    if(NOT name IN_LIST names)
      string(APPEND failed "${shown}: ${exe_name} calls ${name}(${arguments}), which neither the start-up "
             "nor the program may call\n")
    endif()
  endforeach()
  foreach(name IN LISTS required)
    if(NOT name IN_LIST seen)
      string(APPEND failed "${shown}: no call of ${name} from ${exe_name} in the trace (${WORK_DIR}/trace)\n")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES seen)
  list(JOIN seen ", " seen)
  message(STATUS "${shown}: ${seen}")
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
