# Run by CTest (a TEST_INCLUDE_FILES script written by duomerge_gtest_suites):
# lists the cases of one GoogleTest program and adds one test per suite (or per
# case).
#
# In:  suites_program, suites_prefix, suites_labels, suites_environment,
#      suites_environment_modification, suites_unset_options, suites_skip_code,
#      suites_launcher, suites_per_case, suites_cmake, suites_fixtures,
#      suites_directory.

# A program that is missing or cannot list its cases is a failing test, not a
# silently empty set.
if(NOT EXISTS "${suites_program}")
  add_test("${suites_prefix}${suites_program}_NOT_BUILT" "${suites_program}")
  return()
endif()
# Listed without the shell's variables that choose cases (GTEST_FILTER and the
# like): the listing is the whole program whatever the shell holds.
execute_process(COMMAND "${suites_cmake}" -E env ${suites_unset_options} ${suites_environment}
                        "${suites_program}" --gtest_list_tests
                WORKING_DIRECTORY "${suites_directory}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
                TIMEOUT 120)
get_filename_component(suites_name "${suites_program}" NAME)
if(NOT result EQUAL 0)
  add_test("${suites_prefix}${suites_name}_LISTING_FAILED" "${suites_program}" --gtest_list_tests)
  set_tests_properties("${suites_prefix}${suites_name}_LISTING_FAILED" PROPERTIES
                       WORKING_DIRECTORY "${suites_directory}" ENVIRONMENT "${suites_environment}"
                       ENVIRONMENT_MODIFICATION "${suites_environment_modification}")
  return()
endif()

# add_suite_test(<name> <filter>): one test that runs the cases the filter names.
function(add_suite_test name filter)
  add_test("${name}" ${suites_launcher} "${suites_program}" "--gtest_filter=${filter}")
  set_tests_properties("${name}" PROPERTIES
                       LABELS "${suites_labels}"
                       ENVIRONMENT "${suites_environment}"
                       ENVIRONMENT_MODIFICATION "${suites_environment_modification}"
                       SKIP_RETURN_CODE "${suites_skip_code}"
                       FIXTURES_REQUIRED "${suites_fixtures}"
                       WORKING_DIRECTORY "${suites_directory}")
endfunction()

# A suite heads its cases at the start of a line and ends with a dot, maybe
# followed by a comment ("Typed/0.  # TypeParam = int"); the cases are indented
# by two spaces, maybe followed by a comment ("Case/0  # GetParam() = 4"). Other
# lines hold spaces before any dot. Characters that mean something in a CMake
# list are taken out first: names never hold them.
string(REGEX REPLACE "[][;\\\\]" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #]+)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      set(suite "")
    elseif(NOT suites_per_case)
      add_suite_test("${suites_prefix}${suite}" "${suite}.*")
    endif()
  elseif(suites_per_case AND suite AND line MATCHES "^  ([^ #]+)( +#.*)?$")
    set(case "${CMAKE_MATCH_1}")
    if(NOT case MATCHES "^DISABLED_")
      add_suite_test("${suites_prefix}${suite}.${case}" "${suite}.${case}")
    endif()
  endif()
endforeach()
