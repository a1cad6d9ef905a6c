# mk_layer(NAME DEPS dep... TEST_DEPS dep...)
# Builds the folder's non-test sources into the static library NAME and its
# *_test.cpp files into the test program NAME_tests.
function(mk_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  if(MK_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gtest GTest::gtest_main)
    mk_add_gtest(${name}_tests)
  endif()
endfunction()

# Registers a GoogleTest program with CTest: each test on its own when the
# program can run here, the program as one test in a cross build (it then
# runs under the emulator, and listing its tests would start it once more).
function(mk_add_gtest target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "MK_TEST_BIN_DIR=${CMAKE_BINARY_DIR}")
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "MK_TEST_BIN_DIR=${CMAKE_BINARY_DIR}")
  endif()
endfunction()
