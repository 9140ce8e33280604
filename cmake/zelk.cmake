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

# zelk_test(NAME SOURCES a_unittest.cc ... [DEPS target ...])
# One GoogleTest executable per module; ctest sees every case.
function(zelk_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} zelk_test_main GTest::gmock)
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
