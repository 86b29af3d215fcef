# Runs a command as a CTest test and keeps what it printed: its standard
# output goes to the file OUT as well as to CTest's log, so that .ci/run can
# show a passing sweep's table without running it again.
#
#   cmake -DOUT=FILE -DCOMMAND=a|b|c -P keep_output.cmake
string(REPLACE "|" ";" command "${COMMAND}")
execute_process(COMMAND ${command} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
file(WRITE "${OUT}" "${out}")
message("${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${command}: ${status}")
endif()
