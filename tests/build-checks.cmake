# What every configuration checks of what it builds and ships, and the
# checks that the native GCC configuration runs for all.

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

# Checks of a plain build and of the scripts, which one configuration runs:
# the native GCC one.
if(NOT CMAKE_CROSSCOMPILING AND NOT MARKER_CHECK_STATIC_MUSL AND NOT MARKER_CHECK_SANITIZE
   AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_HOST_UNIX)
  # As a distributor builds it: no preset, flags of its own.
  add_test(NAME distributor_build
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/distributor
            -DCXX=${CMAKE_CXX_COMPILER} "-DCXXFLAGS=-D_FORTIFY_SOURCE=3" -P ${CMAKE_CURRENT_SOURCE_DIR}/check-distributor-build.cmake)
  # The reproducible check again, from a build tree inside a copy of the
  # sources that is not named build.
  add_test(NAME reproducible_in_source
    COMMAND ${CMAKE_COMMAND} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/in-source -DIN_SOURCE_AS=out ${reproducible})
  set_tests_properties(distributor_build reproducible_in_source PROPERTIES LABELS image)
  # The scripts' fixture is a git checkout of its own.
  require_program(GIT git git)
  add_test(NAME scripts
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-scripts.sh ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/scripts)
  set_tests_properties(scripts PROPERTIES SKIP_RETURN_CODE 77 LABELS harness)
  # The README's table of configurations against CMakePresets.json.
  add_test(NAME presets COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-presets.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(presets PROPERTIES LABELS harness)
  # The marker's text in the source alone, and README's table of statuses
  # the one every other text is made from.
  add_test(NAME stated_once COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
           -P ${CMAKE_CURRENT_SOURCE_DIR}/check-stated-once.cmake)
  set_tests_properties(stated_once PROPERTIES LABELS harness)
  # The README's table of downloads against what the shipped presets make.
  add_test(NAME download_table
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
            -DHOST_SYSTEM=${CMAKE_HOST_SYSTEM_NAME} -DHOST_CPU=${CMAKE_HOST_SYSTEM_PROCESSOR}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/check-download-table.cmake)
  set_tests_properties(download_table PROPERTIES LABELS harness)
  # The docs' and the man page's console examples, run as shown: an example
  # that drifts from what the program or the tree does fails here.
  file(GLOB docs ${PROJECT_SOURCE_DIR}/docs/*.md)
  add_test(NAME examples
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/run-examples.sh --program $<TARGET_FILE:marker_check>
            ${PROJECT_SOURCE_DIR}/README.md ${docs} ${PROJECT_BINARY_DIR}/marker_check.1)
  set_tests_properties(examples PROPERTIES LABELS harness)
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
  add_test(NAME run_cost
    COMMAND ${CMAKE_COMMAND} -DVALGRIND=${VALGRIND} -DMAX_RSS=$<TARGET_FILE:max_rss>
            -DPROGRAM=$<TARGET_FILE:marker_check> -DMARKER=${MARKER_CHECK_MARKER}
            -DSTATIC=${MARKER_CHECK_STATIC_MUSL} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/run-cost
            -P ${CMAKE_CURRENT_SOURCE_DIR}/check-cost.cmake)
  set_tests_properties(run_cost PROPERTIES LABELS image SKIP_REGULAR_EXPRESSION "skipped: ")
endif()

# What the build tree packs, packed as scripts/release packs it, and run
# natively, or under Node or Wine, which those builds' tests need anyway.
# The sanitizers' runtimes are libraries of their own, so their .deb is not
# held to loading libc alone.
if(CMAKE_HOST_UNIX)
  require_program(FAKEROOT fakeroot fakeroot)
  if(marker_check_package STREQUAL "DEB" AND NOT CMAKE_CROSSCOMPILING)  # cpack's dpkg-shlibdeps
    require_program(DPKG_SHLIBDEPS dpkg-dev dpkg-shlibdeps)
    require_program(FILE_COMMAND file file)
  endif()
  add_test(NAME packages
    COMMAND ${CMAKE_COMMAND} -DPACK=${PROJECT_SOURCE_DIR}/scripts/pack -DBUILD_DIR=${PROJECT_BINARY_DIR}
            -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/packages -DKIND=${marker_check_package}
            -DVERSION=${PROJECT_VERSION} -DCPU=${CMAKE_SYSTEM_PROCESSOR}
            -DPROGRAM=$<TARGET_FILE_NAME:marker_check> -DBUILT=$<TARGET_FILE:marker_check>
            -DRUN=$<OR:$<NOT:$<BOOL:${CMAKE_CROSSCOMPILING}>>,$<PLATFORM_ID:WASI,Windows>> -DWASMEDGE=${WASMEDGE}
            -DBUN=${BUN} -DDENO=${DENO} -DDENO_DIR=${PROJECT_BINARY_DIR}/deno
            -DREADELF=$<$<AND:$<PLATFORM_ID:Linux>,$<NOT:$<BOOL:${MARKER_CHECK_SANITIZE}>>>:${CMAKE_READELF}>
            -P ${CMAKE_CURRENT_SOURCE_DIR}/check-packages.cmake)
  set_tests_properties(packages PROPERTIES LABELS image)
endif()

add_test(NAME install
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install
          -DKIND=${marker_check_package} -DPROGRAM=$<TARGET_FILE_NAME:marker_check>
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check-install.cmake)
set_tests_properties(install PROPERTIES LABELS image)

if(CMAKE_HOST_UNIX)
  require_program(MAN man-db man)
  add_test(NAME man_page
    COMMAND ${CMAKE_COMMAND} -DMAN=${MAN} -DPAGE=${PROJECT_BINARY_DIR}/marker_check.1
            -P ${CMAKE_CURRENT_SOURCE_DIR}/check-man.cmake)
  set_tests_properties(man_page PROPERTIES LABELS image)
endif()
