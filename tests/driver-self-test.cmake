# The driver against programs that are wrong: a green table means something
# only if each of these fails the case it breaks, saying what it saw.  Each
# stand-in is tests/faulty_program.cpp built with one fault, and a test passes
# only if the driver fails its case with the report given here (its block,
# line breaks made blanks: tests/check-driver-fails.cmake).  driver_environment
# and driver_properties are what the platform's file gives the driver's
# tests.  Under WASI, the stand-ins run again under each runtime that
# driver_runtimes lists, as <runtime>/stand-in/<fault>, each with
# MARKER_CHECK_RUNTIME=<runtime> and driver_properties_<runtime>.  Only the
# Windows driver runs under an emulator (Wine, as its
# CROSSCOMPILING_EMULATOR); the others are programs of this machine.  On
# Windows, a program that leaves a process holding its output is
# driver_deadline_covers_output's.

# The marker as a regular expression, and its line as a report prints it.
# A report's line breaks and indents are one blank here, and each line it
# marks as wrong starts with a star.
string(REGEX REPLACE "([][.*+?^$()|{}])" "\\\\\\1" marker "${MARKER_CHECK_MARKER}")
set(lf "${marker}\\\\n")
set(crlf "${marker}\\\\r\\\\n")
set(wasi OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
  set(wasi ON)
endif()
if(MINGW)
  set(line ${crlf})
  set(wrong_end ${lf})
  set(death [=[the program ended abnormally, by exception 0xc000001d]=])
elseif(wasi)
  set(line ${lf})
  set(wrong_end ${crlf})
  # A trap is no signal: each runner exits 134, as a program that aborts.
  # Under another runtime, death_<runtime> says how a trap shows there
  # (tests/wasi.cmake, from its record).
  set(death [=[\* status got +134 ]=])
else()
  set(line ${lf})
  set(wrong_end ${crlf})
  set(death [=[the program was killed by signal 6 ]=])
endif()
set(marker_case Table/Arguments.StatusOutputAndQuietStderr/Marker)
set(tty_case Table/Conditions.StatusFollowsArgumentAlone/StdinTerminal_Marker)

set(driver $<TARGET_FILE:driver>)
get_target_property(emulator driver CROSSCOMPILING_EMULATOR)
if(emulator)
  list(JOIN emulator "|" emulator)
  set(driver "${emulator}|${driver}")
endif()

# reads_stdin and reads_tty never end, so that any deadline shows them: the
# shortest, rather than the driver's 20 s.  The others end at once, and keep
# that.
set(deadline_reads_stdin 1)
set(deadline_reads_tty 1)

# fault  case  report
set(stand_ins
  byte_on_stderr  ${marker_case} [=[\* stderr got +"x"]=]
  wrong_status    ${marker_case}
                  "\\* status wanted +${MARKER_CHECK_STATUS_MARKER} \\* status got +${MARKER_CHECK_STATUS_OTHER} "
  no_newline      ${marker_case} "\\* stdout got +\"${marker}\" "
  wrong_line_end  ${marker_case} "\\* stdout got +\"${wrong_end}\""
  line_twice      ${marker_case} "\\* stdout got +\"${line}${line}\""
  line_on_stderr  ${marker_case} "\\* stdout got +\"\" \\* stderr got +\"${line}\""
  # Only an input that never ends shows a read.
  reads_stdin     Table/Conditions.StatusFollowsArgumentAlone/StdinPipeLeftOpen_Marker
                  [=[the program did not end within 1 s]=]
  dies            ${marker_case} "${death}")
# What a run does beside its output: a file it writes where it runs, in
# HOME and in TMPDIR (TEMP), all one directory, named by the file alone
# (under Wine the directory's own time stays as it was); a module is given
# no directory to write in.
if(NOT wasi)
  list(APPEND stand_ins
    writes_file   ${marker_case} [=[\* files changed +appeared: \./marker_check\.log \(file of 0 bytes\)]=])
endif()
# What a run waits for and leaves running: watched on Linux, where a
# runtime's own calls are not the module's; a sleep on Windows is not the
# driver's to see, nor is a read of a terminal, which it has none of.
# Where the kernel refuses the watch, the tests that need it skip
# (needs_watch_<fault>), as the driver says why.
if(NOT MINGW AND NOT wasi)
  list(APPEND stand_ins
    sleeps        ${marker_case} [=[\* waits +(clock_)?nanosleep]=]
    leaves_child  ${marker_case} [=[\* left running +PID [0-9]+ \(.* standard output still open when the program had exited, held by PID [0-9]+]=]
    reads_tty     ${tty_case} [=[\* waits +read of standard input]=])
  set(needs_watch_sleeps ON)
  set(needs_watch_reads_tty ON)
elseif(wasi)
  list(APPEND stand_ins reads_tty ${tty_case} [=[the program did not end within 1 s]=])
endif()

while(stand_ins)
  list(POP_FRONT stand_ins fault case report)
  string(TOUPPER ${fault} define)
  add_executable(stand-in-${fault} ${CMAKE_CURRENT_LIST_DIR}/faulty_program.cpp)
  target_compile_definitions(stand-in-${fault} PRIVATE STAND_IN_${define} MARKER_CHECK_MARKER="${MARKER_CHECK_MARKER}"
                             ${MARKER_CHECK_STATUS_DEFINITIONS})
  target_link_libraries(stand-in-${fault} PRIVATE marker_check_warnings)
  if(MINGW)
    target_link_options(stand-in-${fault} PRIVATE -static)
  endif()
  foreach(runtime "" ${driver_runtimes})
    set(name stand-in/${fault})
    set(environment ${driver_environment})
    set(properties ${driver_properties})
    set(expect "${report}")
    if(runtime)
      set(name ${runtime}/${name})
      set(environment MARKER_CHECK_RUNTIME=${runtime})
      set(properties ${driver_properties_${runtime}})
      if(fault STREQUAL "dies" AND DEFINED death_${runtime})
        set(expect "${death_${runtime}}")
      endif()
    endif()
    add_test(NAME ${name}
      COMMAND ${CMAKE_COMMAND} "-DDRIVER=${driver}" -DCASE=${case} -DDEADLINE=${deadline_${fault}}
              -DNEEDS_WATCH=${needs_watch_${fault}}
              -DPROGRAM=$<TARGET_FILE:stand-in-${fault}>
              "-DEXPECT=${expect}" -P ${CMAKE_CURRENT_LIST_DIR}/check-driver-fails.cmake)
    set_tests_properties(${name} PROPERTIES TIMEOUT 60 LABELS harness
      SKIP_REGULAR_EXPRESSION "check-driver-fails: skipped: ")
    if(environment)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    endif()
    if(properties)
      set_tests_properties(${name} PROPERTIES ${properties})
    endif()
  endforeach()
endwhile()
