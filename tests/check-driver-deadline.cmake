# The driver's deadline covers the whole run, up to the last byte read, and
# a program's end is the end of all it started: a program that prints the
# line, leaves a process holding its standard output and exits with the
# marker's status must fail its case at once, naming that process by its
# PID, and leave no process and nothing in TMPDIR behind.
#   DRIVER    the driver, a program of this machine
#   DEADLINE  the deadline to give it, in seconds
#   MARKER    the marker
#   STATUS    the marker's status
#   WORK_DIR  scratch directory, made afresh
file(REMOVE_RECURSE ${WORK_DIR})
set(tmp ${WORK_DIR}/tmp)
file(MAKE_DIRECTORY ${tmp})
set(pid_file ${WORK_DIR}/left-behind.pid)
set(program ${WORK_DIR}/leaves-output-open)
# Far longer than the driver's deadline: only the driver's own bound can end
# the case before the holder would let its output go.
file(WRITE ${program} "#!/bin/sh
echo '${MARKER}'
sleep 3600 &
echo $! >'${pid_file}'
exit ${STATUS}
")
file(CHMOD ${program} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

string(TIMESTAMP start "%s" UTC)
# A guard against a driver that waits for the holder: far past the
# deadline, however loaded the machine.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${tmp} MARKER_CHECK_PROGRAM=${program} MARKER_CHECK_EMULATOR=
          ${DRIVER} --deadline=${DEADLINE} --gtest_filter=Table/Arguments.StatusOutputAndQuietStderr/Marker
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 60)
string(TIMESTAMP end "%s" UTC)
math(EXPR took "${end} - ${start}")

set(faults)
if(NOT rc MATCHES "^[0-9]+$")
  list(APPEND faults "the driver did not end within 60 s: ${rc}")
elseif(rc EQUAL 0)
  list(APPEND faults "the case passed")
endif()
set(pid)
if(EXISTS ${pid_file})
  file(STRINGS ${pid_file} pid)
endif()
# The sleep may be in the midst of its exec when the program exits, and
# named by the shell's command line then, or by its own name alone: the PID
# is what names it.
if(NOT out MATCHES "left running +PID ${pid} \\([^\n]*\n.*standard output still open when the program had exited, held by PID ${pid} \\(")
  list(APPEND faults "no report names the sleep (PID ${pid}) left running and holding the output")
endif()
file(GLOB left ${tmp}/*)
if(left)
  list(APPEND faults "left in TMPDIR: ${left}")
endif()
# The driver kills the program's process group before it exits: by then
# the holder is gone, dead but unreaped (state Z), or has SIGKILL pending
# (bit 9 of SigPnd or ShdPnd) and dies as soon as it is scheduled.
if(pid)
  set(status)
  if(EXISTS /proc/${pid}/status)
    file(READ /proc/${pid}/status status)
  endif()
  set(killed ON)
  if(status AND NOT status MATCHES "\nState:[ \t]+Z")
    set(killed OFF)
    foreach(set SigPnd ShdPnd)
      if(status MATCHES "\n${set}:[ \t]+[0-9a-f]*([0-9a-f])[0-9a-f][0-9a-f]\n")
        math(EXPR bit "0x${CMAKE_MATCH_1} & 1")
        if(bit)
          set(killed ON)
        endif()
      endif()
    endforeach()
  endif()
  if(NOT killed)
    list(APPEND faults "the program's sleep (PID ${pid}) is still running, and no SIGKILL is on its way")
    execute_process(COMMAND kill -KILL ${pid})
  endif()
else()
  list(APPEND faults "the program did not run")
endif()
file(REMOVE_RECURSE ${WORK_DIR})

if(faults)
  list(JOIN faults "; " faults)
  message(FATAL_ERROR "${faults} (after ${took} s); the driver said:\n${out}")
endif()
