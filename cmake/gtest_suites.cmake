# nfpa_gtest_suites(TARGET LABEL label) registers one ctest test per GoogleTest suite of TARGET,
# where gtest_discover_tests registers one per case.
#
# Under the sanitizers a process start costs about a tenth of a second, which one process per
# case pays some six hundred times. CMake's GoogleTest module (3.25) has no mode for whole
# suites, so this does what gtest_discover_tests does, a level up: after each link,
# gtest_suites_run.cmake lists the executable's suites (--gtest_list_tests) and writes the
# add_test calls that ctest reads from TEST_INCLUDE_FILES.
#
# A test is named as its suite, "Suite" or "Prefix/Suite" for a parameterised one, so that a
# name filter on the suite's start selects what it selected case by case; it runs
# --gtest_filter=Suite.* and writes the cases it ran to gtest/<Suite>.json in the build folder
# of TARGET ('/' as '-'), for scripts/test.sh to count.
set(NFPA_GTEST_SUITES_RUN ${CMAKE_CURRENT_LIST_DIR}/gtest_suites_run.cmake)

function(nfpa_gtest_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL" "")
  set(tests ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DEXECUTABLE=$<TARGET_FILE:${target}> -DLABEL=${arg_LABEL}
            -DREPORTS=${CMAKE_CURRENT_BINARY_DIR}/gtest -DOUTPUT=${tests}
            -P ${NFPA_GTEST_SUITES_RUN}
    BYPRODUCTS ${tests}
    VERBATIM)
  # Before the first build there is nothing to list: a test that fails says so.
  file(WRITE ${include}
       "if(EXISTS \"${tests}\")\n"
       "  include(\"${tests}\")\n"
       "else()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()
