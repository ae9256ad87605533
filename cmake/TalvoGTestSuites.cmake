# Registers one CTest test per GoogleTest suite of a program, run as `<program> --gtest_filter=<suite>.*`.
# The Qt test programs use it (talvo_add_test QT): their start-up (QApplication, fontconfig, the
# leak check at exit with full malloc stacks) costs seconds under the sanitizers, so a process per
# suite instead of per test case saves most of a test run, while a failing test is still named in
# its suite's output. CTest includes this file when it reads the tests, with
#   TALVO_SUITES_PROGRAM  the test program
#   TALVO_SUITES_FILE     the file of add_test() calls written here, redone when the program changes
#   TALVO_SUITES_LIST     the variable that gets the names of the tests
#   TALVO_SUITES_EXECUTOR the command that runs the program in the tests (may be empty)
# A suite whose every test skips exits with TALVO_SKIP_EXIT_CODE (tests/qtsupport/QtTestMain.cpp)
# and counts as skipped.

set(TALVO_SKIP_EXIT_CODE 77)

if(NOT EXISTS "${TALVO_SUITES_PROGRAM}")
  get_filename_component(name "${TALVO_SUITES_PROGRAM}" NAME)
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
  return()
endif()

if(NOT EXISTS "${TALVO_SUITES_FILE}"
   OR NOT "${TALVO_SUITES_FILE}" IS_NEWER_THAN "${TALVO_SUITES_PROGRAM}"
   OR NOT "${TALVO_SUITES_FILE}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
  get_filename_component(directory "${TALVO_SUITES_PROGRAM}" DIRECTORY)
  # Listing runs no test, so it goes without the leak check at exit.
  set(saved_asan_options "$ENV{ASAN_OPTIONS}")
  set(ENV{ASAN_OPTIONS} "detect_leaks=0")
  execute_process(COMMAND "${TALVO_SUITES_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${directory}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  set(ENV{ASAN_OPTIONS} "${saved_asan_options}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TALVO_SUITES_PROGRAM} failed (${result}):\n${listing}\n${errors}")
  endif()

  # Suite lines start in the first column ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."),
  # their tests follow indented. A suite counts when it has a test that is not disabled.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  set(suite)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
      set(suite "${CMAKE_MATCH_1}")
    elseif(suite AND line MATCHES "^  ([^ ]+)" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_"
           AND NOT suite MATCHES "(^|/)DISABLED_")
      list(APPEND suites "${suite}")
      set(suite)
    endif()
  endforeach()

  set(content "")
  foreach(suite IN LISTS suites)
    string(APPEND content
      "add_test([==[${suite}]==] ${TALVO_SUITES_EXECUTOR} [==[${TALVO_SUITES_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${directory}]==] SKIP_RETURN_CODE ${TALVO_SKIP_EXIT_CODE})\n")
  endforeach()
  list(JOIN suites "]==] [==[" names)
  string(APPEND content "set(${TALVO_SUITES_LIST} [==[${names}]==])\n")
  file(WRITE "${TALVO_SUITES_FILE}" "${content}")
endif()

include("${TALVO_SUITES_FILE}")
