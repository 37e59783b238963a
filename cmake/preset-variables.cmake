# marker_check_preset_variables(<preset>) sets, in the caller's scope, each
# cache variable that the configure preset gives, CMAKE_TOOLCHAIN_FILE
# among them, as CMake itself resolves the preset's "inherits" (cmake
# --preset <preset> -N, in this checkout).  A variable the preset leaves
# unset is left as it was.
function(marker_check_preset_variables preset)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset ${preset} -N WORKING_DIRECTORY ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/..
                  OUTPUT_VARIABLE lines ERROR_VARIABLE error RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cmake --preset ${preset} -N failed: ${error}")
  endif()
  string(REPLACE ";" "\\;" lines "${lines}")
  string(REPLACE "\n" ";" lines "${lines}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  ([A-Za-z_0-9]+)(:[A-Z]+)?=\"(.*)\"$")
      set(${CMAKE_MATCH_1} "${CMAKE_MATCH_3}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()
