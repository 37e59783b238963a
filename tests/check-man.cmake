# usage: cmake -DMAN=man -DPAGE=marker_check.1 -P check-man.cmake
# Fails unless man renders PAGE without a warning.
execute_process(COMMAND ${MAN} --warnings -l ${PAGE}
                OUTPUT_QUIET ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man -l ${PAGE} (status ${status}):\n${warnings}")
endif()
