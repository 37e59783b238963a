# The clang configuration: the host's clang++ in place of g++.
include(${CMAKE_CURRENT_LIST_DIR}/require-program.cmake)
require_program(CLANG_CXX clang clang++)
set(CMAKE_CXX_COMPILER ${CLANG_CXX})
