# Test and benchmark helpers. Tests live in a tests/ folder beside the code
# they test; each folder's CMakeLists.txt declares its own.
if(ORVELLE_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(ORVELLE_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# orvelle_add_test(<name> SOURCES <files...> LIBS <targets...>)
function(orvelle_add_test name)
  if(NOT ORVELLE_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 ENVIRONMENT "ORVELLE_TEST=1")
endfunction()

# orvelle_add_benchmark(<name> SOURCES <files...> LIBS <targets...>)
function(orvelle_add_benchmark name)
  if(NOT ORVELLE_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main Threads::Threads)
endfunction()

# orvelle_add_fuzz_target(<name> OPTION <option> LIBS <targets...> SEEDS <folder> MAX_LEN <bytes>)
#
# A libFuzzer target over fuzz/<name>.cpp. The main build registers a test (label "fuzz") that builds
# the target with clang in a build of its own, with <option> set and the sanitizers on
# (scripts/run_cmake_fuzz.sh), and runs it 30 seconds on the committed seeds; only that build makes
# the executable.
function(orvelle_add_fuzz_target name)
  cmake_parse_arguments(F "" "OPTION;SEEDS;MAX_LEN" "LIBS" ${ARGN})
  if(ORVELLE_TESTS)
    add_test(NAME ${name}
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/run_cmake_fuzz.sh ${PROJECT_SOURCE_DIR}
                     ${CMAKE_CURRENT_BINARY_DIR}/fuzz-${name} 30 ${F_OPTION} ${name} ${F_SEEDS} ${F_MAX_LEN})
    set_tests_properties(${name} PROPERTIES LABELS "fuzz" TIMEOUT 900)
  endif()
  option(${F_OPTION} "Build the ${name} fuzz target (clang only; set by scripts/run_cmake_fuzz.sh)" OFF)
  if(${F_OPTION})
    add_executable(${name} fuzz/${name}.cpp)
    target_link_libraries(${name} PRIVATE ${F_LIBS} -fsanitize=fuzzer)
  endif()
endfunction()
