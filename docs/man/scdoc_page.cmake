# cmake -DSCDOC=PROGRAM -DSOURCE=PAGE.scd -DOUTPUT=PAGE.N -P scdoc_page.cmake
# writes the man page OUTPUT from its scdoc source, whole or not at all: a
# page scdoc refuses leaves no page that a later build would take as made.
set(partial "${OUTPUT}.partial")
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${SOURCE}" OUTPUT_FILE "${partial}"
  ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${partial}" "${OUTPUT}")
  message(FATAL_ERROR "scdoc refused ${SOURCE}: ${error}")
endif()
file(RENAME "${partial}" "${OUTPUT}")
