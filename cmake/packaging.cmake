# `cpack` in a build tree: a .tar.gz and a .deb on Linux, a .zip on Windows,
# each holding what `cmake --install` installs.
set(CPACK_PACKAGE_VENDOR "marker_check developers")
set(CPACK_PACKAGE_CONTACT "marker_check developers <marker_check@invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ DEB)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # dpkg would name the host's architecture, and dpkg-shlibdeps reads only the
  # host's libraries: name the target's, and let cpack derive the Depends from
  # the program itself (deb-depends.cmake).
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackDebDepends.cmake)
  string(CONCAT depends_script "set(program [[$<TARGET_FILE:marker_check>]])\n" "set(readelf [[${CMAKE_READELF}]])\n"
         "include([[${CMAKE_CURRENT_LIST_DIR}/deb-depends.cmake]])\n")
  file(GENERATE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT "${depends_script}")
endif()
include(CPack)
