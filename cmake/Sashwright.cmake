# Shared build settings and helpers for every Sashwright target.

add_library(sashwright_options INTERFACE)
target_compile_options(sashwright_options INTERFACE -Wall -Wextra -Wpedantic)
if(SASHWRIGHT_WERROR)
  target_compile_options(sashwright_options INTERFACE -Werror)
endif()
if(SASHWRIGHT_SANITIZE)
  target_compile_options(sashwright_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(sashwright_options INTERFACE -fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports false maybe-uninitialized positives inside std::variant once the
    # sanitizers are on; the dev build keeps the warning.
    target_compile_options(sashwright_options INTERFACE -Wno-maybe-uninitialized)
  endif()
endif()
if(SASHWRIGHT_FUZZ)
  # Everything a fuzzer links is instrumented for coverage and checked by the sanitizers.
  target_compile_options(sashwright_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  target_link_options(sashwright_options INTERFACE -fsanitize=address,undefined)
endif()

# sashwright_module(<target> [DEPENDS <targets>...] [EXCLUDE <files>...])
# A library made of every .cpp file in the current folder (and its sub-folders that are not
# targets of their own), whose
# headers are included as "<Folder>/<Header>.h" from the repository root.
function(sashwright_module target)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  # A sub-folder with its own CMakeLists.txt is a target of its own.
  file(GLOB_RECURSE nested LIST_DIRECTORIES false "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  foreach(list_file IN LISTS nested)
    get_filename_component(nested_dir "${list_file}" DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${nested_dir}/")
  endforeach()
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} PRIVATE sashwright_options)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# sashwright_tests(<name> [DEPENDS <targets>...] [LABELS <labels>...])
# One GoogleTest executable made of every .cpp file in the current folder; each test
# case becomes a ctest test.
function(sashwright_tests name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main
                                        sashwright_options)
  target_compile_definitions(${name} PRIVATE
    SASHWRIGHT_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()

# sashwright_fuzzer(<name> <source> DEPENDS <targets>...)
function(sashwright_fuzzer name source)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} sashwright_options)
endfunction()
