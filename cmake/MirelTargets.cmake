# Helpers that give every target of ours the same warnings and layout rules.

set(MIREL_WARNINGS -Wall -Wextra -Wpedantic -Werror)

# mirel_add_library(<target> [DEPS <targets...>])
# Builds one static library from every source below the calling folder.
function(mirel_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT sources)
    # A folder that has no sources yet still yields a linkable library.
    set(placeholder "${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp")
    file(WRITE "${placeholder}" "")
    set(sources "${placeholder}")
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${target} PRIVATE ${MIREL_WARNINGS})
  if(MIREL_FUZZ)
    # The fuzz build compiles the libraries quickly: the fuzz targets' short runs need no optimised
    # code, and the libraries are otherwise there to prove that clang accepts them. So no
    # optimisation and no debug information here.
    target_compile_options(${target} PRIVATE -O0 -g0)
  endif()
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# mirel_add_test(<target> DIR <folder under tests/> [DEPS <targets...>])
# One GoogleTest executable per test folder; every test case becomes a CTest test.
function(mirel_add_test target)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${ARG_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  # Every test executable carries the sanitizer defaults, so running one directly agrees with
  # scripts/test.
  add_executable(${target} ${sources} "${PROJECT_SOURCE_DIR}/tests/SanitizerDefaults.cpp")
  target_compile_options(${target} PRIVATE ${MIREL_WARNINGS})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} mirel_test_support GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target} TEST_PREFIX "${target}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()
