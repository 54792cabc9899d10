# Runs GENERATOR and fails unless its output is byte for byte the file STORED.
execute_process(COMMAND ${GENERATOR} OUTPUT_VARIABLE generated RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed: ${status}")
endif()
file(READ ${STORED} stored)
if(NOT generated STREQUAL stored)
  message(FATAL_ERROR "${STORED} differs from the output of ${GENERATOR}")
endif()
