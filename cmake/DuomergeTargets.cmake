# Helpers that build a library, its tests and its benchmarks from the files found
# in the conventional folders, so that adding a module is adding files.

# duomerge_library(<name> <source-root> <include-root> [LINKS libs...])
# Every .cpp under <source-root> (recursively) goes into a static library.
function(duomerge_library name src_root include_root)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  # Filter on the path below the root: the checkout itself may sit in a folder
  # called tests, bench or fuzz.
  file(GLOB_RECURSE relative RELATIVE ${src_root} CONFIGURE_DEPENDS ${src_root}/*.cpp ${src_root}/*.c)
  list(FILTER relative EXCLUDE REGEX "(^|/)(tests|bench|fuzz)/")
  list(TRANSFORM relative PREPEND ${src_root}/ OUTPUT_VARIABLE sources)
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// ${name} has no compiled sources yet\n")
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${include_root})
  if(DUOMERGE_FUZZ)
    # Coverage for libFuzzer; the test programs run the same objects.
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  target_link_libraries(${name} PUBLIC Threads::Threads ${CMAKE_DL_LIBS} ${ARG_LINKS})
endfunction()

# duomerge_tests(<name> <tests-dir> LINKS libs... [ENVIRONMENT var=value...])
# Every *_test.cpp goes into one unit-test program (label "unit"), whose tests
# run with the ENVIRONMENT entries set; every
# *_gltest.cpp into one GL test program (label "gl", run on SDL's offscreen
# driver); support/*.cpp into both. Each GoogleTest suite becomes one CTest test
# (duomerge_gtest_suites).
#
# Test code is compiled without optimisation whatever the build type: with the
# sanitizers on, optimising GoogleTest's macro bodies costs two to three times
# the compile time and buys nothing, while the code under test keeps the build's
# optimisation (it lives in the libraries). GoogleTest's header is precompiled.
function(duomerge_tests name dir)
  if(NOT DUOMERGE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LINKS;ENVIRONMENT" ${ARGN})
  file(GLOB unit CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB gl CONFIGURE_DEPENDS ${dir}/*_gltest.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${dir}/support/*.cpp)
  if(support)
    add_library(${name}_support OBJECT ${support})
    duomerge_test_code(${name}_support ${dir} ${ARG_LINKS})
    set(support $<TARGET_OBJECTS:${name}_support>)
  endif()
  if(unit)
    add_executable(${name} ${unit} ${support})
    duomerge_test_code(${name} ${dir} ${ARG_LINKS})
    duomerge_sanitizer_defaults(${name})
    duomerge_gtest_suites(${name} LABELS unit ENVIRONMENT ${ARG_ENVIRONMENT})
  endif()
  if(gl)
    add_executable(${name}_gl ${gl} ${support})
    duomerge_test_code(${name}_gl ${dir} ${ARG_LINKS})
    duomerge_sanitizer_defaults(${name}_gl)
    duomerge_gtest_suites(${name}_gl LABELS gl ENVIRONMENT "SDL_VIDEODRIVER=offscreen")
  endif()
endfunction()

# duomerge_sanitizer_defaults(<target>...)
# In the sanitizer builds, links the runtime defaults of cmake/sanitizer_defaults.cpp
# into programs that may open OpenGL through Mesa.
function(duomerge_sanitizer_defaults)
  if(DUOMERGE_SANITIZE)
    foreach(target ${ARGN})
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizer_defaults.cpp)
    endforeach()
  endif()
endfunction()

# The compile settings shared by every piece of test code.
function(duomerge_test_code target dir)
  target_include_directories(${target} PRIVATE ${dir})
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gmock)
  target_compile_options(${target} PRIVATE -O0)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "OBJECT_LIBRARY")
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h>)
    duomerge_test_main(${target})
  endif()
endfunction()

# duomerge_test_main(<target>)
# Gives a GoogleTest program the project's main (cmake/test_main.cpp): a run in
# which a case skipped and none failed exits with DUOMERGE_SKIP_EXIT_CODE, which
# every test registers as its SKIP_RETURN_CODE.
set(DUOMERGE_SKIP_EXIT_CODE 77)
function(duomerge_test_main target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/test_main.cpp)
  target_compile_definitions(${target} PRIVATE DUOMERGE_SKIP_EXIT_CODE=${DUOMERGE_SKIP_EXIT_CODE})
  target_link_libraries(${target} PRIVATE GTest::gtest)
endfunction()

# The OpenGL driver keeps a disk cache of compiled shaders, in the user's home
# unless told otherwise. Every test keeps it in the build tree instead
# (DUOMERGE_TEST_ENVIRONMENT), and every CTest run starts with it empty, as a fresh
# machine does: the test "driver_cache_reset" empties it first, and every test
# that may open OpenGL requires it (DUOMERGE_TEST_FIXTURES), so that no verdict
# depends on what an earlier run left there. Within one run the cache fills, which
# halves the time of the GL tests on llvmpipe. The cache is on whatever the shell
# says: with it off, llvmpipe offers no program binary format. The pixels the
# tests expect are llvmpipe's: on a machine whose GPU Mesa drives, Mesa still
# draws in software, and whatever software driver the shell names (softpipe has no
# OpenGL 4.3), llvmpipe draws. The fixtures' own failure without a 4.3 context is
# tested on softpipe (duomerge_gl_without_context).
set(DUOMERGE_TEST_DRIVER_CACHE ${CMAKE_BINARY_DIR}/test_driver_cache)
set(DUOMERGE_TEST_ENVIRONMENT MESA_SHADER_CACHE_DIR=${DUOMERGE_TEST_DRIVER_CACHE} MESA_SHADER_CACHE_DISABLE=false
    LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe)
set(DUOMERGE_TEST_FIXTURES driver_cache)
# Variables of the user's shell taken out of every test's environment, and out of
# the listing of the cases, because they decide which cases run or how OpenGL
# starts: GoogleTest's filter (also read from TESTBRIDGE_TEST_ONLY), its shards,
# its disabled cases, a repeat count of 0 and a listing in place of the run (both
# run nothing and pass), and a file of flags that may hold any of them; Mesa's
# older name of the cache switch (read only when the newer one is unset, which
# the tests never leave it); indirect rendering, which the tests' X server refuses.
# Also GoogleTest's switches that turn a failure into a trap or an exception: the
# cases that check a failure inside EXPECT_NONFATAL_FAILURE would crash on them;
# and its death-test style, so that every run costs the same (the log capture of
# the fatal exit works in both styles, testsupport::fatalLogOf).
set(DUOMERGE_TEST_UNSET GTEST_FILTER TESTBRIDGE_TEST_ONLY GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX
    GTEST_ALSO_RUN_DISABLED_TESTS GTEST_REPEAT GTEST_LIST_TESTS GTEST_FLAGFILE
    GTEST_BREAK_ON_FAILURE GTEST_THROW_ON_FAILURE GTEST_DEATH_TEST_STYLE
    MESA_GLSL_CACHE_DISABLE LIBGL_ALWAYS_INDIRECT)
# The same as CTest's ENVIRONMENT_MODIFICATION entries and as `cmake -E env` options.
list(TRANSFORM DUOMERGE_TEST_UNSET APPEND "=unset:" OUTPUT_VARIABLE DUOMERGE_TEST_ENVIRONMENT_MODIFICATION)
list(TRANSFORM DUOMERGE_TEST_UNSET PREPEND "--unset=" OUTPUT_VARIABLE DUOMERGE_TEST_ENV_UNSET_OPTIONS)

# duomerge_test_environment(<test>...)
# Gives tests added with add_test the tests' environment.
function(duomerge_test_environment)
  set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT_MODIFICATION "${DUOMERGE_TEST_ENVIRONMENT_MODIFICATION}"
                       SKIP_RETURN_CODE ${DUOMERGE_SKIP_EXIT_CODE})
endfunction()

# duomerge_gl_without_context(<target>): a test that runs the GL test program
# on a driver without OpenGL 4.3 (cmake/DuomergeNoContext.cmake): its cases fail
# with one line each that says so, and nothing crashes.
function(duomerge_gl_without_context target)
  if(NOT TARGET ${target})
    return()
  endif()
  add_test(NAME ${target}_without_context
           COMMAND ${CMAKE_COMMAND} -Dprogram=$<TARGET_FILE:${target}> -Ddirectory=${CMAKE_CURRENT_BINARY_DIR}
                   -P ${PROJECT_SOURCE_DIR}/cmake/DuomergeNoContext.cmake)
  set_tests_properties(${target}_without_context PROPERTIES LABELS gl
                       ENVIRONMENT "SDL_VIDEODRIVER=offscreen;${DUOMERGE_TEST_ENVIRONMENT}"
                       FIXTURES_REQUIRED ${DUOMERGE_TEST_FIXTURES})
  duomerge_test_environment(${target}_without_context)
endfunction()

# duomerge_no_context_probe(): the no-context check's own test: under the
# GTEST_* variables that change what GoogleTest prints or runs, the check still
# counts every failed case of a program (cmake/DuomergeNoContextProbe.cmake).
function(duomerge_no_context_probe)
  add_executable(no_context_probe ${PROJECT_SOURCE_DIR}/cmake/no_context_probe.cpp)
  duomerge_test_main(no_context_probe)
  add_test(NAME no_context_check_counts_every_failure
           COMMAND ${CMAKE_COMMAND} -Dprogram=$<TARGET_FILE:no_context_probe> -Ddirectory=${CMAKE_CURRENT_BINARY_DIR}
                   -Dcheck=${PROJECT_SOURCE_DIR}/cmake/DuomergeNoContext.cmake
                   -P ${PROJECT_SOURCE_DIR}/cmake/DuomergeNoContextProbe.cmake)
  set_tests_properties(no_context_check_counts_every_failure PROPERTIES LABELS unit
                       ENVIRONMENT "GTEST_COLOR=yes;GTEST_PRINT_TIME=0;GTEST_FAIL_FAST=1")
  duomerge_test_environment(no_context_check_counts_every_failure)
endfunction()

# duomerge_driver_cache_reset(): adds the test that empties the driver's cache.
function(duomerge_driver_cache_reset)
  add_test(NAME driver_cache_reset COMMAND ${CMAKE_COMMAND} -E rm -rf ${DUOMERGE_TEST_DRIVER_CACHE})
  set_tests_properties(driver_cache_reset PROPERTIES FIXTURES_SETUP ${DUOMERGE_TEST_FIXTURES})
endfunction()

# duomerge_gtest_suites(<target> [PREFIX p] [LABELS l...] [ENVIRONMENT e...]
#                       [LAUNCHER command...] [PER_CASE])
# Registers one CTest test per GoogleTest suite of the program: the test runs the
# program with --gtest_filter=<suite>.*, so a process starts per suite, not per
# case, while the output of a failed test names each failed case. PER_CASE
# registers one test per case instead (<suite>.<case>), for programs whose cases
# each need a process of their own. LAUNCHER runs before the program (xvfb-run).
# The cases are listed when CTest starts (cmake/DuomergeGTestSuites.cmake), so a
# new test file or case needs no CMake edit. Each runs with
# DUOMERGE_TEST_ENVIRONMENT added and DUOMERGE_TEST_UNSET taken out, and shows
# as skipped when a case skipped and none failed.
function(duomerge_gtest_suites target)
  cmake_parse_arguments(ARG "PER_CASE" "PREFIX" "LABELS;ENVIRONMENT;LAUNCHER" ${ARGN})
  set(environment ${ARG_ENVIRONMENT} ${DUOMERGE_TEST_ENVIRONMENT})
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(suites_program [==[$<TARGET_FILE:${target}>]==])
set(suites_prefix [==[${ARG_PREFIX}]==])
set(suites_labels [==[${ARG_LABELS}]==])
set(suites_environment [==[${environment}]==])
set(suites_environment_modification [==[${DUOMERGE_TEST_ENVIRONMENT_MODIFICATION}]==])
set(suites_unset_options [==[${DUOMERGE_TEST_ENV_UNSET_OPTIONS}]==])
set(suites_skip_code [==[${DUOMERGE_SKIP_EXIT_CODE}]==])
set(suites_launcher [==[${ARG_LAUNCHER}]==])
set(suites_per_case [==[${ARG_PER_CASE}]==])
set(suites_cmake [==[${CMAKE_COMMAND}]==])
set(suites_fixtures [==[${DUOMERGE_TEST_FIXTURES}]==])
set(suites_directory [==[${CMAKE_CURRENT_BINARY_DIR}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/DuomergeGTestSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# duomerge_benchmarks(<dir> LINKS libs...)
# Every *_bench.cpp becomes its own Google Benchmark program (built, not run by the tests).
function(duomerge_benchmarks dir)
  if(NOT DUOMERGE_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB benches CONFIGURE_DEPENDS ${dir}/*_bench.cpp)
  foreach(src ${benches})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(${stem} ${src})
    target_link_libraries(${stem} PRIVATE ${ARG_LINKS} benchmark::benchmark)
  endforeach()
endfunction()

# duomerge_fuzzers(<dir> LINKS libs...)
# Every *_fuzz.cpp becomes its own libFuzzer program (only with DUOMERGE_FUZZ).
# The custom target "fuzzers" builds them all and only what they need.
function(duomerge_fuzzers dir)
  if(NOT DUOMERGE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/*_fuzz.cpp)
  foreach(src ${fuzzers})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(${stem} ${src})
    target_link_libraries(${stem} PRIVATE ${ARG_LINKS})
    target_compile_options(${stem} PRIVATE -fsanitize=fuzzer-no-link)
    # Checks and the UTF-8 reference shared by every fuzz program, and the
    # helpers of the library's own programs.
    target_include_directories(${stem} PRIVATE ${PROJECT_SOURCE_DIR}/ostrel/fuzz/support)
    if(EXISTS ${dir}/support AND NOT dir STREQUAL "${PROJECT_SOURCE_DIR}/ostrel/fuzz")
      target_include_directories(${stem} PRIVATE ${dir}/support)
    endif()
    target_link_options(${stem} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${stem})
  endforeach()
endfunction()

# duomerge_stage_data(<target> <destination-dir> [ROOT_FILES <dir>])
# A target that stages the run-time data folder into <destination-dir>/data: the
# repository's data/ (our shaders) plus the fonts taken from the system's Debian
# packages (fonts-liberation, fonts-clear-sans) at the paths the engine and the
# game load them from. Nothing font-related is kept in the repository. The files
# below ROOT_FILES (a program's settings and translations) go to
# <destination-dir> itself, keeping their folders.
set(DUOMERGE_STAGED_FONTS
  "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf=__internal/fonts/LiberationSans-Regular.ttf"
  "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf=__internal/fonts/LiberationMono-Regular.ttf"
  "/usr/share/fonts/truetype/clear-sans/ClearSans-Bold.ttf=fonts/clearsans/ClearSans-Bold.ttf")
function(duomerge_stage_data target destination)
  cmake_parse_arguments(ARG "" "ROOT_FILES" "" ${ARGN})
  set(out_dir ${destination}/data)
  set(commands)
  set(outputs)
  set(data_files)
  set(trees "${PROJECT_SOURCE_DIR}/data=${out_dir}")
  if(ARG_ROOT_FILES)
    list(APPEND trees "${ARG_ROOT_FILES}=${destination}")
  endif()
  foreach(tree ${trees})
    string(REPLACE "=" ";" tree ${tree})
    list(GET tree 0 from)
    list(GET tree 1 to)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${from}/*)
    foreach(file ${files})
      file(RELATIVE_PATH relative ${from} ${file})
      list(APPEND outputs ${to}/${relative})
      list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${to}/${relative})
    endforeach()
    list(APPEND data_files ${files})
  endforeach()
  set(font_sources)
  foreach(entry ${DUOMERGE_STAGED_FONTS})
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 source)
    list(GET pair 1 relative)
    if(NOT EXISTS ${source})
      message(WARNING "${source} is missing: run scripts/setup (fonts-liberation, fonts-clear-sans)")
      continue()
    endif()
    list(APPEND font_sources ${source})
    list(APPEND outputs ${out_dir}/${relative})
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${out_dir}/${relative})
  endforeach()
  add_custom_command(OUTPUT ${outputs} ${commands} DEPENDS ${data_files} ${font_sources}
                     COMMENT "Staging the data folder into ${destination}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
