# The driver, run against a stand-in that is wrong in one way, must fail the
# one case it runs, and its report must match EXPECT, in which every line
# break and the indent after it are one blank.
#   DRIVER   the driver's command, with "|" between its words (an emulator
#            may come first)
#   CASE     the case to run
#   DEADLINE the driver's deadline in seconds, if not its own
#   PROGRAM  the stand-in
#   EXPECT   what the report must say
#   NEEDS_WATCH  ON if only the driver's watch of system calls shows the
#            fault: where the driver says it cannot watch, the test skips
# A case the driver skips skips the test, saying why.
string(REPLACE "|" ";" driver "${DRIVER}")
set(deadline)
if(DEADLINE)
  set(deadline --deadline=${DEADLINE})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env MARKER_CHECK_PROGRAM=${PROGRAM} ${driver} --gtest_filter=${CASE} ${deadline}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 50)
string(REGEX REPLACE "\r?\n *" " " flat "${out}")
if(NEEDS_WATCH AND out MATCHES "driver: the run's system calls are not watched here: ([^\n]*)")
  message("check-driver-fails: skipped: the fault shows in the system calls alone, and ${CMAKE_MATCH_1}")
  return()
endif()
if(out MATCHES "\\[  SKIPPED \\] ${CASE}[^\n]*\n" AND flat MATCHES "Skipped ([^[]*)\\[")
  message("check-driver-fails: skipped: ${CMAKE_MATCH_1}")
  return()
endif()
if(rc EQUAL 0 OR NOT out MATCHES "\\[  FAILED  \\] 1 test, listed below")
  message(FATAL_ERROR "the driver did not fail ${CASE} on ${PROGRAM} (status ${rc}):\n${out}")
endif()
if(NOT flat MATCHES "${EXPECT}")
  message(FATAL_ERROR "the driver failed ${CASE}, but without saying '${EXPECT}':\n${out}")
endif()
