# The Windows program's own options, beside the toolchain's
# (mingw-w64-x86_64.cmake).
# Arguments must reach the program as typed, so say so rather than rely on
# the runtime's build default; static GCC runtimes leave msvcrt.dll and
# KERNEL32.dll as the only imports.
target_link_libraries(marker_check PRIVATE -l:CRT_noglob.o)
target_link_options(marker_check PRIVATE -static)

# The manifest makes the ANSI code page UTF-8 (Windows 10 1903 and later);
# under any other, Windows converts each argument to it with a best-fit
# table, and look-alikes such as U+FF34 become the marker's letters.
# windres reads the manifest on its own, so the build is told of it.
enable_language(RC)
configure_file(src/marker_check.manifest.in marker_check.manifest @ONLY)
add_library(marker_check_manifest OBJECT src/marker_check.rc)
target_include_directories(marker_check_manifest PRIVATE ${PROJECT_BINARY_DIR})
set_source_files_properties(src/marker_check.rc PROPERTIES OBJECT_DEPENDS ${PROJECT_BINARY_DIR}/marker_check.manifest)
target_link_libraries(marker_check PRIVATE marker_check_manifest)
