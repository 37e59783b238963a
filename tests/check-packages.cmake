# usage: cmake -DCPACK=cpack -DBUILD_DIR=... -DWORK_DIR=... -DKINDS=tar.gz,deb
#              -DPROGRAM=marker_check [-DRUN=ON] [-DREADELF=readelf] -P check-packages.cmake
# Makes the packages of BUILD_DIR, unpacks each and fails unless it holds the
# program, the README and the man page; with RUN, the packaged program must
# also print the marker line and exit 7 when given the marker.  With READELF,
# a .deb must name the Debian architecture its program was built for, and
# depend on libc6 and other target packages if and only if the program loads
# libraries.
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

  if(kind STREQUAL "deb" AND READELF)
    # The Debian architecture of each ELF machine we build for, by byte order.
    set(debian_archs "Advanced Micro Devices X86-64 little=amd64" "AArch64 little=arm64" "ARM little=armhf"
        "Intel 80386 little=i386" "RISC-V little=riscv64" "PowerPC64 little=ppc64el" "IBM S/390 big=s390x")
    execute_process(COMMAND ${READELF} -hdW ${root}/bin/${PROGRAM} OUTPUT_VARIABLE elf COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCH "Data:[^\n]*(little|big) endian" _ "${elf}")
    set(endian ${CMAKE_MATCH_1})
    string(REGEX MATCH "Machine: +([^\n]*[^ \n])" _ "${elf}")
    set(machine "${CMAKE_MATCH_1} ${endian}")
    list(FILTER debian_archs INCLUDE REGEX "^${machine}=")
    list(TRANSFORM debian_archs REPLACE ".*=" "")
    if(NOT debian_archs)
      message(FATAL_ERROR "${package}: no Debian architecture known for '${machine}'")
    endif()

    execute_process(COMMAND dpkg-deb -f ${package} Architecture OUTPUT_VARIABLE arch
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT arch STREQUAL debian_archs)
      message(FATAL_ERROR "${package}: Architecture is '${arch}', the program is for ${debian_archs} (${machine})")
    endif()
    execute_process(COMMAND dpkg-deb -f ${package} Depends OUTPUT_VARIABLE depends
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${elf}")  # brackets kept whole in a list
    list(TRANSFORM needed REPLACE "^Shared library: \\[(.*)\\]$" "\\1")
    # Packages of the target's own, never the build machine's *-cross
    # copies of the target's libraries.
    string(REPLACE ", " ";" entries "${depends}")
    set(wrong ${entries})
    list(FILTER wrong EXCLUDE REGEX "^[a-z0-9][-+.a-z0-9]*[a-z0-9]( \\(>= [0-9][-+.:~a-z0-9]*\\))?$")
    list(FILTER entries INCLUDE REGEX "-cross ")
    list(APPEND wrong ${entries})
    if(NOT needed STREQUAL "" AND NOT depends MATCHES "(^|, )libc6 \\(" OR
       needed STREQUAL "" AND NOT depends STREQUAL "" OR wrong)
      message(FATAL_ERROR "${package}: Depends is '${depends}' for a program that needs '${needed}'")
    endif()
  endif()

  if(RUN)
    execute_process(COMMAND ${root}/bin/${PROGRAM} TOLVANIC_QUESKORIMBLE
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status EQUAL 7 OR NOT out STREQUAL "TOLVANIC_QUESKORIMBLE\n" OR NOT err STREQUAL "")
      message(FATAL_ERROR "${package}: the program gave status ${status}, output '${out}', errors '${err}'")
    endif()
  endif()
endforeach()
