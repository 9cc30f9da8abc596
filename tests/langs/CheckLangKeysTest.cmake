# Runs the language-file check over a small tree with known missing entries and requires exactly
# them:  cmake -DPYTHON=<python3> -DCHECK=<check-lang-keys> -DFIXTURE=<tree> -P CheckLangKeysTest.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${PYTHON} ${CHECK} ${FIXTURE}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "the check gave ${result} on a tree with missing entries:\n${out}${err}")
endif()
string(REGEX MATCHALL "[^ \n]+\\.lng: no entry for [^ \n]+" found "${out}")
list(SORT found)
set(expected
  "English.lng: no entry for MsgErr.SoloItaliano"
  "English.lng: no entry for MsgErr.Vuota"
  "English.lng: no entry for MsgQst.Nessuno"
  "English.lng: no entry for MsgQst.No"
  "English.lng: no entry for MsgWarn.ACapo"
  "Italiano.lng: no entry for MsgQst.Nessuno"
)
list(SORT expected)
if(NOT found STREQUAL expected)
  list(JOIN found "\n  " f)
  list(JOIN expected "\n  " e)
  message(FATAL_ERROR "missing entries found:\n  ${f}\nexpected:\n  ${e}\n${out}${err}")
endif()
