# The driver's deadline covers the whole run, up to the last byte read: a
# program that prints the line, leaves a process holding its standard output
# and exits 7 must fail its case within the deadline, saying why, and leave
# no process and nothing in TMPDIR behind.
#   DRIVER    the driver, a program of this machine
#   WORK_DIR  scratch directory, made afresh
file(REMOVE_RECURSE ${WORK_DIR})
set(tmp ${WORK_DIR}/tmp)
file(MAKE_DIRECTORY ${tmp})
set(pid_file ${WORK_DIR}/left-behind.pid)
set(program ${WORK_DIR}/leaves-output-open)
# Longer than ctest gives a case, so that only the driver's own bound can
# end the case in time.
file(WRITE ${program} "#!/bin/sh
echo TOLVANIC_QUESKORIMBLE
sleep 100 &
echo $! >'${pid_file}'
exit 7
")
file(CHMOD ${program} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

string(TIMESTAMP start "%s" UTC)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${tmp} MARKER_CHECK_PROGRAM=${program} MARKER_CHECK_EMULATOR=
          ${DRIVER} --gtest_filter=Table/Arguments.StatusOutputAndQuietStderr/Marker
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 50)
string(TIMESTAMP end "%s" UTC)
math(EXPR took "${end} - ${start}")

set(faults)
if(rc EQUAL 0)
  list(APPEND faults "the case passed")
endif()
if(NOT out MATCHES "the program ended, but its standard output( and standard error)? stayed open past the 20 s deadline")
  list(APPEND faults "no message says the output stayed open")
endif()
if(took GREATER 25)
  list(APPEND faults "the case took ${took} s, not at most 25")
endif()
file(GLOB left ${tmp}/*)
if(left)
  list(APPEND faults "left in TMPDIR: ${left}")
endif()
# The driver's SIGKILL may still be on its way when it exits: a process that
# has not died a few seconds later was left behind.
if(EXISTS ${pid_file})
  file(STRINGS ${pid_file} pid)
  foreach(i RANGE 50)
    set(state)
    if(EXISTS /proc/${pid}/stat)
      file(READ /proc/${pid}/stat state)
    endif()
    # The third field of stat is the state; Z is dead but unreaped.
    if(NOT state OR state MATCHES "^[0-9]+ \\(.*\\) Z")
      break()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.1)
  endforeach()
  if(state AND NOT state MATCHES "^[0-9]+ \\(.*\\) Z")
    list(APPEND faults "the program's sleep (PID ${pid}) is still running")
    execute_process(COMMAND kill -KILL ${pid})
  endif()
else()
  list(APPEND faults "the program did not run")
endif()
file(REMOVE_RECURSE ${WORK_DIR})

if(faults)
  list(JOIN faults "; " faults)
  message(FATAL_ERROR "${faults}; the driver said:\n${out}")
endif()
