# The Debian packages that each configuration needs, in one place.  The top
# CMakeLists.txt names every one the machine lacks before project(), ahead
# of any toolchain's first stop; scripts/test-all and scripts/release take
# theirs from here too, through scripts/presets.cmake.  A configuration is
# what its preset sets, read from these variables:
#   CMAKE_TOOLCHAIN_FILE       one of cmake/*.cmake, or none (this machine's g++)
#   MARKER_CHECK_CROSS_TRIPLE  for linux-cross.cmake, e.g. aarch64-linux-gnu
#   MARKER_CHECK_STATIC_MUSL, MARKER_CHECK_SANITIZE, MARKER_CHECK_CODE_CHECKS, BUILD_TESTING
# Each name means the same on Debian 12 and 13: clang, lld and
# libclang-rt-dev-wasm32 without a version are that release's default
# clang (14 on 12, 19 on 13), as cmake/wasi.cmake expects.

# What the scripts need beyond their configurations': scripts/release reads
# the commit, lints the .debs and unpacks the zip; scripts/test-all runs
# bench/run and installs the WASI runtimes that come from the npm registry
# (cmake/wasi-runtimes.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/wasi-runtimes.cmake)
set(MARKER_CHECK_RELEASE_PACKAGES git lintian unzip)
set(MARKER_CHECK_TEST_ALL_PACKAGES hyperfine valgrind time)
marker_check_wasi_runtimes(marker_check_runtimes)
foreach(runtime IN LISTS marker_check_runtimes)
  marker_check_wasi_runtime(${runtime} marker_check_runtime)
  if(marker_check_runtime_npm)
    list(APPEND MARKER_CHECK_TEST_ALL_PACKAGES npm)
    break()
  endif()
endforeach()

# marker_check_debian_release(<var>): the major version of this Debian, or
# 99 for testing and sid, which have none.
function(marker_check_debian_release var)
  set(release 99)
  if(EXISTS /etc/os-release)
    file(STRINGS /etc/os-release line REGEX "^VERSION_ID=")
    if(line MATCHES "([0-9]+)")
      set(release ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${var} ${release} PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/debian-arch.cmake)

# The Debian architectures that have an archive to build a .deb against,
# and so a libc6 for dh_shlibdeps: Debian 12's has no riscv64.
function(marker_check_deb_archs var)
  set(archs amd64 arm64 armhf i386 ppc64el s390x)
  marker_check_debian_release(release)
  if(release GREATER_EQUAL 13)
    list(APPEND archs riscv64)
  endif()
  set(${var} ${archs} PARENT_SCOPE)
endfunction()

# marker_check_packages(<required> <optional> [<pack>]): the packages this
# configuration needs, those whose tests skip, saying why, without them,
# and those that packing its download needs (scripts/pack-download for an
# archive, scripts/build-deb for a .deb), which its tests need too.
# MARKER_CHECK_PROJECT_CHECKS off (a distribution's build) leaves out what
# the project's own checks need.
function(marker_check_packages required optional)
  if(NOT DEFINED MARKER_CHECK_PROJECT_CHECKS)
    set(MARKER_CHECK_PROJECT_CHECKS ON)
  endif()
  set(need make)
  set(want)
  set(test_need man-db)  # the man_page test
  set(pack fakeroot)  # scripts/pack-download
  get_filename_component(toolchain "${CMAKE_TOOLCHAIN_FILE}" NAME)
  set(linux ON)
  set(triple)
  if(toolchain STREQUAL "mingw-w64-x86_64.cmake")
    set(linux OFF)
    list(APPEND need g++-mingw-w64-x86-64-posix)
    # GoogleTest built from its sources for Windows, a host compiler for
    # the tests' helpers, Wine to run them.
    list(APPEND test_need googletest g++ wine64)
  elseif(toolchain STREQUAL "wasi.cmake")
    set(linux OFF)
    list(APPEND need clang lld wasi-libc libclang-rt-dev-wasm32)
    list(APPEND test_need libgtest-dev g++)
    # Each runtime's Debian package, from the release that has it: the
    # default's the tests need, the others' tests skip without them.
    marker_check_debian_release(release)
    marker_check_wasi_runtimes(runtimes)
    foreach(runtime IN LISTS runtimes)
      marker_check_wasi_runtime(${runtime} r)
      if(NOT r_debian OR (r_debian_since AND release LESS r_debian_since))
        continue()
      elseif(r_default)
        list(APPEND test_need ${r_debian})
      else()
        list(APPEND want ${r_debian})
      endif()
    endforeach()
  elseif(toolchain STREQUAL "linux-cross.cmake")
    set(triple ${MARKER_CHECK_CROSS_TRIPLE})
    list(APPEND need g++-${triple})
    list(APPEND test_need libgtest-dev g++ qemu-user)
  else()
    list(APPEND need g++)
    if(toolchain STREQUAL "clang.cmake")
      list(APPEND need clang)
    endif()
    list(APPEND test_need libgtest-dev)
    if(NOT toolchain AND NOT MARKER_CHECK_SANITIZE)
      list(APPEND test_need valgrind)  # run_cost
    endif()
    if(NOT toolchain AND NOT MARKER_CHECK_STATIC_MUSL AND NOT MARKER_CHECK_SANITIZE AND MARKER_CHECK_PROJECT_CHECKS)
      # The scripts test makes a checkout of its own; the .deb is installed
      # in a root that mmdebstrap makes, where the tests run as root.
      list(APPEND test_need git mmdebstrap)
    endif()
  endif()

  if(linux AND MARKER_CHECK_STATIC_MUSL)
    set(musl musl-dev)
    if(triple)
      marker_check_debian_arch(arch ${triple})
      execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE native
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(arch AND NOT arch STREQUAL native)
        set(musl musl-dev:${arch})
      endif()
    endif()
    list(APPEND need ${musl})
  elseif(linux)
    # A .deb, from debian/: dpkg-buildpackage, which wants build-essential
    # installed, and debhelper; for another architecture that
    # architecture's libc6 too, whose symbols dh_shlibdeps reads
    # (marker_check_install pins it to this machine's version).
    set(pack dpkg-dev build-essential debhelper)
    if(triple)
      marker_check_debian_arch(arch ${triple})
      marker_check_deb_archs(archs)
      if(arch IN_LIST archs)
        list(APPEND pack libc6:${arch})
      endif()
    endif()
  endif()

  if(BUILD_TESTING)
    # A .deb's packages test builds it from debian/, which the project's
    # checkout alone has.  Another architecture's libc6 it may lack: a
    # mirror need not hold every architecture's (this one's Debian 13 has
    # none for ppc64el and s390x), and the test then skips, saying so.
    if(NOT linux OR MARKER_CHECK_STATIC_MUSL OR MARKER_CHECK_PROJECT_CHECKS)
      set(libc ${pack})
      list(FILTER libc INCLUDE REGEX "^libc6:")
      list(FILTER pack EXCLUDE REGEX "^libc6:")
      list(APPEND test_need ${pack})
      list(APPEND want ${libc})
      list(APPEND pack ${libc})
    endif()
    list(APPEND need ${test_need})
    if(MARKER_CHECK_CODE_CHECKS)
      list(APPEND need clang-format clang-tidy cppcheck)
    endif()
  else()
    set(want)
  endif()
  list(REMOVE_DUPLICATES need)
  set(${required} ${need} PARENT_SCOPE)
  set(${optional} ${want} PARENT_SCOPE)
  if(ARGC GREATER 2)
    set(${ARGV2} ${pack} PARENT_SCOPE)
  endif()
endfunction()

# marker_check_missing(<var> <package>...): those not installed.  A package
# qualified by an architecture (musl-dev:arm64) must be installed for that
# one; a name that an installed package provides (npm, by NodeSource's
# nodejs) counts as installed, as apt counts it.  Without dpkg-query, none.
# A package that was configured once, and that dpkg configures again while
# apt works elsewhere (its trigger, or an upgrade unpacked but not yet
# configured), has all its files and counts: dpkg keeps the version last
# configured in its Config-Version.  One half unpacked, or never configured
# to the end, does not.  Waiting for dpkg's lock instead would hold
# configure up for as long as apt runs, and only root may take that lock.
function(marker_check_missing var)
  set(missing)
  find_program(MARKER_CHECK_DPKG_QUERY dpkg-query)
  mark_as_advanced(MARKER_CHECK_DPKG_QUERY)
  if(NOT MARKER_CHECK_DPKG_QUERY OR NOT ARGN)
    set(${var} "" PARENT_SCOPE)
    return()
  endif()
  set(installed_states "^((installed|triggers-pending|triggers-awaited) [^ ]*|(half-configured|unpacked) [^ ]+) ")
  execute_process(COMMAND ${MARKER_CHECK_DPKG_QUERY} -W
                          "--showformat=\${db:Status-Status} \${Config-Version} \${Package}:\${Architecture}\\n"
                          ${ARGN} OUTPUT_VARIABLE status ERROR_QUIET)
  string(REPLACE "\n" ";" status "${status}")
  list(FILTER status INCLUDE REGEX "${installed_states}")
  list(TRANSFORM status REPLACE "${installed_states}" "")
  foreach(package IN LISTS ARGN)
    set(found OFF)
    foreach(line IN LISTS status)
      string(FIND "${line}" "${package}:" at)
      if(line STREQUAL package OR (NOT package MATCHES ":" AND at EQUAL 0))
        set(found ON)
      endif()
    endforeach()
    if(NOT found)
      list(APPEND missing ${package})
    endif()
  endforeach()
  if(missing)
    execute_process(COMMAND ${MARKER_CHECK_DPKG_QUERY} -W "--showformat=\${db:Status-Status} \${Config-Version} \${Provides}\\n"
                    OUTPUT_VARIABLE provided ERROR_QUIET)
    string(REPLACE "\n" ";" provided "${provided}")
    list(FILTER provided INCLUDE REGEX "${installed_states}")
    list(TRANSFORM provided REPLACE "${installed_states}" "")
    string(REGEX REPLACE " \\([^)]*\\)" "" provided "${provided}")  # versions
    string(REGEX REPLACE ", *" ";" provided "${provided}")
    if(provided)
      list(REMOVE_ITEM missing ${provided})
    endif()
  endif()
  set(${var} ${missing} PARENT_SCOPE)
endfunction()

# marker_check_install(<steps> <command> <package>... [OPTIONAL <package>...]):
# how root installs them.  <steps> is a list of the commands, joined by
# "|", for a script that runs as root, and <steps>_optional one command
# for each OPTIONAL package, which the script may see fail: a package
# whose tests skip without it, which a mirror may lack.  <command> is the
# one line that a user pastes as it stands: sudo sh -c '…' for a member of
# group sudo, else su -c '…', the commands alone for root.  A package of
# another architecture adds that architecture to dpkg first.  Another
# architecture's libc6 is Multi-Arch: same, one version on every
# architecture: it is pinned to this machine's, which apt would otherwise
# upgrade to a version that an architecture whose archive lags (Debian
# 12's security updates have no s390x) lacks.
function(marker_check_install steps command)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "OPTIONAL")
  set(run)
  set(added)
  execute_process(COMMAND dpkg --print-foreign-architectures OUTPUT_VARIABLE foreign ERROR_QUIET)
  string(REPLACE "\n" ";" foreign "${foreign}")
  foreach(kind required optional)
    set(${kind})
  endforeach()
  set(install "apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600")
  foreach(package IN LISTS arg_UNPARSED_ARGUMENTS arg_OPTIONAL)
    if(package MATCHES ":(.+)$" AND NOT CMAKE_MATCH_1 IN_LIST foreign AND NOT CMAKE_MATCH_1 IN_LIST added)
      list(APPEND added ${CMAKE_MATCH_1})
      list(APPEND run "dpkg --add-architecture ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  foreach(package IN LISTS arg_UNPARSED_ARGUMENTS arg_OPTIONAL)
    set(named ${package})
    if(package MATCHES "^libc6:")
      marker_check_debian_arch(native)
      execute_process(COMMAND dpkg-query -W "--showformat=\${Version}" libc6:${native} OUTPUT_VARIABLE version
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(version)
        string(APPEND named "=${version}")
      endif()
    endif()
    if(package IN_LIST arg_OPTIONAL)
      list(APPEND optional "${install} ${named}")
    else()
      list(APPEND required ${named})
    endif()
  endforeach()
  list(APPEND run "apt-get update -q -o DPkg::Lock::Timeout=600")
  # The line: each optional package on its own, and let fail, before the
  # rest.
  list(JOIN run " && " line)
  foreach(step IN LISTS optional)
    string(APPEND line " && { ${step} || true; }")
  endforeach()
  if(required)
    # qemu-user recommends qemu-user-binfmt, which would register handlers
    # with the kernel for the whole machine; the tests need none.
    list(JOIN required " " required)
    list(APPEND run "${install} ${required}")
    string(APPEND line " && ${install} ${required}")
  endif()
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND id -Gn OUTPUT_VARIABLE groups OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_program(MARKER_CHECK_SUDO sudo)
  mark_as_advanced(MARKER_CHECK_SUDO)
  string(REPLACE " " ";" groups "${groups}")
  if(uid STREQUAL "0")
    set(root_line "${line}")
  elseif(MARKER_CHECK_SUDO AND "sudo" IN_LIST groups)
    set(root_line "sudo sh -c '${line}'")
  else()
    set(root_line "su -c '${line}'")
  endif()
  list(JOIN run "|" run)
  list(JOIN optional "|" optional)
  set(${steps} "${run}" PARENT_SCOPE)
  set(${steps}_optional "${optional}" PARENT_SCOPE)
  set(${command} "${root_line}" PARENT_SCOPE)
endfunction()

# marker_check_require_packages(), before project(): stops, naming every
# package this configuration needs that is missing and the one command
# that installs them, and what of them the program alone needs and what
# packing it needs.  Packages for tests that skip without them are left to
# those tests to name.  Without the tests, it only says what packing lacks.
function(marker_check_require_packages)
  if(NOT DEFINED BUILD_TESTING)  # the default of a top-level build
    set(BUILD_TESTING ON)
  endif()
  marker_check_packages(required optional pack)
  list(REMOVE_ITEM required cmake)  # it runs: from Debian or not
  marker_check_missing(missing ${required})
  marker_check_missing(pack_missing ${pack})
  list(JOIN pack_missing " " pack_names)
  set(packing "scripts/pack-download")
  if(pack MATCHES "debhelper")
    set(packing "scripts/build-deb")
  endif()
  if(NOT missing)
    if(pack_missing)
      message(STATUS "Packing this configuration's download (${packing}) needs Debian packages that are not "
              "installed: ${pack_names}")
    endif()
    return()
  endif()
  marker_check_install(steps command ${missing})
  list(JOIN missing " " names)
  set(hint)
  if(BUILD_TESTING)
    set(BUILD_TESTING OFF)
    marker_check_packages(program_only ignored)
    list(REMOVE_ITEM program_only cmake)
    marker_check_missing(program_only ${program_only})
    list(JOIN program_only " " program_only)
    if(program_only)
      set(hint "\nWithout its tests (-DBUILD_TESTING=OFF), the program needs of these only: ${program_only}")
    else()
      set(hint "\nWithout its tests (-DBUILD_TESTING=OFF), the program needs none of these")
    endif()
    if(pack_missing)
      string(APPEND hint "; packing it (${packing}) needs ${pack_names}.")
    else()
      string(APPEND hint ".")
    endif()
  endif()
  message(FATAL_ERROR "This configuration needs Debian packages that are not installed: ${names}.  "
          "Install them with this one command, then configure again:\n  ${command}${hint}")
endfunction()
