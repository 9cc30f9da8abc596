# Runs the layering check over a small tree with known back-edges and requires exactly them:
#   cmake -DCHECK=<CheckLayers.cmake> -DFIXTURE=<tree> -P CheckLayersTest.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with back-edges:\n${out}${err}")
endif()
string(REGEX MATCHALL "[^ \n]+ includes [^ \n]+, a layer above it" found "${err}")
list(SORT found)
set(expected
  "Support/Lingua.cpp includes newfolder/Nuovo.h, a layer above it"
  "datastore/DataModule.h includes documents/Importi.h, a layer above it"
  "datastore/engine/MemTable.cpp includes datastore/DataModule.h, a layer above it"
  "platform/base/Codec.h includes Support/Lingua.h, a layer above it"
)
list(SORT expected)
if(NOT found STREQUAL expected)
  list(JOIN found "\n  " f)
  list(JOIN expected "\n  " e)
  message(FATAL_ERROR "faults found:\n  ${f}\nexpected:\n  ${e}")
endif()
