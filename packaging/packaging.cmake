# What `cmake --install` puts where, and what `cpack` makes of it: one
# download per configuration.
#   ZIP   Windows       marker_check-<version>-<cpu>-windows.zip, with the Wine runner
#   TGZ   static musl   marker_check-<version>-<cpu>-linux.tar.gz
#   WASI  WASI          marker_check-<version>-wasm32-wasi.tar.gz, with the runners
#   DEB   other Linux   marker-check_<version>_<arch>.deb
# The archives hold one folder with everything flat in it; the .deb holds the
# tree Debian's policy asks for.  Every mode is set here, not by the umask,
# and every date comes from SOURCE_DATE_EPOCH when it is set;
# scripts/pack-download pins what cpack itself would take from its environment.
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
set(MARKER_CHECK_DOWNLOAD_README ${PROJECT_BINARY_DIR}/download/README.md)
file(CONFIGURE OUTPUT ${MARKER_CHECK_DOWNLOAD_README} CONTENT "${readme_text}" @ONLY)

set(CPACK_PACKAGE_VENDOR "the marker_check authors")
set(CPACK_PACKAGE_CONTACT "marker_check authors <marker-check@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The description's words, wrapped to 72 columns as Debian wants them.
string(CONCAT words "marker_check writes the line ${MARKER_CHECK_MARKER} to standard output every time it runs. "
    "Its exit status is ${MARKER_CHECK_STATUS_TEXT}. It reads no input, files, environment or options, "
    "and writes nothing to standard error.")
string(REPLACE ";" "\\;" words "${words}")
string(REPLACE " " ";" words "${words}")
set(CPACK_PACKAGE_DESCRIPTION "")
set(line "")
foreach(word IN LISTS words)
  string(LENGTH "${line} ${word}" length)
  if(line AND length GREATER 72)
    string(APPEND CPACK_PACKAGE_DESCRIPTION "${line}\n")
    set(line "${word}")
  elseif(line)
    string(APPEND line " ${word}")
  else()
    set(line "${word}")
  endif()
endforeach()
string(APPEND CPACK_PACKAGE_DESCRIPTION "${line}")
set(CPACK_RESOURCE_FILE_README ${MARKER_CHECK_DOWNLOAD_README})
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR ${marker_check_package})
# Packing never rewrites the program: it is linked stripped
# (build-options.cmake), and the packages test compares it with the build's.
set(CPACK_STRIP_FILES OFF)
if(marker_check_package STREQUAL "WASI")
  set(CPACK_GENERATOR TGZ)
endif()

set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(program_mode ${file_mode} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${program_mode})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${program_mode})

if(marker_check_package STREQUAL "DEB")
  # A Debian package name may not hold an underscore; the command keeps it.
  set(CPACK_DEBIAN_PACKAGE_NAME marker-check)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(CMAKE_CROSSCOMPILING)
    # dpkg would name the host's architecture, and dpkg-shlibdeps reads only
    # the host's libraries: name the target's, and let cpack derive the
    # Depends from the program itself (deb/depends.cmake).
    marker_check_debian_arch(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CMAKE_LIBRARY_ARCHITECTURE})
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackDebDepends.cmake)
    string(CONCAT depends_script "set(program [[$<TARGET_FILE:marker_check>]])\n" "set(readelf [[${CMAKE_READELF}]])\n"
           "include([[${CMAKE_CURRENT_LIST_DIR}/deb/depends.cmake]])\n")
    file(GENERATE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT "${depends_script}")
  else()
    marker_check_debian_arch(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  endif()
  # Where dpkg cannot say, there is no .deb to make, and cpack says so.
  if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    marker_check_download_name(CPACK_DEBIAN_FILE_NAME DEB ${PROJECT_VERSION} ${CMAKE_SYSTEM_PROCESSOR}
                               ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
  endif()
  set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_PACKAGE_NAME})

  # Debian wants the license in a machine-readable copyright file (its text
  # indented, a blank line written " ."), a changelog, and both that and the
  # man page compressed with gzip -9n, which stores no name or date.  The
  # changelog's one entry is this version, dated by the sources.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
  string(REGEX REPLACE "^.*\nCopyright [^\n]*\n\n" "" license_text "${license_text}")
  string(STRIP "${license_text}" license_text)
  string(REPLACE "\n\n" "\n.\n" license_text " ${license_text}")
  string(REPLACE "\n" "\n " license_text "${license_text}")
  configure_file(packaging/deb/copyright.in copyright @ONLY)
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(packaging/deb/changelog.in changelog @ONLY)
  require_program(GZIP gzip gzip)
  execute_process(COMMAND ${GZIP} -9nkf changelog marker_check.1
                  WORKING_DIRECTORY ${PROJECT_BINARY_DIR} COMMAND_ERROR_IS_FATAL ANY)

  install(TARGETS marker_check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} PERMISSIONS ${program_mode})
  # Stripped as dh_strip would, in the build itself, so that what is tested
  # is what ships: the linker's strip leaves the compilers' versions in
  # .comment.
  add_custom_command(TARGET marker_check POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:marker_check> VERBATIM)
  install(FILES ${MARKER_CHECK_DOWNLOAD_README} ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
          DESTINATION ${docdir} PERMISSIONS ${file_mode})
  install(FILES ${PROJECT_BINARY_DIR}/marker_check.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          PERMISSIONS ${file_mode})
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb/installed-size.cmake)
else()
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
endif()

include(CPack)
