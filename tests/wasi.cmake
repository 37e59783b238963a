# WASI: a module cannot start a process, so the driver is a program of this
# machine, and starts the module under each runtime that its record
# describes (tests/wasi-runtimes, read through cmake/wasi-runtimes.cmake):
# <runtime>/Table/... for each, and under the default one (the build's
# emulator) the driver's own checks and stand-ins.  One driver serves them
# all, built with each record's command and limits; each test names its
# runtime in MARKER_CHECK_RUNTIME.
include(${PROJECT_SOURCE_DIR}/cmake/wasi-runtimes.cmake)
marker_check_wasi_runtimes(runtimes)
list(GET runtimes 0 default_runtime)
# An npm runtime is taken from the checkout's build/npm/<folder>, where
# scripts/test-all installs it, never from PATH.
get_filename_component(npm_dir ${PROJECT_SOURCE_DIR}/build/npm ABSOLUTE)

# A string for C++.
function(cxx_string var value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${var} "\"${value}\"" PARENT_SCOPE)
endfunction()

# Where a runtime is missing, its tests are there all the same, skipped,
# saying why, once.
set(said)
function(runtime_skipped why)
  if(NOT why IN_LIST said)
    message(STATUS "${why}; its tests are skipped")
    set(said ${said} "${why}" PARENT_SCOPE)
  endif()
  foreach(test ${ARGN})
    string(REPLACE ":" ";" test ${test})
    list(GET test 0 name)
    list(GET test 1 kind)
    add_test(NAME ${name} COMMAND sh -c "echo '${why}'; exit 77")
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS ${kind})
  endforeach()
endfunction()

set(inc ${CMAKE_CURRENT_BINARY_DIR}/wasi-runtimes.inc)
marker_check_host_driver(EMULATOR ${MARKER_CHECK_EMULATOR} RUNTIME ${default_runtime} RUNTIMES ${inc})

# tests/driver-self-test.cmake: under the default runtime as stand-in/...,
# and under each other found whose record allows it as <runtime>/stand-in/....
set(driver_environment MARKER_CHECK_RUNTIME=${default_runtime})
set(driver_runtimes)
add_executable(wasi_probe wasi_probe.cpp)
target_link_libraries(wasi_probe PRIVATE marker_check_warnings)
set(runner_check -DPROBE=$<TARGET_FILE:wasi_probe> -P ${CMAKE_CURRENT_SOURCE_DIR}/check-wasi-run.cmake)
set(MARKER_CHECK_WASI_FOUND)  # name=program of each found, for the packages test
set(home_places)
set(xdg_places)
set(home_writers)
set(entries "")
foreach(name IN LISTS runtimes)
  marker_check_wasi_runtime(${name} r)
  set(var ${r_variable})
  if(r_npm)
    find_program(${var} ${r_program} PATHS ${npm_dir}/${r_npm}/node_modules/.bin NO_DEFAULT_PATH)
  else()
    find_program(${var} ${r_program})
  endif()
  set(path)
  if(${var})
    set(path ${${var}})
  endif()
  set(runner)
  if(r_runner)
    set(runner ${PROJECT_SOURCE_DIR}/packaging/wasi/${r_runner})
  endif()
  string(REPLACE "@build@" "${CMAKE_BINARY_DIR}" environment "${r_environment}")

  # The driver's entry: name, title, program, its variable, command,
  # runner, what it cannot give and why, the variable an empty environment
  # keeps and why.
  set(entry)
  foreach(value ${name} ${r_title} "${path}" ${var})
    cxx_string(value "${value}")
    string(APPEND entry "${value}, ")
  endforeach()
  set(words)
  foreach(word IN LISTS r_command)
    cxx_string(word "${word}")
    list(APPEND words ${word})
  endforeach()
  list(JOIN words ", " words)
  cxx_string(value "${runner}")
  string(APPEND entry "{${words}}, ${value}, {")
  foreach(what closed_stdout size_limit argv0)
    if(r_cannot_${what})
      cxx_string(why "${r_cannot_${what}}")
      string(APPEND entry "{\"${what}\", ${why}}, ")
    endif()
  endforeach()
  string(REGEX REPLACE "=.*" "" keep "${environment}")
  cxx_string(keep "${keep}")
  cxx_string(keep_why "${r_environment_why}")
  string(APPEND entries "{${entry}}, ${keep}, ${keep_why}},\n")

  set(properties)
  if(r_home OR r_xdg_cache)
    list(APPEND properties FIXTURES_REQUIRED wasi_home)
  endif()
  if(environment)
    string(REPLACE "=" "=set:" modification "${environment}")
    list(APPEND properties ENVIRONMENT_MODIFICATION ${modification})
  endif()
  set(stand_ins OFF)
  if(r_stand_ins AND NOT name STREQUAL default_runtime)
    set(stand_ins ON)
  endif()
  if(NOT path)
    set(how "the Debian package ${r_debian} exists from Debian ${r_debian_since} on")
    if(r_npm)
      set(how "scripts/test-all installs it from npm into build/npm, or configure with -D${var}=PATH")
    elseif(NOT r_debian_since)
      set(how "install the Debian package ${r_debian}, or configure with -D${var}=PATH")
    endif()
    set(tests ${name}/Table:behaviour ${name}/driver_runs_a_case:harness)
    if(stand_ins)
      list(APPEND tests ${name}/stand-in:harness)
    endif()
    runtime_skipped("${r_program} not found (${how}): nothing runs under ${r_title}" ${tests} ${r_runner_check}:harness)
    continue()
  endif()
  list(APPEND MARKER_CHECK_WASI_FOUND "${name}=${path}")

  # What must start the module: the words before its own vector, by name.
  set(through)
  foreach(word IN LISTS r_command)
    if(word STREQUAL "-0" OR word STREQUAL "@module@")
      break()
    elseif(word STREQUAL "@program@")
      list(APPEND through ${r_program})
    elseif(word STREQUAL "@runner@")
      list(APPEND through ${r_runner})
    endif()
  endforeach()
  marker_check_table(PREFIX ${name}/ THROUGH ${through} ENVIRONMENT MARKER_CHECK_RUNTIME=${name}
                     PROPERTIES ${properties})
  if(stand_ins)
    list(APPEND driver_runtimes ${name})
    set(driver_properties_${name} ${properties})
    # How a trap shows: its status, and the runtime's word for it.
    set(death_${name} "\\* status got +${r_trap_status} ")
    if(NOT r_trap_stderr STREQUAL "^$")
      get_filename_component(runner_name "${r_runner}" NAME_WE)
      string(REPLACE "@runner_name@" "${runner_name}" trap "${r_trap_stderr}")
      string(REPLACE "^" "" trap "${trap}")
      string(APPEND death_${name} ".*\\* stderr got +\"${trap}")
    endif()
  endif()
  string(REPLACE "/" "-" work ${r_runner_check})
  add_test(NAME ${r_runner_check}
    COMMAND ${CMAKE_COMMAND} -DRUNTIME=${name} -DINTERPRETER=${path} -DRUNNER=${runner}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${work} ${runner_check})
  set_tests_properties(${r_runner_check} PROPERTIES LABELS harness ${properties})
  if(r_home OR r_xdg_cache)
    list(APPEND home_places ${r_home})
    list(APPEND xdg_places ${r_xdg_cache})
    list(APPEND home_writers ${r_title})
  endif()
endforeach()
# Written only when it changes, so that the driver is not built again.
set(entries "// The WASI runtimes' records (tests/wasi-runtimes), as the driver takes them.\n${entries}")
set(old)
if(EXISTS ${inc})
  file(READ ${inc} old)
endif()
if(NOT old STREQUAL entries)
  file(WRITE ${inc} "${entries}")
endif()
marker_check_driver_checks(MARKER_CHECK_RUNTIME=${default_runtime})

# wasi_home fails if the user's home gains anything of a runtime that
# would write there, meanwhile.
if(home_places OR xdg_places)
  list(REMOVE_DUPLICATES home_places)
  list(REMOVE_DUPLICATES xdg_places)
  list(REMOVE_DUPLICATES home_writers)
  list(JOIN home_places "|" home_places)
  list(JOIN xdg_places "|" xdg_places)
  list(JOIN home_writers " or " home_writers)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/wasi-home.stamp)
  add_test(NAME wasi_home_stamp COMMAND ${CMAKE_COMMAND} -E touch ${stamp})
  add_test(NAME wasi_home
    COMMAND ${CMAKE_COMMAND} -DSTAMP=${stamp} "-DHOME_PLACES=${home_places}" "-DXDG_PLACES=${xdg_places}"
            "-DWRITERS=${home_writers}" -P ${CMAKE_CURRENT_SOURCE_DIR}/check-wasi-home.cmake)
  set_tests_properties(wasi_home_stamp PROPERTIES FIXTURES_SETUP wasi_home LABELS harness)
  set_tests_properties(wasi_home PROPERTIES FIXTURES_CLEANUP wasi_home LABELS harness)
endif()

add_test(NAME wasm_image
  COMMAND ${CMAKE_COMMAND} -DNODE=${NODE} -DMODULE=$<TARGET_FILE:marker_check>
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check-wasm.cmake)
set_tests_properties(wasm_image PROPERTIES LABELS image)
