# usage: cmake -DCPACK=cpack -DBUILD_DIR=... -DWORK_DIR=... -DKINDS=tar.gz,deb
#              -DPROGRAM=marker_check [-DRUN=ON] -P check-packages.cmake
# Makes the packages of BUILD_DIR, unpacks each and fails unless it holds the
# program, the README and the man page; with RUN, the packaged program must
# also print the marker line and exit 7 when given the marker.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CPACK} -B ${WORK_DIR} --config ${BUILD_DIR}/CPackConfig.cmake
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

string(REPLACE "," ";" KINDS "${KINDS}")
foreach(kind IN LISTS KINDS)
  file(GLOB package ${WORK_DIR}/*.${kind})
  list(LENGTH package found)
  if(NOT found EQUAL 1)
    message(FATAL_ERROR "want one .${kind} package in ${WORK_DIR}, found ${found}")
  endif()

  set(dir ${WORK_DIR}/unpacked-${kind})
  file(MAKE_DIRECTORY ${dir})
  if(kind STREQUAL "deb")
    execute_process(COMMAND dpkg-deb -x ${package} ${dir} COMMAND_ERROR_IS_FATAL ANY)
    set(root ${dir}/usr)
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${package} WORKING_DIRECTORY ${dir}
                    COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB root ${dir}/*)  # the archive's one top-level folder
  endif()

  foreach(file bin/${PROGRAM} share/doc/marker_check/README.md share/man/man1/marker_check.1)
    if(NOT EXISTS ${root}/${file})
      message(FATAL_ERROR "${package} lacks ${file}")
    endif()
  endforeach()

  if(RUN)
    execute_process(COMMAND ${root}/bin/${PROGRAM} TOLVANIC_QUESKORIMBLE
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status EQUAL 7 OR NOT out STREQUAL "TOLVANIC_QUESKORIMBLE\n" OR NOT err STREQUAL "")
      message(FATAL_ERROR "${package}: the program gave status ${status}, output '${out}', errors '${err}'")
    endif()
  endif()
endforeach()
