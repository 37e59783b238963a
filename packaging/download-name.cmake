# What a download is, and what it is called: packaging.cmake makes each
# download by these names, and tests/check-download-table.cmake holds the
# README's table of downloads to them, so that the two cannot drift.  It
# needs nothing but CMake and, for a .deb, dpkg: no toolchain.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/debian-arch.cmake)

# marker_check_download_kind(<var> <system name> <static musl>) sets <var>
# to the kind of download a build makes: ZIP for Windows, WASI for a WASI
# module, TGZ for a static musl program and DEB for any other Linux one.
function(marker_check_download_kind var system static)
  if(system STREQUAL "Windows")
    set(kind ZIP)
  elseif(system STREQUAL "WASI")
    set(kind WASI)
  elseif(static)
    set(kind TGZ)
  else()
    set(kind DEB)
  endif()
  set(${var} ${kind} PARENT_SCOPE)
endfunction()

# marker_check_download_name(<var> <kind> <version> <cpu> [<Debian arch>])
# sets <var> to the download's file name; a .deb is named by its Debian
# architecture, the others by CMake's name of the CPU.
function(marker_check_download_name var kind version cpu)
  if(kind STREQUAL "ZIP")
    set(name marker_check-${version}-${cpu}-windows.zip)
  elseif(kind STREQUAL "TGZ")
    set(name marker_check-${version}-${cpu}-linux.tar.gz)
  elseif(kind STREQUAL "WASI")
    set(name marker_check-${version}-${cpu}-wasi.tar.gz)
  elseif(kind STREQUAL "DEB" AND ARGC EQUAL 5)
    set(name marker-check_${version}_${ARGV4}.deb)
  else()
    message(FATAL_ERROR "marker_check_download_name: no name for a download of kind '${kind}' (${ARGN})")
  endif()
  set(${var} ${name} PARENT_SCOPE)
endfunction()
