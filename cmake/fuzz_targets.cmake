# quib_fuzz_target(NAME MAIN file TEST name MUTATIONS n REGRESSIONS dir SOURCES... LIBS...):
# a fuzz target built twice. NAME_check is the target without libFuzzer (MAIN drives it
# through tests/fuzz/fuzz_check.h), registered with CTest as TEST over the regression files
# of REGRESSIONS (*.hex, replayed first, once there are any), the seeds and MUTATIONS
# deterministic mutations; with -DQUIB_FUZZ=ON NAME is the libFuzzer binary
# (tests/fuzz/libfuzzer.sh builds that with the sanitizers).
option(QUIB_FUZZ "build the libFuzzer targets (clang, sanitizers)" OFF)

function(quib_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MAIN;TEST;MUTATIONS;REGRESSIONS" "SOURCES;LIBS")
  set(programs ${name}_check)
  if(QUIB_FUZZ)
    list(APPEND programs ${name})
  endif()
  foreach(program ${programs})
    if(program STREQUAL name)
      add_executable(${program} ${arg_SOURCES})
      target_compile_options(${program} PRIVATE -fsanitize=fuzzer)
      target_link_options(${program} PRIVATE -fsanitize=fuzzer)
    else()
      add_executable(${program} ${arg_MAIN} ${arg_SOURCES})
    endif()
    target_link_libraries(${program} PRIVATE ${arg_LIBS})
    target_include_directories(${program} PRIVATE ${CMAKE_SOURCE_DIR})
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  endforeach()
  file(GLOB regressions CONFIGURE_DEPENDS ${arg_REGRESSIONS}/*.hex)
  set(replay)
  if(regressions)
    set(replay --regressions ${arg_REGRESSIONS})
  endif()
  add_test(NAME ${arg_TEST} COMMAND ${name}_check ${replay} --mutations ${arg_MUTATIONS})
endfunction()
