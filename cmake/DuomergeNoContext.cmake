# Run by CTest: a GL test program on Mesa's softpipe driver, which offers no
# OpenGL 4.3 core context. Every case that needs the context must fail with the
# fixtures' line saying so, and the program must end with GoogleTest's failure
# code, not a signal or a sanitizer's report.
#
# In: program, directory (where it runs).
#
# The failed cases are counted from GoogleTest's plain "[  FAILED  ] name (N ms)"
# lines, so the program gets the flags that print them whatever the shell says:
# no colour codes, the times, and every case run (no stop at the first
# failure). A flag on the command line outweighs its GTEST_* variable
# (cmake/DuomergeNoContextProbe.cmake checks that it does).

execute_process(COMMAND "${CMAKE_COMMAND}" -E env GALLIUM_DRIVER=softpipe "${program}"
                        --gtest_color=no --gtest_print_time=1 --gtest_fail_fast=0
                WORKING_DIRECTORY "${directory}"
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result
                TIMEOUT 600)
set(line "no OpenGL 4.3 context for the test: ")
if(NOT result STREQUAL "1")
  message(FATAL_ERROR "expected exit code 1 without a context, got \"${result}\":\n${output}")
endif()
if(NOT output MATCHES "${line}")
  message(FATAL_ERROR "no line says that the context could not be made:\n${output}")
endif()
foreach(report "ERROR: AddressSanitizer" "ERROR: LeakSanitizer" "runtime error:")
  string(FIND "${output}" "${report}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${report} without a context:\n${output}")
  endif()
endforeach()
# Each failed case failed for the missing context and for nothing else: as many
# of the fixtures' lines as failed cases (a program whose environment makes the
# context fails once, before any case).
string(REGEX MATCHALL "\n\\[  FAILED  \\] [^\n]+ \\([0-9]+ ms\\)" failed "${output}")
string(REGEX MATCHALL "${line}" lines "${output}")
list(LENGTH failed failed_count)
list(LENGTH lines line_count)
if(failed_count GREATER 0 AND NOT failed_count EQUAL line_count)
  message(FATAL_ERROR "${failed_count} cases failed, ${line_count} for the missing context:\n${output}")
endif()
message(STATUS "${line_count} lines for the missing context, ${failed_count} failed cases")
