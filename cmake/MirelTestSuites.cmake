# Run by CTest when it starts (never by the configure step): lists the suites of one GoogleTest
# executable and writes one CTest test per suite into <output>. A suite runs in one process, so a
# run of the whole set starts each sanitized executable once per suite rather than once per case.
#
#   cmake -D EXECUTABLE=<path> -D PREFIX=<name prefix> -D WORKING_DIRECTORY=<dir> -D OUTPUT=<file>
#         -P MirelTestSuites.cmake

execute_process(
  COMMAND "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
endif()

# A suite's line starts in the first column and ends its name with a dot ("Suite.",
# "Instances/Suite.", "TypedSuite/0.  # TypeParam = int"); its cases follow, indented.
set(script "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    set(name "${PREFIX}${suite}")
    string(APPEND script
           "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY "
           "[==[${WORKING_DIRECTORY}]==])\n")
  endif()
endforeach()
if(script STREQUAL "")
  message(FATAL_ERROR "${EXECUTABLE} lists no test suite.")
endif()
file(WRITE "${OUTPUT}.new" "${script}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
