# Runs the help check over a small tree with known gaps and requires exactly them:
#   cmake -DPYTHON=<python3> -DCHECK=<check-help> -DFIXTURE=<tree> -P CheckHelpTest.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${PYTHON} ${CHECK} ${FIXTURE}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "the check gave ${result} on a tree with gaps:\n${out}${err}")
endif()
string(REPLACE "\n" ";" found "${out}")
list(REMOVE_ITEM found "")
list(SORT found)
set(expected
  "FormUno (registries/Finestre.cpp): no help page Help/FormUno.htm"
  "FormUno (registries/Finestre.cpp): an \"H\" button but no Helper/FormUno.hpr"
  "Help/FormDue.htm: link to Manca.htm, which does not exist"
  "Help/Vecchia.htm: is the placeholder page"
  "Help/PrimiPassi.htm: missing"
  "Hints: no tip of the day"
)
list(SORT expected)
if(NOT found STREQUAL expected)
  list(JOIN found "\n  " f)
  list(JOIN expected "\n  " e)
  message(FATAL_ERROR "gaps found:\n  ${f}\nexpected:\n  ${e}\n${err}")
endif()
