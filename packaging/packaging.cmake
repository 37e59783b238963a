# What `cmake --install` puts where, and what `cpack` makes of it: one
# download per configuration.
#   ZIP   Windows       marker_check-<version>-<cpu>-windows.zip, with the Wine runner
#   TGZ   static musl   marker_check-<version>-<cpu>-linux.tar.gz
#   WASI  WASI          marker_check-<version>-wasm32-wasi.tar.gz, with the runners
#   DEB   other Linux   no archive: Debian's own tools make marker-check_<version>-<revision>_<arch>.deb
#                       from debian/, out of what this installs
# The archives hold one folder with everything flat in it.  Every mode is
# set here, not by the umask, and every date comes from SOURCE_DATE_EPOCH
# when it is set; scripts/pack-download pins what cpack itself would take
# from its environment.
# Which kind, and each download's name, come from download-name.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/download-name.cmake)
marker_check_download_kind(marker_check_package "${CMAKE_SYSTEM_NAME}" "${MARKER_CHECK_STATIC_MUSL}")
if(marker_check_package STREQUAL "ZIP")
  set(readme windows)
  set(platform "Windows x86-64")
elseif(marker_check_package STREQUAL "WASI")
  set(readme wasi)
  set(platform "WebAssembly (wasm32-wasi)")
elseif(marker_check_package STREQUAL "TGZ")
  set(readme linux)
  set(platform "Linux ${CMAKE_SYSTEM_PROCESSOR}")
else()
  set(readme debian)
  set(platform "Debian")
endif()

# Each download ships a README for its users, made of what the program does
# and how to run it there (packaging/readme/); the tree's README.md is the
# developers'.  The packages test checks that its links stay inside the
# download and runs its examples there.
set(readme_parts ${CMAKE_CURRENT_LIST_DIR}/readme/about.md.in ${CMAKE_CURRENT_LIST_DIR}/readme/${readme}.md.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme_parts})
set(readme_text)
foreach(part IN LISTS readme_parts)
  file(READ ${part} text)
  string(APPEND readme_text "${text}")
endforeach()
if(readme STREQUAL "wasi")
  # The version that the tests pin of each runtime from npm, for the
  # README's command that installs them: MARKER_CHECK_<PROGRAM>_VERSION.
  include(${PROJECT_SOURCE_DIR}/cmake/wasi-runtimes.cmake)
  marker_check_wasi_runtimes(runtimes)
  foreach(runtime IN LISTS runtimes)
    marker_check_wasi_runtime(${runtime} r)
    if(r_npm)
      set(pins ${MARKER_CHECK_WASI_RUNTIMES_DIR}/${r_npm}/package.json)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pins})
      file(READ ${pins} pins)
      string(JSON MARKER_CHECK_${r_variable}_VERSION GET "${pins}" dependencies ${r_program})
    endif()
  endforeach()
endif()
set(MARKER_CHECK_DOWNLOAD_README ${PROJECT_BINARY_DIR}/download/README.md)
file(CONFIGURE OUTPUT ${MARKER_CHECK_DOWNLOAD_README} CONTENT "${readme_text}" @ONLY)

set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(program_mode ${file_mode} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${program_mode})

if(marker_check_package STREQUAL "DEB")
  # What a user's prefix holds; debian/rules maps it onto Debian's layout.
  install(TARGETS marker_check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} PERMISSIONS ${program_mode})
  install(FILES ${MARKER_CHECK_DOWNLOAD_README} LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} PERMISSIONS ${file_mode})
  install(FILES ${PROJECT_BINARY_DIR}/marker_check.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 PERMISSIONS ${file_mode})
  return()
endif()

set(CPACK_PACKAGE_VENDOR "the marker_check authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_README ${MARKER_CHECK_DOWNLOAD_README})
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR ${marker_check_package})
# Packing never rewrites the program: it is linked stripped
# (build-options.cmake), and the packages test compares it with the build's.
set(CPACK_STRIP_FILES OFF)
if(marker_check_package STREQUAL "WASI")
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${program_mode})

marker_check_download_name(download ${marker_check_package} ${PROJECT_VERSION} ${CMAKE_SYSTEM_PROCESSOR})
# cpack adds the extension, and names the archive's one folder so too.
string(REGEX REPLACE "\\.(zip|tar\\.gz)$" "" CPACK_PACKAGE_FILE_NAME ${download})
set(mode ${program_mode})
if(marker_check_package STREQUAL "WASI")
  # The module is no program the system can start: the runners beside it
  # are, one for Node and one for WasmEdge.
  set(mode ${file_mode})
  install(PROGRAMS packaging/wasi/wasi-run.cjs packaging/wasi/wasmedge-run.sh DESTINATION ${CMAKE_INSTALL_BINDIR}
          PERMISSIONS ${program_mode})
elseif(marker_check_package STREQUAL "ZIP")
  # On Linux, the runner the tests use starts the program under Wine.
  install(PROGRAMS packaging/windows/wine-run.sh DESTINATION ${CMAKE_INSTALL_BINDIR} PERMISSIONS ${program_mode})
endif()
install(TARGETS marker_check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} PERMISSIONS ${mode})
install(FILES ${MARKER_CHECK_DOWNLOAD_README} LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} PERMISSIONS ${file_mode})
if(marker_check_package STREQUAL "TGZ")
  install(FILES ${PROJECT_BINARY_DIR}/marker_check.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          PERMISSIONS ${file_mode})
endif()
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/flatten-archive.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/sort-archive.cmake)

include(CPack)
