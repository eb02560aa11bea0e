# Run by CTest with GoogleTest's variables that change what it prints or runs
# set in the environment (colour, no times, a stop at the first failure): the
# no-context check over cmake/no_context_probe.cpp, whose one case fails for a
# fault of its own, must still count all three failed cases and fail.
#
# In: program, directory, check (the no-context check's script).

execute_process(COMMAND "${CMAKE_COMMAND}" "-Dprogram=${program}" "-Ddirectory=${directory}" -P "${check}"
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result
                TIMEOUT 120)
if(result EQUAL 0)
  message(FATAL_ERROR "the check let a case that failed for its own fault pass:\n${output}")
endif()
if(NOT output MATCHES "3 cases failed, 2 for the missing context")
  message(FATAL_ERROR "the check did not count the three failed cases:\n${output}")
endif()
