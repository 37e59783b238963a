# Linux, natively and under qemu-user: the table, the driver's own checks and
# the image's.
if(CMAKE_CROSSCOMPILING)
  # A foreign program the driver starts would need binfmt_misc, which is the
  # machine's to set up, not ours: the driver, a program of this machine,
  # starts it through qemu-user, which finds a dynamic program's libraries
  # through QEMU_LD_PREFIX.
  marker_check_host_driver(EMULATOR ${MARKER_CHECK_EMULATOR})
  get_filename_component(through ${MARKER_CHECK_EMULATOR} NAME)
  set(environment)
  if(NOT MARKER_CHECK_STATIC_MUSL)
    set(environment ${MARKER_CHECK_QEMU_ENVIRONMENT})
  endif()
else()
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR "GoogleTest not found: install the Debian package libgtest-dev, "
            "or configure with -DBUILD_TESTING=OFF")
  endif()
  marker_check_driver(PROGRAM $<TARGET_FILE:marker_check>)
  add_dependencies(driver marker_check)
  set(through nothing)
  set(environment)
endif()
marker_check_table(THROUGH ${through} ENVIRONMENT ${environment})
marker_check_driver_checks(${environment})
# tests/driver-self-test.cmake: its stand-ins are built as the tests' programs are,
# dynamic even where the program is static.
set(driver_environment ${environment})
if(CMAKE_CROSSCOMPILING)
  set(driver_environment ${MARKER_CHECK_QEMU_ENVIRONMENT})
endif()

set(elf_checks)
if(NOT MARKER_CHECK_STATIC_MUSL)
  add_executable(hardening_probe hardening_probe.cpp)
  target_link_libraries(hardening_probe PRIVATE marker_check_hardening)
  list(APPEND elf_checks -DPROBE=$<TARGET_FILE:hardening_probe>)
  if(NOT MARKER_CHECK_SANITIZE)  # the sanitizers' runtime imports much more
    list(APPEND elf_checks -DIMPORTS=ON)
  endif()
else()
  list(APPEND elf_checks -DMAP=${MARKER_CHECK_LINK_MAP})  # static-musl.cmake's
endif()
# With the flags it was built with: a distributor's may promise more.
add_test(NAME elf_image
  COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF} -DEXE=$<TARGET_FILE:marker_check>
          -DSTATIC=${MARKER_CHECK_STATIC_MUSL} ${elf_checks} "-DFLAGS=${CMAKE_CXX_FLAGS}"
          -DCXX=${CMAKE_CXX_COMPILER} "-DOBJECTS=$<TARGET_OBJECTS:marker_check>"
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check-elf.cmake)
set_tests_properties(elf_image PROPERTIES LABELS image)

