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
  target_link_libraries(${name} PUBLIC Threads::Threads ${CMAKE_DL_LIBS} ${ARG_LINKS})
endfunction()

# duomerge_tests(<name> <tests-dir> LINKS libs...)
# Every *_test.cpp goes into one unit-test program; every *_gltest.cpp into one GL
# test program (label "gl"). Each GoogleTest case becomes a CTest test.
function(duomerge_tests name dir)
  if(NOT DUOMERGE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB unit CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB gl CONFIGURE_DEPENDS ${dir}/*_gltest.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${dir}/support/*.cpp)
  if(unit)
    add_executable(${name} ${unit} ${support})
    target_include_directories(${name} PRIVATE ${dir})
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(gl)
    add_executable(${name}_gl ${gl} ${support})
    target_include_directories(${name}_gl PRIVATE ${dir})
    target_link_libraries(${name}_gl PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}_gl PROPERTIES LABELS gl DISCOVERY_TIMEOUT 60
                         ENVIRONMENT "SDL_VIDEODRIVER=offscreen"
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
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
# Every *_fuzz.cpp becomes its own libFuzzer program (only in the DUOMERGE_FUZZ build).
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
    # Checks and the UTF-8 reference shared by every fuzz program.
    target_include_directories(${stem} PRIVATE ${PROJECT_SOURCE_DIR}/ostrel/fuzz/support)
    target_link_options(${stem} PRIVATE -fsanitize=fuzzer,address,undefined)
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
