# Shared helpers for the subsystem libraries.
#
# Every subsystem folder holds one static library named after the folder.
# Sources are picked up by glob so that parallel work on one library does not
# fight over a source list:
#   <folder>/src/**.cpp      the library
#   <folder>/include         its public headers
#   <folder>/tests/**.cpp    its GoogleTest executable <name>_tests
#
# orv_library(<name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
# orv_tests(<name> [DEPS <targets>...])
# orv_embed_resources(<target> <folder>)

set(ORV_CMAKE_DIR "${CMAKE_CURRENT_LIST_DIR}")

function(orv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/src/*.c")
  if(_src)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                                       PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

function(orv_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT ORV_BUILD_TESTS)
    return()
  endif()
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(NOT _src)
    return()
  endif()
  add_executable(${name}_tests ${_src})
  target_include_directories(${name}_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests"
                                                   "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE
      ORV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
      ORV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      ORV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}_tests
      NO_PRETTY_VALUES
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      DISCOVERY_TIMEOUT 120
      PROPERTIES ENVIRONMENT "ORV_TEST_TMP=${PROJECT_BINARY_DIR}/test-tmp")
endfunction()

# orv_bench(<name> <sources...> DEPS <targets...>): a Google Benchmark binary
# under bench/. Built with the rest, never run by the test command.
function(orv_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT ORV_BUILD_BENCH)
    return()
  endif()
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# orv_embed_resources(<target> <folder>): compiles the files of <folder> into
# <target> as embedded resources, found at run time through
# platform/resources (ZV::Platform::findResource) and ZV::GP::ResourceStorage.
# Layout: <folder>/<TYPE>/<name>.<ext>; the type is the subfolder's name, the
# resource name the file name without its extension, and an all-digit name is
# an integer identifier. Use it on executables, so that the table is always
# linked; the table registers itself as a module named after the target.
function(orv_embed_resources target folder)
  get_filename_component(_dir "${folder}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${_dir}/*")
  set(_out "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  add_custom_command(OUTPUT "${_out}"
      COMMAND "${CMAKE_COMMAND}" "-DORV_RES_DIR=${_dir}" "-DORV_RES_OUT=${_out}"
              "-DORV_RES_MODULE=${target}" -P "${ORV_CMAKE_DIR}/EmbedResources.cmake"
      DEPENDS ${_files} "${ORV_CMAKE_DIR}/EmbedResources.cmake"
      COMMENT "Embedding the resources of ${target}"
      VERBATIM)
  target_sources(${target} PRIVATE "${_out}")
  target_link_libraries(${target} PRIVATE platform)
endfunction()
