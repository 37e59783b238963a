# require_program(<var> <Debian package> <name>...) is find_program(REQUIRED)
# whose failure says which package to install.
function(require_program var package)
  find_program(${var} NAMES ${ARGN})
  if(NOT ${var})
    message(FATAL_ERROR "${ARGV2} not found: install the Debian package ${package} "
            "(cmake/packages.cmake lists every package each configuration needs)")
  endif()
endfunction()
