# usage: cmake -DPACK=scripts/pack -DBUILD_DIR=... -DWORK_DIR=... -DKIND=ZIP|TGZ|WASI|DEB
#              -DVERSION=1.0.0 -DCPU=x86_64 -DPROGRAM=marker_check -DBUILT=path/to/marker_check
#              [-DRUN=ON] [-DWASMEDGE=wasmedge] [-DREADELF=readelf] -P check-packages.cmake
# Packs BUILD_DIR as a release does and fails unless the one package it
# makes is named as a download should be, holds exactly the files, modes
# and owners listed here, in name order, and ships the program byte for
# byte as BUILT, the file the tests ran and the image checks read, and a
# README whose every link is to a file of the download.  With RUN, the
# packaged program must also print the marker line and exit 7 when given
# the marker (a module:
# under each packaged runner, started as its README says; under WasmEdge
# only where WASMEDGE is found), and the examples of the README must hold
# when run in its folder (run-examples.sh).  With READELF, a
# .deb must name the Debian architecture of the configuration's cross
# triple (or of this machine), hold a program of its C library's ELF
# class, byte order and machine, load libc.so.6 and no other library, and
# depend on libc6 alone.  The package
# is left in WORK_DIR for scripts/release to ship.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${PACK} ${BUILD_DIR} ${WORK_DIR} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

set(file "-rw-r--r-- root/root")
set(program "-rwxr-xr-x root/root")
set(dir "drwxr-xr-x root/root")
if(KIND STREQUAL "DEB")
  set(name "marker-check_${VERSION}_*.deb")
  set(doc ./usr/share/doc/marker-check)
  set(want "${dir} ./" "${dir} ./usr/" "${dir} ./usr/bin/" "${program} ./usr/bin/${PROGRAM}"
           "${dir} ./usr/share/" "${dir} ./usr/share/doc/" "${dir} ${doc}/"
           "${file} ${doc}/README.md" "${file} ${doc}/changelog.gz" "${file} ${doc}/copyright"
           "${dir} ./usr/share/man/" "${dir} ./usr/share/man/man1/"
           "${file} ./usr/share/man/man1/marker_check.1.gz")
  set(run usr/bin/${PROGRAM})
  set(readme_path ${doc}/README.md)
elseif(KIND STREQUAL "TGZ")
  set(root marker_check-${VERSION}-${CPU}-linux)
  set(name ${root}.tar.gz)
  set(want "${file} ${root}/LICENSE" "${file} ${root}/README.md"
           "${program} ${root}/${PROGRAM}" "${file} ${root}/marker_check.1")
  set(run ${root}/${PROGRAM})
  set(readme_path ${root}/README.md)
elseif(KIND STREQUAL "WASI")
  set(root marker_check-${VERSION}-${CPU}-wasi)
  set(name ${root}.tar.gz)
  # The module by the name the README gives, whatever the build called it.
  set(want "${file} ${root}/LICENSE" "${file} ${root}/README.md" "${file} ${root}/marker_check.wasm"
           "${program} ${root}/wasi-run.cjs" "${program} ${root}/wasmedge-run.sh")
  set(run ${root}/marker_check.wasm)
  set(readme_path ${root}/README.md)
  find_program(NODE node REQUIRED)
  set(runners "${NODE} ${root}/wasi-run.cjs")
  if(WASMEDGE)
    list(APPEND runners ${root}/wasmedge-run.sh)
  endif()
elseif(KIND STREQUAL "ZIP")
  # A zip keeps no owners.
  set(root marker_check-${VERSION}-${CPU}-windows)
  set(name ${root}.zip)
  set(want "-rw-r--r-- ${root}/LICENSE" "-rw-r--r-- ${root}/README.md" "-rwxr-xr-x ${root}/${PROGRAM}")
  set(run ${root}/${PROGRAM})
  set(readme_path ${root}/README.md)
else()
  message(FATAL_ERROR "unknown KIND '${KIND}'")
endif()

file(GLOB packages RELATIVE ${WORK_DIR} ${WORK_DIR}/*.deb ${WORK_DIR}/*.tar.gz ${WORK_DIR}/*.zip)
file(GLOB wanted RELATIVE ${WORK_DIR} ${WORK_DIR}/${name})
list(LENGTH wanted found)
if(NOT found EQUAL 1 OR NOT packages STREQUAL wanted)
  message(FATAL_ERROR "want one package ${name} in ${WORK_DIR}, found '${packages}'")
endif()
set(package ${WORK_DIR}/${packages})

set(archive ${package})
if(KIND STREQUAL "DEB")
  set(archive ${WORK_DIR}/data.tar)
  execute_process(COMMAND dpkg-deb --fsys-tarfile ${package} OUTPUT_FILE ${archive} COMMAND_ERROR_IS_FATAL ANY)
  # The control members too come in name order.
  execute_process(COMMAND dpkg-deb --ctrl-tarfile ${package} OUTPUT_FILE ${WORK_DIR}/control.tar
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${WORK_DIR}/control.tar OUTPUT_VARIABLE control
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\n$" "" control "${control}")
  string(REPLACE "\n" ";" control "${control}")
  set(sorted ${control})
  list(SORT sorted)
  list(FIND control ./control at)
  if(NOT control STREQUAL sorted OR at EQUAL -1)
    message(FATAL_ERROR "${package}: its control members are not in name order: ${control}")
  endif()
endif()
# Lines of "mode links owner group size date... name"; a zip has no owners.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tvf ${archive} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
set(have)
set(names)
set(kib 0)
foreach(line IN LISTS listing)
  if(NOT line MATCHES "^([-dl][-rwxsStT]+) +[0-9]+ +([^ ]+) +([^ ]+) +([0-9]+) .* ([^ ]+)$")
    message(FATAL_ERROR "cannot read '${line}' of the listing of ${package}")
  endif()
  set(mode ${CMAKE_MATCH_1})
  set(size ${CMAKE_MATCH_4})
  if(KIND STREQUAL "ZIP")
    list(APPEND have "${CMAKE_MATCH_1} ${CMAKE_MATCH_5}")
  else()
    list(APPEND have "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}/${CMAKE_MATCH_3} ${CMAKE_MATCH_5}")
  endif()
  string(REGEX REPLACE "/$" "" name "${CMAKE_MATCH_5}")
  list(APPEND names "${name}")
  # The .deb's Installed-Size: KiB per file, rounded up, and 1 for each
  # directory, never the size a file system gives a directory.
  if(mode MATCHES "^-")
    math(EXPR kib "${kib} + (${size} + 1023) / 1024")
  elseif(NOT name STREQUAL ".")
    math(EXPR kib "${kib} + 1")
  endif()
endforeach()
# Members in name order, whatever order the file system listed them in:
# else the same files give other bytes on another file system.
set(sorted ${names})
list(SORT sorted)
if(NOT names STREQUAL sorted)
  list(JOIN names " " names)
  message(FATAL_ERROR "${package}: its members are not in name order: ${names}")
endif()
list(SORT have)
list(SORT want)
if(NOT have STREQUAL want)
  list(JOIN have "\n  " have)
  list(JOIN want "\n  " want)
  message(FATAL_ERROR "${package} holds\n  ${have}\nwant\n  ${want}")
endif()

# The whole download, unpacked, for the checks below.
set(unpacked ${WORK_DIR}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive} WORKING_DIRECTORY ${unpacked} COMMAND_ERROR_IS_FATAL ANY)

# Packing must not rewrite the program (cpack's strip did, on Windows with
# a new time stamp).
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${unpacked}/${run} ${BUILT} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${package}: its ${run} is not the build's ${BUILT}, byte for byte")
endif()

# The README is the user's: every link in it must reach a file of the
# download, and none may leave it (a web address, an absolute path, ..).
set(readme ${unpacked}/${readme_path})
file(STRINGS ${readme} lines)
set(links)
foreach(line IN LISTS lines)
  string(REGEX MATCHALL "\\]\\([^)]*\\)" inline "${line}")
  list(TRANSFORM inline REPLACE "^\\]\\(([^ )]*).*$" "\\1")
  list(APPEND links ${inline})
  if(line MATCHES "^ *\\[[^]]+\\]: *([^ ]+)")  # a reference definition
    list(APPEND links "${CMAKE_MATCH_1}")
  endif()
  string(REGEX MATCHALL "<[a-zA-Z][-+.a-zA-Z0-9]*:[^>]*>" autolinks "${line}")
  list(APPEND links ${autolinks})
endforeach()
cmake_path(GET readme PARENT_PATH readme_dir)
foreach(link IN LISTS links)
  string(REGEX REPLACE "#.*$" "" target "${link}")
  if(target STREQUAL "" AND NOT link STREQUAL "")  # an anchor in the README itself
    continue()
  endif()
  cmake_path(ABSOLUTE_PATH target BASE_DIRECTORY ${readme_dir} NORMALIZE OUTPUT_VARIABLE path)
  cmake_path(IS_PREFIX unpacked "${path}" NORMALIZE inside)
  if(target MATCHES "^[a-zA-Z][-+.a-zA-Z0-9]*:|^<|^/" OR NOT inside OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${package}: ${readme_path} links to '${link}', which is not a file of the download")
  endif()
endforeach()

if(KIND STREQUAL "DEB" AND READELF)
  # The architecture the .deb names is the one of the preset's cross triple
  # (or of this machine), as dpkg-architecture says; and the program is
  # built for it: its ELF class, byte order and machine are those of that
  # target's own C library, as its compiler finds it.
  file(STRINGS ${BUILD_DIR}/CMakeCache.txt cache REGEX "^MARKER_CHECK_CROSS_TRIPLE:")
  set(triple)
  if(cache MATCHES "^MARKER_CHECK_CROSS_TRIPLE:[A-Z]+=(.+)$")
    set(triple -t ${CMAKE_MATCH_1})
  endif()
  # The compiler as CMake found it for this tree.
  file(GLOB found ${BUILD_DIR}/CMakeFiles/*/CMakeCXXCompiler.cmake)
  list(GET found 0 found)
  file(STRINGS ${found} compiler REGEX "^set\\(CMAKE_CXX_COMPILER \"")
  string(REGEX REPLACE "^set\\(CMAKE_CXX_COMPILER \"([^\"]+)\"\\)$" "\\1" compiler "${compiler}")
  execute_process(COMMAND dpkg-architecture ${triple} -qDEB_HOST_ARCH OUTPUT_VARIABLE debian_arch
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${compiler} -print-file-name=libc.so.6 OUTPUT_VARIABLE libc
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT IS_ABSOLUTE "${libc}")
    message(FATAL_ERROR "${compiler} finds no libc.so.6 of its target to hold the program's ELF header to")
  endif()
  execute_process(COMMAND ${READELF} -hdW ${unpacked}/${run} OUTPUT_VARIABLE elf COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${READELF} -hW ${libc} OUTPUT_VARIABLE libc_elf COMMAND_ERROR_IS_FATAL ANY)
  foreach(field Class Data Machine)
    string(REGEX MATCH "\n *${field}: +([^\n]*[^ \n])" _ "${elf}")
    set(have "${CMAKE_MATCH_1}")
    string(REGEX MATCH "\n *${field}: +([^\n]*[^ \n])" _ "${libc_elf}")
    if(have STREQUAL "" OR NOT have STREQUAL CMAKE_MATCH_1)
      message(FATAL_ERROR "${package}: the program's ELF ${field} is '${have}', its C library's (${libc}) "
              "'${CMAKE_MATCH_1}'")
    endif()
  endforeach()

  execute_process(COMMAND dpkg-deb -f ${package} Architecture OUTPUT_VARIABLE arch
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(debian_arch STREQUAL "" OR NOT arch STREQUAL debian_arch)
    list(JOIN triple " " asked)
    message(FATAL_ERROR "${package}: Architecture is '${arch}', the configuration's is '${debian_arch}' "
            "(dpkg-architecture ${asked} -qDEB_HOST_ARCH)")
  endif()
  execute_process(COMMAND dpkg-deb -f ${package} Installed-Size OUTPUT_VARIABLE size
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT size STREQUAL kib)
    message(FATAL_ERROR "${package}: Installed-Size is '${size}', want ${kib} (KiB per file, rounded up, 1 per directory)")
  endif()
  execute_process(COMMAND dpkg-deb -f ${package} Depends OUTPUT_VARIABLE depends
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${elf}")  # brackets kept whole in a list
  list(TRANSFORM needed REPLACE "^Shared library: \\[(.*)\\]$" "\\1")
  # The C library alone, from the target's own package: never the build
  # machine's libc6-*-cross copy, and nothing the code does not call.
  if(NOT needed STREQUAL "libc.so.6" OR NOT depends MATCHES "^libc6 \\(>= [0-9][.0-9]*\\)$")
    message(FATAL_ERROR "${package}: Depends is '${depends}' for a program that needs '${needed}'; "
            "want libc6 for libc.so.6 alone")
  endif()
endif()

if(RUN)
  if(NOT runners)
    set(runners -)  # the program itself
  endif()
  foreach(runner IN LISTS runners)
    set(command ${unpacked}/${run})
    if(NOT runner STREQUAL "-")
      string(REPLACE " " ";" runner "${runner}")
      list(TRANSFORM runner PREPEND ${unpacked}/ REGEX "^${root}/")
      set(command ${runner} ${command})
    endif()
    execute_process(COMMAND ${command} TOLVANIC_QUESKORIMBLE
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status EQUAL 7 OR NOT out STREQUAL "TOLVANIC_QUESKORIMBLE\n" OR NOT err STREQUAL "")
      message(FATAL_ERROR "${package}: the program gave status ${status}, output '${out}', errors '${err}' "
              "when run as: ${command}")
    endif()
  endforeach()
  # The README's examples, in the folder that holds it, as its user would
  # run them; an installed package's command is on PATH.
  find_program(BASH bash REQUIRED)
  set(program)
  if(KIND STREQUAL "DEB")
    set(program --program ${unpacked}/${run})
  endif()
  execute_process(COMMAND ${BASH} ${CMAKE_CURRENT_LIST_DIR}/run-examples.sh ${program} --in ${readme_dir} ${readme}
                  RESULT_VARIABLE status)
  if(status)
    message(FATAL_ERROR "${package}: the examples of ${readme_path} do not hold")
  endif()
endif()
file(REMOVE_RECURSE ${unpacked})
