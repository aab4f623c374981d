# Writes OUTPUT: one add_test per GoogleTest suite that EXECUTABLE lists, with the label LABEL
# and a JSON report under REPORTS (gtest_suites.cmake says why). Run with cmake -P.
execute_process(
  COMMAND ${EXECUTABLE} --gtest_list_tests
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${status}):\n${listing}")
endif()

# A suite's line starts in the first column with its name and a '.'; its cases follow,
# indented. Other first-column lines (gtest_main's greeting) hold a blank before any '.'.
string(REGEX MATCHALL "\n[A-Za-z_][A-Za-z0-9_/]*\\." suites "\n${listing}")
set(script "")
foreach(suite IN LISTS suites)
  string(REGEX REPLACE "^\n(.*)\\.$" "\\1" suite "${suite}")
  string(REPLACE "/" "-" report "${suite}")
  string(APPEND script
         "add_test([==[${suite}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==]"
         " [==[--gtest_output=json:${REPORTS}/${report}.json]==])\n"
         "set_tests_properties([==[${suite}]==] PROPERTIES LABELS ${LABEL})\n")
endforeach()
file(WRITE ${OUTPUT} "${script}")
