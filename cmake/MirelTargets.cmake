# Helpers that give every target of ours the same warnings and layout rules.

set(MIREL_WARNINGS -Wall -Wextra -Wpedantic -Werror)
# GCC 12's flow-sensitive warnings fire on library code inlined into optimised builds
# (std::stop_token's reference count, bounds of fixed arrays after unrolling) where the source is
# sound; in optimised builds they stay warnings, while the sanitizer build keeps every warning an
# error.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE MATCHES "Rel")
  list(APPEND MIREL_WARNINGS -Wno-error=use-after-free -Wno-error=array-bounds)
endif()

# The sanitizer build links our libraries as shared libraries: every test executable then holds its
# own tests only, not another copy of each library it links (with the sanitizers' per-check data a
# statically linked test executable was 150 to 800 MB, the build folder 19 GB). Release builds stay
# static.
option(MIREL_SHARED_LIBRARIES "Build the project's libraries as shared libraries" OFF)
if(MIREL_SHARED_LIBRARIES)
  set(MIREL_LIBRARY_TYPE SHARED)
else()
  set(MIREL_LIBRARY_TYPE STATIC)
endif()

# mirel_add_library(<target> [DEPS <targets...>])
# Builds one library (static unless MIREL_SHARED_LIBRARIES) from every source below the calling
# folder.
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
  add_library(${target} ${MIREL_LIBRARY_TYPE} ${sources})
  # No <target>_EXPORTS define: the objects compile as they do for the static library.
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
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
# One GoogleTest executable per test folder; every suite of it becomes a CTest test.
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
  if(MIREL_SANITIZE)
    # The test sources themselves go without the undefined-behaviour checks: the libraries they
    # test keep them, and the checks' data on every assertion macro made a third of the test
    # sources' compile time. AddressSanitizer stays on everywhere.
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} mirel_test_support GTest::gmock GTest::gtest_main)
  mirel_add_test_suites(${target})
endfunction()

# Registers one CTest test per GoogleTest suite of <target>, named <target>.<suite>. The suites
# are listed when CTest starts (the executable may be newer than the configure step), and the list
# is kept until the executable changes.
function(mirel_add_test_suites target)
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(lister "${PROJECT_SOURCE_DIR}/cmake/MirelTestSuites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(executable [==[$<TARGET_FILE:${target}>]==])
if(EXISTS \"\${executable}\")
  if(NOT EXISTS [==[${tests_file}]==] OR \"\${executable}\" IS_NEWER_THAN [==[${tests_file}]==]
     OR [==[${lister}]==] IS_NEWER_THAN [==[${tests_file}]==])
    execute_process(COMMAND [==[${CMAKE_COMMAND}]==] -D \"EXECUTABLE=\${executable}\"
                            -D [==[PREFIX=${target}.]==]
                            -D [==[WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}]==]
                            -D [==[OUTPUT=${tests_file}]==] -P [==[${lister}]==]
                    RESULT_VARIABLE listed)
    if(NOT listed EQUAL 0)
      add_test([==[${target}.NOT_LISTED]==] \"\${executable}\" --gtest_list_tests)
      return()
    endif()
  endif()
  include([==[${tests_file}]==])
else()
  add_test([==[${target}.NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Window libraries and their tests spend most of each compile parsing Qt Widgets' headers. Each
# such target (one that links Qt Widgets, itself or through our libraries, and has a few sources)
# parses them once into a precompiled header that every one of its sources includes.
# MIREL_QT_PRECOMPILED_HEADER=OFF compiles without it (to check that each source includes what it
# uses).
option(MIREL_QT_PRECOMPILED_HEADER "Precompile the Qt Widgets headers of window libraries" ON)

# Whether <target> links Qt Widgets, itself or through one of our libraries.
function(mirel_links_qt_widgets target result)
  get_property(known GLOBAL PROPERTY MIREL_LINKS_QT_WIDGETS_${target} SET)
  if(known)
    get_property(value GLOBAL PROPERTY MIREL_LINKS_QT_WIDGETS_${target})
    set(${result} ${value} PARENT_SCOPE)
    return()
  endif()
  # Recorded first, so that a cycle ends.
  set_property(GLOBAL PROPERTY MIREL_LINKS_QT_WIDGETS_${target} FALSE)
  set(found FALSE)
  get_target_property(libraries ${target} LINK_LIBRARIES)
  if(libraries)
    foreach(library IN LISTS libraries)
      if(library STREQUAL "Qt6::Widgets")
        set(found TRUE)
        break()
      endif()
      if(library MATCHES "^mirel_" AND TARGET ${library})
        mirel_links_qt_widgets(${library} inner)
        if(inner)
          set(found TRUE)
          break()
        endif()
      endif()
    endforeach()
  endif()
  set_property(GLOBAL PROPERTY MIREL_LINKS_QT_WIDGETS_${target} ${found})
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# Every target defined in <directory> and the folders below it.
function(mirel_targets_below directory result)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    mirel_targets_below(${subdirectory} more)
    list(APPEND targets ${more})
  endforeach()
  set(${result} ${targets} PARENT_SCOPE)
endfunction()

# Gives every window library and test of ours its precompiled Qt header; called once, after
# every folder is added.
function(mirel_apply_qt_precompiled_headers)
  if(NOT MIREL_QT_PRECOMPILED_HEADER)
    return()
  endif()
  mirel_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources sourceCount)
    # A precompiled header costs about as much to make as parsing its headers four or five times:
    # a target whose sources parse them fewer times gains nothing. A unity batch parses them once
    # for all its sources.
    if(MIREL_UNITY_BUILD)
      math(EXPR parses "(${sourceCount} + ${MIREL_UNITY_BATCH_SIZE} - 1) / ${MIREL_UNITY_BATCH_SIZE}")
    else()
      set(parses ${sourceCount})
    endif()
    if(parses LESS 6)
      continue()
    endif()
    mirel_links_qt_widgets(${target} linksWidgets)
    if(linksWidgets)
      target_precompile_headers(${target} PRIVATE
                                "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/QtWidgetsPrecompiled.h>")
    endif()
  endforeach()
endfunction()
