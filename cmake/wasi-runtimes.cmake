# The runtimes that run the WASI module, each described once, by its record
# tests/wasi-runtimes/<name>.cmake; everything that finds, installs, starts
# or checks one reads it through here.  A record sets:
#   title         the runtime's name in words
#   program       the command it is; found as the cache variable of that
#                 name in capitals (NODE, BUN), which a configure may set
#   debian        the Debian package that brings it, from debian_since on
#   npm           or the folder beside the record whose package.json and
#                 lockfile pin it: installed in build/npm/<npm>
#   runner        the download's runner it runs, if any (packaging/wasi/)
#   command       the words that run the module: @program@, @runner@,
#                 @module@, @argv0@ and @args@ (the rest, as words) stand
#                 for what they name; the module's own vector starts at
#                 -0 or at @module@
#   user_command  the same, as the download's README has a user run it
#   argv0         what the module gets as argv[0]: @argv0@, the caller's,
#                 else @module_name@ or @module_path@ (absolute)
#   cannot_closed_stdout, cannot_size_limit, cannot_argv0
#                 why it cannot give a module that, if it cannot: the rows
#                 that need it skip under it
#   environment   NAME=VALUE it is run with (@build@: the build tree) to
#                 keep it there, which an empty environment keeps too;
#                 environment_why says why, in words
#   home          what it would write in the user's home, relative to it;
#                 xdg_cache the same in XDG_CACHE_HOME
#   trap_status, trap_stderr (a regex, @runner_name@ the runner's name
#                 without suffix)  how a trap shows
#   load_status, load_stderr  how a file it cannot load shows
#   environment_passed  ON if the module gets the caller's environment
#   stand_ins     OFF if the driver's stand-ins do not run under it
#   runner_check  the name of the test that holds it to the runner's promises
#   default       ON for the one the build's emulator is

set(MARKER_CHECK_WASI_RUNTIME_FIELDS title program debian debian_since npm runner command user_command
    argv0 cannot_closed_stdout cannot_size_limit cannot_argv0 environment environment_why home xdg_cache
    trap_status trap_stderr load_status load_stderr environment_passed stand_ins runner_check default)
get_filename_component(MARKER_CHECK_WASI_RUNTIMES_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/wasi-runtimes ABSOLUTE)

# marker_check_wasi_runtimes(<var>): the records' names, the default first.
function(marker_check_wasi_runtimes var)
  # A record added or removed configures again.
  set(depends)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set(depends CONFIGURE_DEPENDS)
  endif()
  file(GLOB records ${depends} RELATIVE ${MARKER_CHECK_WASI_RUNTIMES_DIR} ${MARKER_CHECK_WASI_RUNTIMES_DIR}/*.cmake)
  set(names)
  foreach(record IN LISTS records)
    string(REGEX REPLACE "\\.cmake$" "" name ${record})
    marker_check_wasi_runtime(${name} r)
    if(r_default)
      list(PREPEND names ${name})
    else()
      list(APPEND names ${name})
    endif()
  endforeach()
  set(${var} ${names} PARENT_SCOPE)
endfunction()

# marker_check_wasi_runtime(<name> <prefix>): the record's fields, as
# <prefix>_<field>; those it leaves out empty, but a runner's defaults.
function(marker_check_wasi_runtime name prefix)
  foreach(field IN LISTS MARKER_CHECK_WASI_RUNTIME_FIELDS)
    set(${field})
  endforeach()
  set(argv0 @argv0@)
  set(stand_ins ON)
  set(trap_status 134)
  set(load_status 127)
  set(load_stderr "^@runner_name@: cannot load ")
  set(record ${MARKER_CHECK_WASI_RUNTIMES_DIR}/${name}.cmake)
  if(NOT EXISTS ${record})
    message(FATAL_ERROR "no WASI runtime '${name}': no ${record}")
  endif()
  # A script's old policies would take @program@ for a variable.
  cmake_policy(PUSH)
  cmake_policy(VERSION 3.25)
  include(${record})
  cmake_policy(POP)
  foreach(field IN LISTS MARKER_CHECK_WASI_RUNTIME_FIELDS)
    set(${prefix}_${field} "${${field}}" PARENT_SCOPE)
  endforeach()
  string(TOUPPER ${program} variable)
  set(${prefix}_variable ${variable} PARENT_SCOPE)
endfunction()
