# usage: cmake -DREADELF=readelf -DEXE=marker_check -DSTATIC=ON|OFF [-DPROBE=hardening_probe]
#              [-DIMPORTS=ON] [-DMAP=marker_check.map] [-DFLAGS=... -DCXX=c++ [-DOBJECTS=a.o;...]]
#              -P check-elf.cmake
# Fails unless EXE carries the hardening it is built for: a static EXE has no
# program interpreter and needs no library, a dynamic one is a PIE with full
# RELRO; both have a non-executable stack.  FLAGS, the compiler options it
# was built with (a distributor's, such as Debian's), may promise more, in
# GNU property notes: x86's IBT and SHSTK for -fcf-protection, AArch64's
# BTI and PAC for -mbranch-protection.  Each of OBJECTS, the program's own,
# must carry every one; the linker gives EXE only those that every object
# it links carries, so EXE must carry each that the C library's start
# files carry too, as the compiler CXX finds them (Debian 13's glibc gives
# x86-64 none).  PROBE, built with the same options, shows the stack
# protector and _FORTIFY_SOURCE.  With IMPORTS, the
# only library functions EXE may call are its own (signal, puts, strcmp) and
# the C runtime's start-up: it cannot read a file, standard input or the
# environment.  MAP does the same for a static EXE, which imports nothing:
# it is the link's map with its cross-reference table (ld -Map --cref), and
# the symbols that the program's objects and the start files take from an
# archive (libc.a and any other) are held to the same kind of list.
cmake_policy(VERSION 3.25)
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

# The last of each option is the one that counts; each feature it promises
# as readelf -n names it.
function(last_option var regex)
  string(REGEX MATCHALL "(^| )${regex}" all "${FLAGS}")
  if(all)
    list(GET all -1 all)
    string(STRIP "${all}" all)
  endif()
  set(${var} "${all}" PARENT_SCOPE)
endfunction()
set(promised)
last_option(cf "-fcf-protection(=[a-z]+)?")
if(cf MATCHES "-fcf-protection(=full)?$")
  list(APPEND promised "x86 IBT" "x86 SHSTK")
elseif(cf MATCHES "=branch$")
  list(APPEND promised "x86 IBT")
elseif(cf MATCHES "=return$")
  list(APPEND promised "x86 SHSTK")
endif()
last_option(branch "-mbranch-protection=[-a-z+]+")
if(branch MATCHES "=standard$|=bti\\+pac-ret|=pac-ret\\+bti")
  list(APPEND promised "AArch64 BTI" "AArch64 PAC")
elseif(branch MATCHES "=bti$")
  list(APPEND promised "AArch64 BTI")
elseif(branch MATCHES "=pac-ret")
  list(APPEND promised "AArch64 PAC")
endif()
# properties(<var> <file>): the x86 or AArch64 features of its notes, each
# as "x86 IBT", say.
function(properties var file)
  execute_process(COMMAND ${READELF} -nW ${file} OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "(x86|AArch64) feature: [^\n]*[^ \n]" lines "${notes}")
  set(found)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^[^ ]+" cpu "${line}")
    string(REGEX REPLACE "^[^:]*: " "" features "${line}")
    string(REPLACE ", " ";" features "${features}")
    list(TRANSFORM features PREPEND "${cpu} ")
    list(APPEND found ${features})
  endforeach()
  set(${var} "${found}" PARENT_SCOPE)
endfunction()
if(promised)
  foreach(object IN LISTS OBJECTS)
    properties(have ${object})
    foreach(property IN LISTS promised)
      if(NOT property IN_LIST have)
        message(FATAL_ERROR "${object}: compiled with ${cf}${branch}, but its GNU properties are '${have}', "
                "without ${property}: an option of the build's overrides the flags")
      endif()
    endforeach()
  endforeach()
  properties(have ${EXE})
  foreach(start Scrt1.o crti.o crtn.o crtbeginS.o crtendS.o)
    execute_process(COMMAND ${CXX} -print-file-name=${start} OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    if(NOT IS_ABSOLUTE "${file}")
      continue()
    endif()
    properties(carried ${file})
    foreach(property IN LISTS promised)
      if(NOT property IN_LIST carried)
        message(STATUS "${file} carries no ${property}, and no program linked with it can carry it: this one does "
                "not either")
        list(REMOVE_ITEM promised "${property}")
      endif()
    endforeach()
  endforeach()
  foreach(property IN LISTS promised)
    if(NOT property IN_LIST have)
      message(FATAL_ERROR "${EXE}: built with ${cf}${branch}, but its GNU properties are '${have}', without "
              "${property} (readelf -n), which its objects and the C library's start files carry")
    endif()
  endforeach()
endif()

if(PROBE)
  execute_process(COMMAND ${READELF} --dyn-syms -W ${PROBE} OUTPUT_VARIABLE syms COMMAND_ERROR_IS_FATAL ANY)
  require(${PROBE} "${syms}" "__stack_chk_fail" "built without the stack protector")
  require(${PROBE} "${syms}" "__strcpy_chk" "built without _FORTIFY_SOURCE")
endif()

set(own signal puts strcmp)
if(IMPORTS)
  execute_process(COMMAND ${READELF} --dyn-syms -W ${EXE} OUTPUT_VARIABLE syms COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL " UND [A-Za-z_][A-Za-z0-9_]*" imports "${syms}")
  list(TRANSFORM imports REPLACE " UND " "")
  # abort: the ARM start files call it should __libc_start_main return.
  list(REMOVE_ITEM imports ${own}
       __libc_start_main __cxa_finalize __gmon_start__ _ITM_deregisterTMCloneTable _ITM_registerTMCloneTable
       abort)
  if(imports)
    message(FATAL_ERROR "${EXE} calls more than it should: ${imports}")
  endif()
endif()

if(MAP)
  if(NOT EXISTS "${MAP}")
    message(FATAL_ERROR "${MAP}: no link map beside ${EXE}")
  endif()
  file(READ "${MAP}" map)
  string(FIND "${map}" "\nCross Reference Table\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "${MAP} has no cross-reference table (ld --cref)")
  endif()
  string(SUBSTRING "${map}" ${at} -1 map)
  # Each symbol's entry is its name and the file that defines it, then one
  # line for each file that refers to it.  A member of an archive appears as
  # ARCHIVE.a(MEMBER).
  string(REPLACE ";" "\\;" map "${map}")
  string(REPLACE "\n" ";" lines "${map}")
  set(taken)
  set(from_archive -1)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+) +(.+)$")
      set(symbol ${CMAKE_MATCH_1})
      string(FIND "${CMAKE_MATCH_2}" ".a(" from_archive)
    elseif(line MATCHES "^ +(.+)$" AND from_archive GREATER -1)
      string(FIND "${CMAKE_MATCH_1}" ".a(" within)
      if(within LESS 0)
        list(APPEND taken ${symbol})
      endif()
    endif()
  endforeach()
  if(NOT taken)
    message(FATAL_ERROR "${MAP}: found nothing taken from a library, not even puts: is this ld's --cref map?")
  endif()
  list(REMOVE_DUPLICATES taken)
  # musl's start-up: crt1 calls __libc_start_main, and its code and musl's
  # test _DYNAMIC, which the linker leaves undefined in a static program.
  list(REMOVE_ITEM taken ${own} __libc_start_main _DYNAMIC)
  if(taken)
    message(FATAL_ERROR "${EXE} calls more than it should (${MAP}): ${taken}")
  endif()
endif()
