# Checks of the project's own files (scripts, presets, docs, examples),
# which one configuration runs for all: the native GCC one.  Not in a
# distribution's build, which has the sources but not the checkout.
if(MARKER_CHECK_PROJECT_CHECKS AND NOT CMAKE_CROSSCOMPILING AND NOT MARKER_CHECK_STATIC_MUSL AND NOT MARKER_CHECK_SANITIZE
   AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_HOST_UNIX)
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
  # Every path of the tree that the docs name is there.
  add_test(NAME doc_paths COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-doc-paths.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(doc_paths PROPERTIES LABELS harness)
endif()

# Every configuration holds docs/testing.md's table to its own tests.
if(MARKER_CHECK_PROJECT_CHECKS AND CMAKE_HOST_UNIX)
  add_test(NAME test_map COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-map.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  set_tests_properties(test_map PROPERTIES SKIP_RETURN_CODE 77 LABELS harness)
endif()
