# Shared build rules: one library per folder or stand-in (static, or shared with
# ZV_SHARED_LIBS), the project's compiler flags, and test registration. Every target of the
# project is made through these functions.

# Flags for all project code and tests: warnings at zero, and narrow literals in Windows-1252.
set(ZV_COMPILE_OPTIONS -Wall -Wextra -finput-charset=UTF-8 -fexec-charset=CP1252)
if(ZV_FUZZ)
  # Fuzz builds use clang, which has no Windows-1252 execution character set; the fuzzed
  # readers hold no literals outside ASCII. Everything is instrumented for coverage.
  set(ZV_COMPILE_OPTIONS -Wall -Wextra -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12's optimiser reports impossible overlaps ("accessing 9223372036854775810 or more
  # bytes") in the standard library's inlined string code, for a literal assigned to a string
  # or put before one: a known false -Wrestrict that would fill every optimised build.
  list(APPEND ZV_COMPILE_OPTIONS -Wno-restrict)
endif()
set(ZV_SANITIZE_OPTIONS -fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)

function(zv_apply_flags target)
  target_compile_options(${target} PRIVATE ${ZV_COMPILE_OPTIONS})
  if(ZV_SANITIZE)
    target_compile_options(${target} PRIVATE ${ZV_SANITIZE_OPTIONS})
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# zv_library(<name> [STATIC] SOURCES ... [LIBS ...] [PUBLIC_LIBS ...])
# A library whose headers are included by their path from the project root
# ("platform/base/Codec.h"). STATIC keeps it static in every build: a core that an outside
# library of the program folder carries inside itself.
function(zv_library name)
  cmake_parse_arguments(ARG "STATIC" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  if(ZV_SHARED_LIBS AND NOT ARG_STATIC)
    add_library(${name} SHARED ${ARG_SOURCES})
    # Apart from the outside libraries of the program folder's "libs".
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_LIBS})
  zv_apply_flags(${name})
  if(ZV_SANITIZE)
    target_link_options(${name} INTERFACE -fsanitize=address,undefined)
  endif()
endfunction()

# zv_loaded_library(<name> <file name> SOURCES ... CORE <core library>)
# An outside library that the program loads by name from its "libs" folder: the shared object
# "<file name>.so" exporting only its C entry points, over a static core that tests use directly.
function(zv_loaded_library name file)
  cmake_parse_arguments(ARG "" "CORE" "SOURCES" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_CORE})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME ${file}
    PREFIX ""
    SUFFIX ".so"
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
  zv_apply_flags(${name})
endfunction()

# zv_program(<name> SOURCES ... [LIBS ...])
function(zv_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  zv_apply_flags(${name})
endfunction()

# zv_test(<name> SOURCES ... [LIBS ...])
# A GoogleTest program registered with CTest. Tests run headless (QT_QPA_PLATFORM=offscreen)
# from their own build folder, never from the source tree.
function(zv_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock zv_test_main)
  target_compile_definitions(${name} PRIVATE
    ZV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZV_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  zv_apply_flags(${name})
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
