# usage: cmake [-DSHIPPED=ON] -P scripts/presets.cmake
#        cmake -DPACKAGES=test-all|release [-DLIST=ON] -P scripts/presets.cmake
# Prints the configurations, one a line in the order of CMakePresets.json,
# which alone lists them: every workflow preset, or with SHIPPED=ON those
# whose configure preset inherits the hidden preset "shipped" (and so sets
# MARKER_CHECK_SHIPPED), which scripts/release makes a download of.  scripts/common.sh's list_presets
# runs it.  CMake, since a minimal Debian has no other reader of JSON.
#
# With PACKAGES, it prints what that script lacks of the Debian packages
# it needs (cmake/packages.cmake): those of each configuration it builds,
# as CMake itself resolves the preset (cmake --preset NAME -N), and its
# own.  Nothing where nothing is missing; else the lines
#   missing: PACKAGE...   those the script needs
#   optional: PACKAGE...  those whose tests skip without them, saying why
#   step: COMMAND        each command that root runs to install them, in turn
#   optional-step: COMMAND  then each that installs one optional package,
#                        which may fail (a mirror may lack it)
#   command: LINE        the one line that the user pastes
# With LIST, it prints every package the script needs, one a line.
#
# With DEBS=ON, it prints a line "PRESET ARCH" for each shipped
# configuration whose download is a .deb, ARCH its Debian architecture, or
# "PRESET - ARCH: WHY" where no .deb of it can be made here: this Debian
# release has no archive of ARCH to build it against, or its libc6, which
# dh_shlibdeps reads, is not installed (cmake/packages.cmake).
cmake_minimum_required(VERSION 3.25)
set(top ${CMAKE_CURRENT_LIST_DIR}/..)
file(READ "${top}/CMakePresets.json" json)

include(${top}/cmake/preset-variables.cmake)

if(PACKAGES STREQUAL "release" OR DEBS)
  set(SHIPPED ON)
elseif(PACKAGES AND NOT PACKAGES STREQUAL "test-all")
  message(FATAL_ERROR "PACKAGES=test-all or release, not '${PACKAGES}'")
endif()
set(names "")
string(JSON n LENGTH "${json}" workflowPresets)
math(EXPR last "${n} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${json}" workflowPresets ${i} name)
  # The scripts build, test and pack a configuration by its one name.
  string(JSON k LENGTH "${json}" workflowPresets ${i} steps)
  math(EXPR k "${k} - 1")
  foreach(j RANGE ${k})
    string(JSON step GET "${json}" workflowPresets ${i} steps ${j} name)
    if(NOT step STREQUAL name)
      message(FATAL_ERROR "CMakePresets.json: the workflow preset ${name} runs the preset ${step}, not its own name's")
    endif()
  endforeach()
  set(MARKER_CHECK_SHIPPED OFF)
  if(SHIPPED)
    marker_check_preset_variables(${name})
  endif()
  if(MARKER_CHECK_SHIPPED OR NOT SHIPPED)
    string(APPEND names "${name}\n")
  endif()
endforeach()
if(names STREQUAL "")
  message(FATAL_ERROR "CMakePresets.json: no configuration found")
endif()
string(REGEX REPLACE "\n$" "" names "${names}")
if(DEBS)
  include(${top}/packaging/download-name.cmake)
  include(${top}/cmake/packages.cmake)
  marker_check_deb_archs(archs)
  cmake_host_system_information(RESULT cpu QUERY OS_PLATFORM)
  string(REPLACE "\n" ";" names "${names}")
  set(lines "")
  foreach(preset IN LISTS names)
    marker_check_preset_download(${preset} ${CMAKE_HOST_SYSTEM_NAME} ${cpu} kind cpu_of arch)
    if(NOT kind STREQUAL "DEB")
      continue()
    endif()
    marker_check_debian_arch(native)
    marker_check_missing(libc libc6:${arch})
    marker_check_debian_release(release)
    if(NOT arch IN_LIST archs)
      string(APPEND lines "${preset} - ${arch}: Debian ${release}'s archive has none to build it against\n")
    elseif(libc AND NOT arch STREQUAL native)
      string(APPEND lines "${preset} - ${arch}: ${libc}, which dh_shlibdeps reads, is not installed\n")
    else()
      string(APPEND lines "${preset} ${arch}\n")
    endif()
  endforeach()
  string(REGEX REPLACE "\n$" "" lines "${lines}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${lines}")
  return()
endif()
if(NOT PACKAGES)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${names}")
  return()
endif()

include(${top}/cmake/packages.cmake)
# The packages of one configuration, from the cache variables its preset
# sets; scripts/release builds without the code checks.
function(preset_packages preset required optional)
  marker_check_preset_variables(${preset})
  if(SHIPPED)
    set(MARKER_CHECK_CODE_CHECKS OFF)
  endif()
  marker_check_packages(need want)
  set(${required} ${need} PARENT_SCOPE)
  set(${optional} ${want} PARENT_SCOPE)
endfunction()

set(packages ${MARKER_CHECK_RELEASE_PACKAGES})
if(PACKAGES STREQUAL "test-all")
  list(APPEND packages ${MARKER_CHECK_TEST_ALL_PACKAGES})
endif()
set(optional)
string(REPLACE "\n" ";" names "${names}")
foreach(preset IN LISTS names)
  preset_packages(${preset} need want)
  list(APPEND packages ${need})
  list(APPEND optional ${want})
endforeach()
list(REMOVE_DUPLICATES packages)
list(REMOVE_DUPLICATES optional)
if(packages)
  list(REMOVE_ITEM optional ${packages})
endif()
if(LIST)
  list(JOIN packages "\n" packages)
  list(JOIN optional "\n" optional)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${packages}\n${optional}")
  return()
endif()
marker_check_missing(missing ${packages})
marker_check_missing(missing_optional ${optional})
if(missing OR missing_optional)
  marker_check_install(steps command ${missing} OPTIONAL ${missing_optional})
  set(out "")
  if(missing)
    list(JOIN missing " " missing)
    string(APPEND out "missing: ${missing}\n")
  endif()
  if(missing_optional)
    list(JOIN missing_optional " " missing_optional)
    string(APPEND out "optional: ${missing_optional}\n")
  endif()
  string(REPLACE "|" "\nstep: " steps "${steps}")
  string(APPEND out "step: ${steps}\n")
  if(steps_optional)
    string(REPLACE "|" "\noptional-step: " steps_optional "${steps_optional}")
    string(APPEND out "optional-step: ${steps_optional}\n")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${out}command: ${command}")
endif()
