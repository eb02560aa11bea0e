# Run by CTest (a TEST_INCLUDE_FILES script written by duomerge_gtest_suites):
# lists the suites of one GoogleTest program and adds one test per suite.
#
# In:  suites_program, suites_prefix, suites_labels, suites_environment,
#      suites_fixtures, suites_directory.

# A program that is missing or cannot list its cases is a failing test, not a
# silently empty set.
if(NOT EXISTS "${suites_program}")
  add_test("${suites_prefix}${suites_program}_NOT_BUILT" "${suites_program}")
  return()
endif()
execute_process(COMMAND "${suites_program}" --gtest_list_tests
                WORKING_DIRECTORY "${suites_directory}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
                TIMEOUT 60)
get_filename_component(suites_name "${suites_program}" NAME)
if(NOT result EQUAL 0)
  add_test("${suites_prefix}${suites_name}_LISTING_FAILED" "${suites_program}" --gtest_list_tests)
  set_tests_properties("${suites_prefix}${suites_name}_LISTING_FAILED" PROPERTIES
                       WORKING_DIRECTORY "${suites_directory}" ENVIRONMENT "${suites_environment}")
  return()
endif()

# A suite heads its cases at the start of a line and ends with a dot, maybe
# followed by a comment ("Typed/0.  # TypeParam = int"); the cases are indented.
# Other lines (gtest_main's greeting) hold spaces before any dot. Characters that
# mean something in a CMake list are taken out first: names never hold them.
string(REGEX REPLACE "[][;\\\\]" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #]+)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    set(test "${suites_prefix}${suite}")
    add_test("${test}" "${suites_program}" "--gtest_filter=${suite}.*")
    set_tests_properties("${test}" PROPERTIES
                         LABELS "${suites_labels}"
                         ENVIRONMENT "${suites_environment}"
                         FIXTURES_REQUIRED "${suites_fixtures}"
                         WORKING_DIRECTORY "${suites_directory}")
  endif()
endforeach()
