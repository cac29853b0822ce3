# quib_unit_tests(NAME LIBS...): every *_test.cpp of the calling folder becomes one GoogleTest
# program NAME linked with LIBS, its cases registered with CTest as NAME.<Suite>.<Case>.
function(quib_unit_tests name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE QUIB_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             QUIB_OUT_DIR="${QUIB_OUT_DIR}")
  gtest_discover_tests(${name} TEST_PREFIX ${name}. DISCOVERY_TIMEOUT 30)
endfunction()
