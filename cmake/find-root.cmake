# What a cross build's toolchain file includes once it has set
# CMAKE_FIND_ROOT_PATH: libraries, headers and packages are the target's,
# found under that root alone; programs are this machine's, found outside it.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
