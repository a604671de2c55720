# varnel_add_test(<name> SOURCES <file>... [LIBRARIES <target>...] [WIDGETS])
#
# Builds the GoogleTest executable <name> from SOURCES, links LIBRARIES, and
# registers every test case in it with CTest (one CTest test per case, named
# Suite.Case, or Prefix/Suite.Case/Name for parameterised ones).
#
# WIDGETS makes it a widget test: it links the offscreen main of
# tests/support (varnel_test_support_widgets), which runs the cases on a
# QApplication on the offscreen platform, and Qt Test for QTest's input
# helpers. Without WIDGETS it links GoogleTest's own main and no Qt.
#
# Compile definitions and dependencies are added to the target afterwards with
# target_compile_definitions() and add_dependencies().
include(GoogleTest)

function(varnel_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WIDGETS" "" "SOURCES;LIBRARIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "varnel_add_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "varnel_add_test(${name}): no SOURCES")
  endif()

  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
  if(arg_WIDGETS)
    target_link_libraries(${name} PRIVATE varnel_test_support_widgets)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()

  # Case names only: without NO_PRETTY_VALUES a parameterised case would carry
  # its parameter's printout in the CTest name. Listing the cases of a widget
  # test starts Qt, which takes a while under the sanitizers.
  gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60)
endfunction()
