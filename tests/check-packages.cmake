# usage: cmake -DPACK=scripts/pack-download -DBUILD_DIR=... -DWORK_DIR=... -DKIND=ZIP|TGZ|WASI
#              -DVERSION=1.0.0 -DCPU=x86_64 -DPROGRAM=marker_check -DBUILT=path/to/marker_check
#              [-DRUN=ON] [-DRUNTIMES=NAME=PROGRAM|... -DRUNTIMES_BUILD=dir] -P check-packages.cmake
#        cmake -DPACK=scripts/build-deb -DSOURCE_DIR=... -DBUILD_DIR=... -DWORK_DIR=... -DKIND=DEB -DARCH=amd64
#              -DVERSION=1.0.0 -DPROGRAM=marker_check -DREADELF=readelf [-DRUN=ON] -P check-packages.cmake
# Packs BUILD_DIR as a release does and fails unless the one package it
# makes is named as a download should be, holds exactly the files, modes
# and owners listed here, in name order, and ships the program byte for
# byte as BUILT, the file the tests ran and the image checks read, and a
# README whose every link is to a file of the download.  With RUN, the
# packaged program must also print the marker line and exit 7 when given
# the marker (a module: under each WASI runtime that RUNTIMES names, its
# record's name and the program found, started as its README says, which
# the README's examples then find by the program's name, and with what the
# record's environment names in RUNTIMES_BUILD; a Windows program: under
# Wine, through the packaged
# launcher, which must then leave nothing outside the prefix its README
# names), and the examples of the README must hold when run in its folder
# (run-examples.sh).
#
# A .deb is Debian's tools' work from SOURCE_DIR's debian/ (build-deb, for
# the Debian architecture ARCH), or the one that MARKER_CHECK_DEB names
# (scripts/release hands it those it ships).  Its program is built with
# Debian's flags, not BUILT; instead it must be built for ARCH (its ELF
# class, byte order and machine those of the C library that BUILD_DIR's
# compiler links), carry what those flags promise (check-elf.cmake), load
# libc.so.6 and no other library, and depend on libc6 alone, in a version
# that apt finds in this release's archive for ARCH; its version must be
# VERSION with a Debian revision, and its copyright file's license LICENSE's.
# The package is left in WORK_DIR.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE native OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(KIND STREQUAL "DEB" AND DEFINED ENV{MARKER_CHECK_DEB})
  file(COPY $ENV{MARKER_CHECK_DEB} DESTINATION ${WORK_DIR})
elseif(KIND STREQUAL "DEB")
  set(cross)
  if(NOT ARCH STREQUAL native)
    set(cross --arch ${ARCH})
  endif()
  execute_process(COMMAND ${PACK} ${cross} ${SOURCE_DIR} ${WORK_DIR} OUTPUT_VARIABLE log ERROR_VARIABLE log
                  RESULT_VARIABLE status)
  if(status)
    message(FATAL_ERROR "${PACK} ${cross} ${SOURCE_DIR} ${WORK_DIR}: status ${status}\n${log}")
  endif()
else()
  execute_process(COMMAND ${PACK} ${BUILD_DIR} ${WORK_DIR} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()

set(file "-rw-r--r-- root/root")
set(program "-rwxr-xr-x root/root")
set(dir "drwxr-xr-x root/root")
if(KIND STREQUAL "DEB")
  set(name "marker-check_*_${ARCH}.deb")  # its version, checked below
  set(doc ./usr/share/doc/marker-check)
  set(want "${dir} ./" "${dir} ./usr/" "${dir} ./usr/bin/" "${program} ./usr/bin/${PROGRAM}"
           "${dir} ./usr/share/" "${dir} ./usr/share/doc/" "${dir} ${doc}/"
           "${file} ${doc}/README.md" "${file} ${doc}/changelog.Debian.gz" "${file} ${doc}/copyright"
           "${dir} ./usr/share/lintian/" "${dir} ./usr/share/lintian/overrides/"
           "${file} ./usr/share/lintian/overrides/marker-check"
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
  # Each runtime's words with "|" between them, since a path may hold a
  # blank; @module@ where the module goes.
  include(${CMAKE_CURRENT_LIST_DIR}/../cmake/wasi-runtimes.cmake)
  set(runners)
  string(REPLACE "|" ";" RUNTIMES "${RUNTIMES}")
  foreach(found IN LISTS RUNTIMES)
    string(REGEX REPLACE "=.*" "" runtime "${found}")
    string(REGEX REPLACE "^[^=]*=" "" path "${found}")
    marker_check_wasi_runtime(${runtime} r)
    set(words ${r_user_command})
    list(REMOVE_ITEM words @args@)
    list(TRANSFORM words REPLACE "@program@" "${path}")
    list(TRANSFORM words REPLACE "@runner@" "${root}/${r_runner}")
    list(JOIN words "|" words)
    list(APPEND runners "${words}")
    set(ENV{${r_variable}} ${path})
    if(r_environment)
      string(REPLACE "@build@" "${RUNTIMES_BUILD}" environment "${r_environment}")
      string(REGEX REPLACE "=.*" "" variable "${environment}")
      string(REGEX REPLACE "^[^=]*=" "" value "${environment}")
      set(ENV{${variable}} "${value}")
    endif()
  endforeach()
elseif(KIND STREQUAL "ZIP")
  # A zip keeps no owners.
  set(root marker_check-${VERSION}-${CPU}-windows)
  set(name ${root}.zip)
  set(want "-rw-r--r-- ${root}/LICENSE" "-rw-r--r-- ${root}/README.md" "-rwxr-xr-x ${root}/${PROGRAM}"
           "-rwxr-xr-x ${root}/wine-run.sh")
  set(run ${root}/${PROGRAM})
  set(runners ${root}/wine-run.sh)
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
endif()
# Lines of "mode links owner group size date... name"; a zip has no owners.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tvf ${archive} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
set(have)
set(names)
foreach(line IN LISTS listing)
  if(NOT line MATCHES "^([-dl][-rwxsStT]+) +[0-9]+ +([^ ]+) +([^ ]+) +([0-9]+) .* ([^ ]+)$")
    message(FATAL_ERROR "cannot read '${line}' of the listing of ${package}")
  endif()
  if(KIND STREQUAL "ZIP")
    list(APPEND have "${CMAKE_MATCH_1} ${CMAKE_MATCH_5}")
  else()
    list(APPEND have "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}/${CMAKE_MATCH_3} ${CMAKE_MATCH_5}")
  endif()
  string(REGEX REPLACE "/$" "" name "${CMAKE_MATCH_5}")
  list(APPEND names "${name}")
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
if(NOT KIND STREQUAL "DEB")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${unpacked}/${run} ${BUILT} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${package}: its ${run} is not the build's ${BUILT}, byte for byte")
  endif()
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

if(KIND STREQUAL "DEB")
  # Its version is the one CMakeLists.txt states, with a Debian revision.
  execute_process(COMMAND dpkg-deb -f ${package} Version Architecture Depends OUTPUT_VARIABLE fields
                  COMMAND_ERROR_IS_FATAL ANY)
  foreach(field Version Architecture Depends)
    string(REGEX MATCH "(^|\n)${field}: ([^\n]*)" _ "${fields}")
    set(${field} "${CMAKE_MATCH_2}")
  endforeach()
  if(NOT Version MATCHES "^${VERSION}-[0-9A-Za-z.+~]+$")
    message(FATAL_ERROR "${package}: version '${Version}', want ${VERSION}-<revision>: debian/changelog's upstream "
            "version is CMakeLists.txt's")
  endif()
  # Debian's copyright file carries LICENSE, as its format indents it.
  file(READ ${CMAKE_CURRENT_LIST_DIR}/../LICENSE license)
  string(REGEX REPLACE "^.*\nCopyright [^\n]*\n\n" "" license "${license}")
  file(READ ${unpacked}/${doc}/copyright copyright)
  string(REGEX REPLACE "^.*\nLicense: [^\n]*\n" "" copyright "${copyright}")
  string(REGEX REPLACE "(^|\n) " "\\1" copyright "${copyright}")
  string(REGEX REPLACE "(^|\n)\\.\n" "\\1\n" copyright "${copyright}")
  if(NOT copyright STREQUAL license)
    message(FATAL_ERROR "${package}: its copyright file's license is not LICENSE's:\n${copyright}")
  endif()

  # In a checkout, as a packager builds it (docs/building.md), the source
  # package is git archive of the commit and the checkout's debian/, which
  # dpkg-source refuses where the two differ elsewhere (a path of
  # .gitattributes' export-ignore but debian/).  Of the working tree's
  # tracked files as they are, so that an edit is judged.
  if(NOT DEFINED ENV{MARKER_CHECK_DEB} AND ARCH STREQUAL native AND EXISTS ${SOURCE_DIR}/.git)
    set(source ${WORK_DIR}/source)
    file(MAKE_DIRECTORY ${source})
    # A commit object that no ref names, by whoever: git wants a name.
    function(git)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env GIT_INDEX_FILE=${source}/index
                              git -C ${SOURCE_DIR} ${ARGN}
                      OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(status)
        message(FATAL_ERROR "git -C ${SOURCE_DIR} ${ARGN}: status ${status}\n${err}")
      endif()
      set(out "${out}" PARENT_SCOPE)
    endfunction()
    # The tree of what git tracks, as the working tree holds it, by an index
    # of its own, which leaves the checkout's alone.
    git(read-tree HEAD)
    git(add -u)
    git(write-tree)
    set(commit ${out})
    git(archive --prefix=marker_check-${VERSION}/ -o ${source}/marker-check_${VERSION}.orig.tar.gz ${commit})
    git(checkout-index -a --prefix=${source}/marker_check/)
    execute_process(COMMAND dpkg-source -b marker_check WORKING_DIRECTORY ${source}
                    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
    if(status)
      message(FATAL_ERROR "dpkg-source -b of a checkout of ${SOURCE_DIR}, beside git archive of its commit as the "
              ".orig tarball, failed (status ${status}):\n${out}")
    endif()
    file(REMOVE_RECURSE ${source})
  endif()

  # Built for ARCH: its ELF class, byte order and machine are those of the
  # target's own C library, as BUILD_DIR's compiler finds it.
  file(GLOB found ${BUILD_DIR}/CMakeFiles/*/CMakeCXXCompiler.cmake)
  list(GET found 0 found)
  file(STRINGS ${found} compiler REGEX "^set\\(CMAKE_CXX_COMPILER \"")
  string(REGEX REPLACE "^set\\(CMAKE_CXX_COMPILER \"([^\"]+)\"\\)$" "\\1" compiler "${compiler}")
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
  if(NOT Architecture STREQUAL ARCH)
    message(FATAL_ERROR "${package}: Architecture is '${Architecture}', want ${ARCH}")
  endif()

  # What Debian's flags for ARCH promise, as dpkg-buildflags gives them
  # to debian/rules, and what every build of the program holds to.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          dpkg-architecture -a${ARCH} -c dpkg-buildflags --get CXXFLAGS
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} -DREADELF=${READELF} -DEXE=${unpacked}/${run} -DSTATIC=OFF -DIMPORTS=ON
                          -DFLAGS=${flags} -DCXX=${compiler} -P ${CMAKE_CURRENT_LIST_DIR}/check-elf.cmake
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
  if(status)
    message(FATAL_ERROR "${package}: its program is not what Debian's flags (${flags}) and the build make it:\n"
            "${out}")
  endif()
  if(out)
    message("${out}")
  endif()

  # The C library alone, from the target's own package: never the build
  # machine's libc6-*-cross copy, and nothing the code does not call.
  string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${elf}")  # brackets kept whole in a list
  list(TRANSFORM needed REPLACE "^Shared library: \\[(.*)\\]$" "\\1")
  if(NOT needed STREQUAL "libc.so.6" OR NOT Depends MATCHES "^libc6 \\(>= [0-9][.0-9]*\\)$")
    message(FATAL_ERROR "${package}: Depends is '${Depends}' for a program that needs '${needed}'; "
            "want libc6 for libc.so.6 alone")
  endif()
  # And a libc6 that this release has: apt's simulation of installing the
  # .deb where nothing is installed yet, from the lists this machine's apt
  # has of the archive for ARCH.
  set(state ${WORK_DIR}/apt)
  file(MAKE_DIRECTORY ${state})
  file(TOUCH ${state}/status)
  execute_process(COMMAND apt-get install --simulate -q -o Debug::NoLocking=1 -o APT::Architectures::=${ARCH}
                          -o Dir::State::status=${state}/status -o Dir::Cache=${state}
                          -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= ${package}
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
  if(status OR NOT out MATCHES "\nInst marker-check[: ]")
    set(lists "")
    if(NOT ARCH STREQUAL native)
      string(CONCAT lists "; apt knows the archive of another architecture once root has run "
             "dpkg --add-architecture ${ARCH} && apt-get update")
    endif()
    message(FATAL_ERROR "${package}: apt finds no way to install it from this release's archive for ${ARCH} "
            "(Depends: ${Depends})${lists}.  apt-get --simulate says:\n${out}")
  endif()
  file(REMOVE_RECURSE ${state})
endif()

if(RUN)
  include(${CMAKE_CURRENT_LIST_DIR}/../cmake/marker.cmake)
  if(NOT runners)
    set(runners -)  # the program itself
  endif()
  set(home)
  set(started)
  if(KIND STREQUAL "ZIP")
    # Under Wine, in a home of the test's own, where the launcher keeps its
    # prefix; the README's examples come first, with the prefix's first
    # start.  The line's CR, which execute_process drops, they show.
    set(home ${WORK_DIR}/home)
    file(MAKE_DIRECTORY ${home})
    set(started ${WORK_DIR}/started)
    file(TOUCH ${started})
    set(ENV{HOME} ${home})
    unset(ENV{XDG_DATA_HOME})
  endif()
  # The README's examples, in the folder that holds it, as its user would
  # run them; an installed package's command is on PATH.
  find_program(BASH bash REQUIRED)
  set(options)
  if(KIND STREQUAL "DEB")
    set(options --program ${unpacked}/${run})
  elseif(home)
    set(options --home ${home})
  endif()
  execute_process(COMMAND ${BASH} ${CMAKE_CURRENT_LIST_DIR}/run-examples.sh ${options} --in ${readme_dir} ${readme}
                  RESULT_VARIABLE status)
  if(status)
    message(FATAL_ERROR "${package}: the examples of ${readme_path} do not hold")
  endif()
  foreach(runner IN LISTS runners)
    set(command ${unpacked}/${run})
    if(NOT runner STREQUAL "-")
      string(REPLACE "|" ";" runner "${runner}")
      list(TRANSFORM runner PREPEND ${unpacked}/ REGEX "^${root}/")
      # Where the module goes, if the runner's words say.
      if(runner MATCHES "@module@")
        string(REPLACE "@module@" "${command}" command "${runner}")
      else()
        set(command ${runner} ${command})
      endif()
    endif()
    execute_process(COMMAND ${command} ${MARKER_CHECK_MARKER}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
    if(NOT status EQUAL MARKER_CHECK_STATUS_MARKER OR NOT out STREQUAL "${MARKER_CHECK_MARKER}\n" OR NOT err STREQUAL "")
      message(FATAL_ERROR "${package}: the program gave status ${status}, output '${out}', errors '${err}' "
              "when run as: ${command}")
    endif()
  endforeach()
  if(home)
    # All that Wine keeps stays in the prefix the README names.  Wine names
    # the prefix's server directory after its device and inode, and the
    # socket there goes when the server quits, a few seconds after its last
    # client: then the home holds the prefix and the folders above it alone,
    # and /tmp no directory of Wine's for it.  Where /run/user/UID exists,
    # Wine keeps that directory there whatever it is told, as the README
    # says: it goes too.
    set(prefix ${home}/.local/share/wineprefixes/marker_check)
    execute_process(COMMAND stat -c "%D;%i" ${prefix} OUTPUT_VARIABLE ids OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    list(GET ids 0 device)
    list(GET ids 1 inode)
    math(EXPR inode "${inode}" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "server-${device}-" server "${inode}")
    execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(run_user /run/user/${uid}/wine/${server})
    foreach(tenth RANGE 600)
      if(NOT EXISTS ${prefix}/server/${server}/socket AND NOT EXISTS ${run_user}/socket)
        break()
      elseif(tenth EQUAL 600)
        message(FATAL_ERROR "${package}: Wine's server for ${prefix} still runs after 60 s")
      endif()
      execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.1)
    endforeach()
    file(REMOVE_RECURSE ${run_user})
    # Only those that Wine used since: an old one may bear the name of a
    # prefix long gone whose inode this one has.
    execute_process(COMMAND find /tmp -mindepth 2 -maxdepth 2 -path "/tmp/wine-*/${server}" -newer ${started}
                    OUTPUT_VARIABLE in_tmp OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE "\n" ";" in_tmp "${in_tmp}")
    # Not into the prefix, whose z: drive is the root directory.
    execute_process(COMMAND find . -path ./.local/share/wineprefixes/marker_check -prune -print -o -print
                    WORKING_DIRECTORY ${home} OUTPUT_VARIABLE in_home OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" in_home "${in_home}")
    list(SORT in_home)
    set(want_home . ./.local ./.local/share ./.local/share/wineprefixes ./.local/share/wineprefixes/marker_check)
    if(in_tmp OR NOT in_home STREQUAL want_home)
      foreach(dir IN LISTS in_tmp)  # and the wine-XXXXXX that holds it, once empty
        file(REMOVE_RECURSE ${dir})
        cmake_path(GET dir PARENT_PATH dir)
        execute_process(COMMAND rmdir ${dir} ERROR_QUIET)
      endforeach()
      message(FATAL_ERROR "${package}: run as its README says, Wine left '${in_tmp}' in /tmp, "
              "and in the home '${in_home}'")
    endif()
  endif()
endif()
file(REMOVE_RECURSE ${unpacked} ${home} ${started})
