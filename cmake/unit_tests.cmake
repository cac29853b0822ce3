# quib_unit_tests(NAME LIBS... [COST SECONDS]): every *_test.cpp of the calling folder becomes
# one GoogleTest program NAME linked with LIBS, its cases registered with CTest as
# NAME.<Suite>.<Case>. COST (about the longest case's seconds) lets CTest start the cases of a
# slow program before the quick ones, so that they spread over the cores.
function(quib_unit_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COST" "")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${arg_UNPARSED_ARGUMENTS} GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE QUIB_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             QUIB_OUT_DIR="${QUIB_OUT_DIR}")
  set(properties "")
  if(arg_COST)
    set(properties PROPERTIES COST ${arg_COST})
  endif()
  gtest_discover_tests(${name} TEST_PREFIX ${name}. DISCOVERY_TIMEOUT 30 ${properties})
endfunction()
