# The layering rule of the source tree, run as a test:
#   cmake -DROOT=<source tree> -P cmake/CheckLayers.cmake
# Each folder has a layer; a file may include headers of its own layer and of the layers
# below it, never of a layer above. Fails with one line per offending include.
#
# Layers, lowest first. The program's folders share the top layer; a folder not named here
# counts as one of them, so that a new folder can include what it needs, while the layers
# below still may not reach it. Tests, benchmarks, fuzz targets and build files are outside
# the rule.
cmake_minimum_required(VERSION 3.25)

set(ZV_LAYERS
  "platform libs"
  "Support"
  "datastore/engine"
  "datastore"
  "documents"
  "mainwindow archive registries reports fiscal mail viewers moduvia assist"
)
set(ZV_OUTSIDE_LAYERS tests bench fuzz cmake scripts)

if(NOT ROOT)
  message(FATAL_ERROR "CheckLayers: ROOT is not set")
endif()

# The layer of a path below ROOT ("datastore/engine/MemTable.h"), or -1 when it is outside.
# The longest folder that matches wins, so "datastore/engine" beats "datastore".
function(zv_layer_of path out)
  string(REGEX MATCH "^[^/]+" top "${path}")
  if(top IN_LIST ZV_OUTSIDE_LAYERS OR top MATCHES "^build" OR top MATCHES "^\\.")
    set(${out} -1 PARENT_SCOPE)
    return()
  endif()
  set(found -1)
  set(found_length 0)
  set(layer 0)
  foreach(folders IN LISTS ZV_LAYERS)
    string(REPLACE " " ";" folders "${folders}")
    foreach(folder IN LISTS folders)
      string(LENGTH "${folder}" length)
      if((path STREQUAL folder OR path MATCHES "^${folder}/") AND length GREATER found_length)
        set(found ${layer})
        set(found_length ${length})
      endif()
    endforeach()
    math(EXPR layer "${layer} + 1")
  endforeach()
  if(found EQUAL -1)
    # A folder not named: one of the program's folders.
    list(LENGTH ZV_LAYERS count)
    math(EXPR found "${count} - 1")
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/*.h" "${ROOT}/*.hpp" "${ROOT}/*.cpp"
     "${ROOT}/*.c")
set(faults "")
foreach(source IN LISTS sources)
  if(NOT source MATCHES "/")
    continue()  # files at the root belong to no folder
  endif()
  zv_layer_of("${source}" own)
  if(own EQUAL -1)
    continue()
  endif()
  file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
    # Only headers of the tree are ruled: "QtCore/qglobal.h" and the like are not ours.
    string(REGEX MATCH "^[^/]+" top "${header}")
    if(NOT IS_DIRECTORY "${ROOT}/${top}")
      continue()
    endif()
    zv_layer_of("${header}" theirs)
    if(theirs GREATER own)
      list(APPEND faults "${source} includes ${header}, a layer above it")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes against the layering (platform -> Support -> datastore -> "
                      "documents -> the program's folders):\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "Layering kept by ${count} files")
