# What a download is, and what it is called: packaging.cmake makes each
# archive by these names, Debian's tools each .deb by the same, and
# tests/check-download-table.cmake holds the README's table of downloads
# to them, so that the two cannot drift.  It needs nothing but CMake and,
# for a .deb, dpkg: no toolchain.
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
# sets <var> to the download's file name: an archive's (ZIP, TGZ, WASI) by
# CMake's name of the CPU, the README that lies beside a zip (ZIP_README);
# a .deb (DEB) and the .buildinfo of its build (BUILDINFO) by its Debian
# version, <version>-<revision> (debian/changelog's), and architecture, as
# dpkg-deb and dpkg-genbuildinfo name them.
function(marker_check_download_name var kind version cpu)
  if(kind STREQUAL "ZIP")
    set(name marker_check-${version}-${cpu}-windows.zip)
  elseif(kind STREQUAL "ZIP_README")
    set(name marker_check-${version}-${cpu}-windows-README.md)
  elseif(kind STREQUAL "TGZ")
    set(name marker_check-${version}-${cpu}-linux.tar.gz)
  elseif(kind STREQUAL "WASI")
    set(name marker_check-${version}-${cpu}-wasi.tar.gz)
  elseif(kind STREQUAL "DEB" AND ARGC EQUAL 5)
    set(name marker-check_${version}_${ARGV4}.deb)
  elseif(kind STREQUAL "BUILDINFO" AND ARGC EQUAL 5)
    set(name marker-check_${version}_${ARGV4}.buildinfo)
  else()
    message(FATAL_ERROR "marker_check_download_name: no name for a download of kind '${kind}' (${ARGN})")
  endif()
  set(${var} ${name} PARENT_SCOPE)
endfunction()

# marker_check_source_downloads(<var> <version> <Debian version>) sets
# <var> to the sources' downloads: the tarball that git archive makes of
# the commit, and Debian's source package, that tarball as its .orig.tar.gz
# and debian/ as its .debian.tar.xz, as dpkg-source names them.
function(marker_check_source_downloads var version debian_version)
  set(${var} marker_check-${version}.tar.gz marker-check_${debian_version}.dsc marker-check_${version}.orig.tar.gz
      marker-check_${debian_version}.debian.tar.xz PARENT_SCOPE)
endfunction()

# marker_check_preset_download(<preset> <host system> <host cpu> <kind var> <cpu var> <arch var>)
# sets what the configure preset's build makes: the kind of its download,
# CMake's name of its CPU and, for a .deb, its Debian architecture.  Read
# from the cache variables that the preset sets, as CMake resolves it
# (cmake/preset-variables.cmake, which the caller includes), and from the
# text of its toolchain file, so that no other configuration's compilers
# need be installed; a preset without a toolchain builds for this machine.
function(marker_check_preset_download preset system cpu kind_var cpu_var arch_var)
  set(MARKER_CHECK_CROSS_TRIPLE)
  set(CMAKE_TOOLCHAIN_FILE)
  set(MARKER_CHECK_STATIC_MUSL OFF)
  marker_check_preset_variables(${preset})
  set(triple ${MARKER_CHECK_CROSS_TRIPLE})
  if(triple)
    # As cmake/linux-cross.cmake takes it.
    string(REGEX MATCH "^[^-]+" cpu ${triple})
  endif()
  if(CMAKE_TOOLCHAIN_FILE)
    file(STRINGS ${CMAKE_TOOLCHAIN_FILE} lines REGEX "^set\\(CMAKE_SYSTEM_(NAME|PROCESSOR) [^ )]+\\)")
    foreach(line IN LISTS lines)
      if(line MATCHES "^set\\(CMAKE_SYSTEM_NAME ([^ )]+)\\)")
        set(system ${CMAKE_MATCH_1})
      elseif(line MATCHES "^set\\(CMAKE_SYSTEM_PROCESSOR ([^ )]+)\\)")
        set(cpu ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endif()
  marker_check_download_kind(kind "${system}" "${MARKER_CHECK_STATIC_MUSL}")
  set(arch)
  if(kind STREQUAL "DEB" AND triple)
    marker_check_debian_arch(arch ${triple})
  elseif(kind STREQUAL "DEB")
    marker_check_debian_arch(arch)
  endif()
  set(${kind_var} ${kind} PARENT_SCOPE)
  set(${cpu_var} ${cpu} PARENT_SCOPE)
  set(${arch_var} "${arch}" PARENT_SCOPE)
endfunction()

# marker_check_debian_version(<var> <debian/changelog>) sets <var> to the
# version of the changelog's first entry, as dpkg-parsechangelog reads it.
function(marker_check_debian_version var changelog)
  file(STRINGS ${changelog} first LIMIT_COUNT 1)
  if(NOT first MATCHES "^[a-z0-9][-+.a-z0-9]* \\(([^) ]+)\\) ")
    message(FATAL_ERROR "${changelog}: its first line names no version: ${first}")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
