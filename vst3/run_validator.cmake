# cmake -DVALIDATOR=... -DBUNDLE=... [-DEXTENSIVE=ON] -P run_validator.cmake
# Passes when the SDK's validator exits with 0 and its summary counts no failed test.
cmake_minimum_required(VERSION 3.18)
set(args ${BUNDLE})
if(EXTENSIVE)
  set(args -e ${BUNDLE})
endif()
execute_process(COMMAND ${VALIDATOR} ${args} OUTPUT_VARIABLE out ERROR_VARIABLE out
  RESULT_VARIABLE rc)
string(REGEX MATCH "Result: [0-9]+ tests passed, [0-9]+ tests failed" summary "${out}")
if(NOT rc EQUAL 0 OR NOT summary MATCHES ", 0 tests failed$")
  message("${out}")
  message(FATAL_ERROR "validator ${args}: exit ${rc}, '${summary}'")
endif()
message(STATUS "validator ${args}: ${summary}")
