# CMake 3.25 knows no WASI.  All the build needs to know of it: a command is
# one module, named <name>.wasm.
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
