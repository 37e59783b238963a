# What every configuration checks of what it builds and packs; and, in the
# native GCC configuration alone, a distributor's build.

# The same configuration, built twice elsewhere, must give the same bytes.
# Not under the sanitizers, whose diagnostics hold the source's full path.
if(NOT MARKER_CHECK_SANITIZE)
  set(config)
  if(CMAKE_TOOLCHAIN_FILE)
    file(RELATIVE_PATH toolchain ${PROJECT_SOURCE_DIR} ${CMAKE_TOOLCHAIN_FILE})
    set(parameters)  # what the toolchain file was given
    foreach(var IN LISTS CMAKE_TRY_COMPILE_PLATFORM_VARIABLES)
      list(APPEND parameters ${var}=${${var}})
    endforeach()
    list(JOIN parameters "," parameters)
    set(config -DTOOLCHAIN=${toolchain} -DPARAMETERS=${parameters})
  else()
    set(config -DCXX=${CMAKE_CXX_COMPILER})
  endif()
  set(reproducible -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBINARY_DIR=${PROJECT_BINARY_DIR}
      -DPROGRAM=$<TARGET_FILE_NAME:marker_check> -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DSTATIC=${MARKER_CHECK_STATIC_MUSL} ${config} -P ${CMAKE_CURRENT_SOURCE_DIR}/check-reproducible.cmake)
  add_test(NAME reproducible
    COMMAND ${CMAKE_COMMAND} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/reproducible ${reproducible})
  set_tests_properties(reproducible PROPERTIES LABELS image)
endif()

# A plain build, as a distributor makes it, checked by the native GCC
# configuration alone.
if(NOT CMAKE_CROSSCOMPILING AND NOT MARKER_CHECK_STATIC_MUSL AND NOT MARKER_CHECK_SANITIZE
   AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_HOST_UNIX)
  # As a distributor builds it: no preset, flags of its own, which win.
  add_test(NAME distributor_build
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/distributor
            -DCXX=${CMAKE_CXX_COMPILER} "-DCXXFLAGS=-D_FORTIFY_SOURCE=3 -fstack-protector-all"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/check-distributor-build.cmake)
  # The reproducible check again, from a build tree inside a copy of the
  # sources that is not named build.
  add_test(NAME reproducible_in_source
    COMMAND ${CMAKE_COMMAND} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/in-source -DIN_SOURCE_AS=out ${reproducible})
  set_tests_properties(distributor_build reproducible_in_source PROPERTIES LABELS image)
endif()

# What a run of a shipped Linux program costs, against the benchmark's
# targets; natively, and not under the sanitizers, which cost far more.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING AND NOT MARKER_CHECK_SANITIZE
   AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_program(VALGRIND valgrind)  # only this test needs it: check-cost.cmake says what to install
  add_executable(max_rss max_rss.cpp)
  target_link_libraries(max_rss PRIVATE marker_check_warnings)
  # Static, so that its own pages, which its child holds until the exec,
  # are few.
  target_link_options(max_rss PRIVATE -static)
  set(cost_check -DVALGRIND=${VALGRIND} -DMAX_RSS=$<TARGET_FILE:max_rss> -DMARKER=${MARKER_CHECK_MARKER}
      -DSTATIC=${MARKER_CHECK_STATIC_MUSL} -P ${CMAKE_CURRENT_SOURCE_DIR}/check-cost.cmake)
  add_test(NAME run_cost
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:marker_check> -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/run-cost
            ${cost_check})
  set_tests_properties(run_cost PROPERTIES LABELS image SKIP_REGULAR_EXPRESSION "skipped: ")

  # The cost check against programs that cost more: each stand-in is
  # tests/costly_program.cpp, built with the program's own options, and
  # passes only if check-cost.cmake fails it, naming the bound.  Where the
  # kernel gives no size, the size's stand-in skips.
  if(MARKER_CHECK_STATIC_MUSL)
    set(instructions_bound "instructions: [0-9]+, over its bound: under 2000")
  else()
    set(instructions_bound "instructions: [0-9]+, over its bound: /bin/true's [0-9]+ and")
  endif()
  set(size_bound "maximum resident set size, kB: [0-9]+, over its bound")
  # cost  bound
  set(stand_ins
    spends_100000_instructions "${instructions_bound}"
    touches_16_mb              "${size_bound}")
  while(stand_ins)
    list(POP_FRONT stand_ins cost bound)
    set(name costly-${cost})
    string(TOUPPER ${cost} define)
    add_executable(${name} costly_program.cpp)
    foreach(property COMPILE_OPTIONS COMPILE_FEATURES LINK_OPTIONS LINK_LIBRARIES)
      get_target_property(value marker_check ${property})
      if(value)
        # The link map is the program's, which elf_image reads.
        list(FILTER value EXCLUDE REGEX "-Map=")
        set_property(TARGET ${name} PROPERTY ${property} ${value})
      endif()
    endforeach()
    target_compile_definitions(${name} PRIVATE STAND_IN_${define} MARKER_CHECK_MARKER="${MARKER_CHECK_MARKER}"
                               ${MARKER_CHECK_STATUS_DEFINITIONS})
    add_test(NAME run_cost/${cost}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/run-cost-${cost}
              ${cost_check})
    set_tests_properties(run_cost/${cost} PROPERTIES LABELS harness PASS_REGULAR_EXPRESSION "${bound}")
  endwhile()
  set_tests_properties(run_cost/touches_16_mb PROPERTIES SKIP_REGULAR_EXPRESSION "max_rss gives no figure: ")
endif()

# What the build tree packs, packed as scripts/release packs it, and run
# natively, or under Node or Wine, which those builds' tests need anyway.
if(CMAKE_HOST_UNIX AND NOT marker_check_package STREQUAL "DEB")
  require_program(FAKEROOT fakeroot fakeroot)
  # The WASI runtimes found, as NAME=PROGRAM (tests/wasi.cmake).
  list(JOIN MARKER_CHECK_WASI_FOUND "|" runtimes_found)
  add_test(NAME packages
    COMMAND ${CMAKE_COMMAND} -DPACK=${PROJECT_SOURCE_DIR}/scripts/pack-download -DBUILD_DIR=${PROJECT_BINARY_DIR}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/packages -DKIND=${marker_check_package}
            -DVERSION=${PROJECT_VERSION} -DCPU=${CMAKE_SYSTEM_PROCESSOR}
            -DPROGRAM=$<TARGET_FILE_NAME:marker_check> -DBUILT=$<TARGET_FILE:marker_check>
            -DRUN=$<OR:$<NOT:$<BOOL:${CMAKE_CROSSCOMPILING}>>,$<PLATFORM_ID:WASI,Windows>>
            "-DRUNTIMES=${runtimes_found}" -DRUNTIMES_BUILD=${PROJECT_BINARY_DIR}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/check-packages.cmake)
  set_tests_properties(packages PROPERTIES LABELS image)
endif()

# A .deb is made by Debian's own tools from the working tree's debian/, for
# the architecture that this configuration builds with GCC (so neither in
# clang's nor in the sanitizers'), and only in the project's checkout: a
# distribution's sources have no debian/ of ours, and its build is not to
# build itself.  Debian 12 has no archive of riscv64 to build against.
if(CMAKE_HOST_UNIX AND marker_check_package STREQUAL "DEB" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND NOT MARKER_CHECK_SANITIZE AND MARKER_CHECK_PROJECT_CHECKS AND EXISTS ${PROJECT_SOURCE_DIR}/debian/control)
  if(CMAKE_CROSSCOMPILING)
    marker_check_debian_arch(arch ${MARKER_CHECK_CROSS_TRIPLE})
  else()
    marker_check_debian_arch(arch)
  endif()
  marker_check_deb_archs(archs)
  set(libc)
  if(CMAKE_CROSSCOMPILING AND arch IN_LIST archs)
    marker_check_missing(libc libc6:${arch})
  endif()
  if(libc)
    # dh_shlibdeps reads the Depends from the target's libc6, which a
    # mirror may not hold (cmake/packages.cmake).
    marker_check_install(steps command ${libc})
    add_test(NAME packages
      COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${libc} is not installed, whose symbols dh_shlibdeps reads for the"
              ".deb's Depends; this installs it, where the mirror has it: ${command}")
    set_tests_properties(packages PROPERTIES LABELS image SKIP_REGULAR_EXPRESSION "skipped: ")
  elseif(arch IN_LIST archs)
    require_program(DPKG_BUILDPACKAGE dpkg-dev dpkg-buildpackage)
    require_program(DH debhelper dh)
    add_test(NAME packages
      COMMAND ${CMAKE_COMMAND} -DPACK=${PROJECT_SOURCE_DIR}/scripts/build-deb -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
              -DBUILD_DIR=${PROJECT_BINARY_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/packages -DKIND=DEB
              -DARCH=${arch} -DVERSION=${PROJECT_VERSION} -DPROGRAM=$<TARGET_FILE_NAME:marker_check>
              -DREADELF=${CMAKE_READELF} -DRUN=$<NOT:$<BOOL:${CMAKE_CROSSCOMPILING}>>
              -P ${CMAKE_CURRENT_SOURCE_DIR}/check-packages.cmake)
    set_tests_properties(packages PROPERTIES LABELS image FIXTURES_SETUP deb)
    if(NOT CMAKE_CROSSCOMPILING)
      # Installed with apt in a fresh root of this release, where the table
      # runs against it, then purged.
      add_executable(in_root in_root.cpp)
      target_link_libraries(in_root PRIVATE marker_check_warnings)
      add_test(NAME deb_installs
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-deb-installs.sh ${CMAKE_CURRENT_BINARY_DIR}/packages
                ${CMAKE_CURRENT_BINARY_DIR}/deb-installs $<TARGET_FILE:driver> $<TARGET_FILE:in_root>)
      set_tests_properties(deb_installs PROPERTIES LABELS image FIXTURES_REQUIRED deb
                           SKIP_REGULAR_EXPRESSION "skipped: ")
    endif()
  else()
    marker_check_debian_release(release)
    add_test(NAME packages
      COMMAND ${CMAKE_COMMAND} -E echo "skipped: Debian ${release}'s archive has no ${arch}, so no .deb of it is made here")
    set_tests_properties(packages PROPERTIES LABELS image SKIP_REGULAR_EXPRESSION "skipped: ")
  endif()
endif()

add_test(NAME install
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install
          -DKIND=${marker_check_package} -DPROGRAM=$<TARGET_FILE_NAME:marker_check> -DDOCDIR=${CMAKE_INSTALL_DOCDIR}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check-install.cmake)
set_tests_properties(install PROPERTIES LABELS image)

if(CMAKE_HOST_UNIX)
  require_program(MAN man-db man)
  add_test(NAME man_page
    COMMAND ${CMAKE_COMMAND} -DMAN=${MAN} -DPAGE=${PROJECT_BINARY_DIR}/marker_check.1
            -P ${CMAKE_CURRENT_SOURCE_DIR}/check-man.cmake)
  set_tests_properties(man_page PROPERTIES LABELS image)
endif()
