# zelk_library(NAME SOURCES a.cc ... [DEPS target ...])
# A module of the engine or the platform: a static archive that the shared
# library takes whole, and that tests link directly.
function(zelk_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC
    ${PROJECT_SOURCE_DIR}/platform
    ${PROJECT_SOURCE_DIR}/zelkcore/cpp/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY ZELK_MODULES ${name})
endfunction()

# zelk_test(NAME SOURCES a_unittest.cc ... [DEPS target ...] [MAIN library])
# One GoogleTest executable per module; ctest sees every case. MAIN replaces
# the usual test main (zelk_test_main).
function(zelk_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;MAIN" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN zelk_test_main)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${ARG_MAIN} GTest::gmock)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()

# zelk_bench(NAME SOURCES ... [DEPS ...]): a Google Benchmark program.
function(zelk_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark QUIET)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  if(benchmark_FOUND)
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
  endif()
  set_property(GLOBAL APPEND PROPERTY ZELK_BENCHES ${name})
endfunction()
include(GoogleTest)

# zelk_fuzzer(NAME SOURCES a.cc ... [DEPS target ...] [MAX_LEN n] [SEEDS dir ...])
# A libFuzzer target, for the fuzz build (ZELK_FUZZ, clang) only: there every
# library is compiled with coverage, so what the target reaches through its
# libraries guides it too. A short run from the seeds is a test (label
# "fuzz"); the inputs it finds stay in the build tree, never in the seeds.
function(zelk_fuzzer name)
  cmake_parse_arguments(ARG "" "MAX_LEN" "SOURCES;DEPS;SEEDS" ${ARGN})
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 1500)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set(_corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
  file(MAKE_DIRECTORY ${_corpus})
  add_test(NAME ${name}_30s
    COMMAND ${name} -max_total_time=30 -max_len=${ARG_MAX_LEN} ${_corpus} ${ARG_SEEDS})
  set_tests_properties(${name}_30s PROPERTIES LABELS fuzz TIMEOUT 90)
endfunction()
