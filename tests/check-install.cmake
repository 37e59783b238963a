# usage: cmake -DBUILD_DIR=... -DWORK_DIR=... -DKIND=ZIP|TGZ|WASI|DEB -DPROGRAM=marker_check
#              -DDOCDIR=share/doc/marker_check -P check-install.cmake
# Installs BUILD_DIR under a scratch prefix and fails unless it holds
# exactly the files a user's prefix should: the program in bin/, the man
# page in share/man/man1/ and the documents in share/doc/, whatever the
# download's own layout.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

if(KIND STREQUAL "DEB" OR KIND STREQUAL "TGZ")
  set(want bin/${PROGRAM} ${DOCDIR}/LICENSE ${DOCDIR}/README.md share/man/man1/marker_check.1)
elseif(KIND STREQUAL "ZIP")
  set(want bin/${PROGRAM} bin/wine-run.sh ${DOCDIR}/LICENSE ${DOCDIR}/README.md)
elseif(KIND STREQUAL "WASI")
  # The module by the name the README gives, whatever the build called it.
  set(want bin/marker_check.wasm bin/wasi-run.cjs bin/wasmedge-run.sh ${DOCDIR}/LICENSE
           ${DOCDIR}/README.md)
else()
  message(FATAL_ERROR "unknown KIND '${KIND}'")
endif()

file(GLOB_RECURSE have RELATIVE ${WORK_DIR} ${WORK_DIR}/*)
list(SORT have)
list(SORT want)
if(NOT have STREQUAL want)
  list(JOIN have "\n  " have)
  list(JOIN want "\n  " want)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} gave\n  ${have}\nwant\n  ${want}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
