# Run by CTest when it starts (never by the configure step): lists the suites of one GoogleTest
# executable and writes one CTest test per group of up to sixteen of its suites into <output>.
# Starting a sanitized test executable costs one to three seconds of CPU (the dynamic loader
# relocates the sanitizers' data of every library it links), more than most suites take to run, so
# a group shares one start while the groups still run in parallel.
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
set(suites "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "^DISABLED_")
      list(APPEND suites "${suite}")
    endif()
  endif()
endforeach()

# Suites are dealt out to the groups in turn, so that the slow suites, which often stand side by
# side in the listing, spread over several groups. A group is named after its first suite and how
# many others it holds ("RenderTests.CanvasSession+15"); its output names each failing case.
set(script "")
list(LENGTH suites count)
math(EXPR groups "(${count} + 15) / 16")
set(group 0)
while(group LESS groups)
  set(filter "")
  set(first "")
  set(members 0)
  set(index ${group})
  while(index LESS count)
    list(GET suites ${index} suite)
    if(filter STREQUAL "")
      set(filter "${suite}.*")
      set(first "${suite}")
    else()
      string(APPEND filter ":${suite}.*")
    endif()
    math(EXPR members "${members} + 1")
    math(EXPR index "${index} + ${groups}")
  endwhile()
  if(members GREATER 1)
    math(EXPR others "${members} - 1")
    set(name "${PREFIX}${first}+${others}")
  else()
    set(name "${PREFIX}${first}")
  endif()
  string(APPEND script
         "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
         "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY "
         "[==[${WORKING_DIRECTORY}]==])\n")
  math(EXPR group "${group} + 1")
endwhile()
if(script STREQUAL "")
  message(FATAL_ERROR "${EXECUTABLE} lists no test suite.")
endif()
file(WRITE "${OUTPUT}.new" "${script}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
