# CMake 3.25 knows no WASI, and warns of a system without a platform file.
# Newer CMake (3.31 here) ships a WASI.cmake of its own, which is read
# instead of this one: what the build needs of the platform (the module's
# name) is therefore set in CMakeLists.txt.
