# Helpers that give every library, test, benchmark and fuzzer the same shape.

# Heavy third-party headers compiled once per target (TALVO_PCH): the standard library, POCO, Boost's
# signals and fmt take most of a compile of ours; the Qt programs and libraries add Qt's.
set(TALVO_PCH_HEADERS
  <string> <vector> <map> <memory> <mutex> <functional>
  <Poco/Dynamic/Var.h> <Poco/Exception.h> <Poco/Logger.h> <Poco/Timestamp.h>
  <boost/signals2.hpp> <fmt/format.h>)
set(TALVO_QT_PCH_HEADERS
  <QApplication> <QObject> <QString> <QVariant> <QWidget> <QAbstractItemModel> <QAction>
  <QComboBox> <QLineEdit> <QTableView> <QHeaderView> <QBoxLayout> <QLabel> <QToolButton> <QMenu>)
set(TALVO_TEST_PCH_HEADERS <gtest/gtest.h> <gmock/gmock.h>)

# talvo_precompile_headers(<target> [QT] [TEST]): the target's precompiled header of the heavy
# third-party headers, with Qt's (QT) and GoogleTest's (TEST) when it uses them.
function(talvo_precompile_headers target)
  if(NOT TALVO_PCH)
    return()
  endif()
  cmake_parse_arguments(P "QT;TEST" "" "" ${ARGN})
  set(headers ${TALVO_PCH_HEADERS})
  if(P_QT)
    list(APPEND headers ${TALVO_QT_PCH_HEADERS})
  endif()
  if(P_TEST)
    list(APPEND headers ${TALVO_TEST_PCH_HEADERS})
    if(P_QT)
      list(APPEND headers <QSignalSpy> <QTest>)
    endif()
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  # clang writes the times of its inputs into a precompiled header unless told not to; without them
  # the header comes out the same in every build of a checkout at the same place, so the compiler
  # cache hits for it and for every source that uses it.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# talvo_add_library(NAME [QT] <dir>...): a static library of every source below the given folders.
function(talvo_add_library name)
  cmake_parse_arguments(L "QT" "" "" ${ARGN})
  set(sources)
  foreach(dir IN LISTS L_UNPARSED_ARGUMENTS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  if(L_QT)
    talvo_precompile_headers(${name} QT)
  else()
    talvo_precompile_headers(${name})
  endif()
endfunction()

# talvo_test_code(<target>): the target is code of the test programs themselves, not of the libraries
# they test or of the simulated devices the benchmarks share with them. No fuzzer runs it, so it is
# compiled without their coverage instrumentation (a quarter less time per test source).
function(talvo_test_code target)
  target_compile_options(${target} PRIVATE ${TALVO_TEST_CODE_OPTIONS})
  if(TALVO_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()

# talvo_links_qt(<out> <library>...): whether any of the libraries brings Qt, itself or through the
# libraries it links.
function(talvo_links_qt out)
  set(pending ${ARGN})
  set(seen)
  set(${out} FALSE PARENT_SCOPE)
  while(pending)
    list(POP_FRONT pending library)
    if(library IN_LIST seen OR NOT TARGET ${library})
      continue()
    endif()
    if(library MATCHES "^Qt5::")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    list(APPEND seen ${library})
    get_target_property(linked ${library} INTERFACE_LINK_LIBRARIES)
    if(linked)
      list(APPEND pending ${linked})
    endif()
  endwhile()
endfunction()

# The precompiled header a test program or its support library reuses. A program that uses Qt
# takes the one with Qt's headers: Qt's code is position-independent, and a precompiled header
# serves only compiles of the same kind.
function(talvo_reuse_test_pch target)
  if(NOT TALVO_PCH)
    return()
  endif()
  talvo_links_qt(qt ${ARGN})
  if(qt)
    target_precompile_headers(${target} REUSE_FROM talvo_qt_test_pch)
  else()
    target_precompile_headers(${target} REUSE_FROM talvo_test_pch)
  endif()
endfunction()

# talvo_add_test(NAME <name> LABELS <label>... [LIBRARIES <lib>...] [ENVIRONMENT <k=v>] [QT] [OWN_NAMESPACE])
# Builds one GoogleTest program from the *.cpp files of the calling folder and registers each
# test case with CTest under the given labels. Files named *PeerTest.cpp, whose tests talk to a
# real outside program, go into a second program <name>_peer that also carries the label peer. With
# QT the program's main creates the QApplication (offscreen) and LeakSanitizer ignores the Qt
# platform plugins' allocations at exit (tests/qtsupport); such a program is registered with one
# test per GoogleTest suite instead (TalvoGTestSuites.cmake), as its start-up costs far more than
# a test case, so the cases of a suite share a process. With OWN_NAMESPACE every test case runs
# in a network namespace of its own (scripts/in-test-namespace.sh), for tests that bind the fixed
# KNXnet/IP port or add interfaces.
function(talvo_add_test)
  cmake_parse_arguments(T "QT;OWN_NAMESPACE" "NAME" "LABELS;LIBRARIES;ENVIRONMENT" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB peer CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*PeerTest.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  set(own ${all})
  if(peer)
    list(REMOVE_ITEM own ${peer})
  endif()
  set(env QT_QPA_PLATFORM=offscreen ${T_ENVIRONMENT})
  set(main GTest::gtest_main)
  # A test case gets 5 minutes; a Qt suite, all its cases in one process, gets 10.
  set(timeout 300)
  if(T_QT)
    set(main talvo_qt_test_main)
    set(timeout 600)
  endif()
  set(libraries ${T_LIBRARIES} talvo_test_support GTest::gmock ${main})
  # The folder's support/ sources are compiled once for both programs.
  if(support)
    add_library(${T_NAME}_support STATIC ${support})
    target_link_libraries(${T_NAME}_support PUBLIC ${libraries})
    talvo_test_code(${T_NAME}_support)
    talvo_reuse_test_pch(${T_NAME}_support ${libraries})
    set(libraries ${T_NAME}_support)
  endif()
  foreach(kind IN ITEMS own peer)
    if(NOT ${kind})
      continue()
    endif()
    set(target ${T_NAME})
    set(labels ${T_LABELS})
    if(kind STREQUAL "peer")
      set(target ${T_NAME}_peer)
      list(APPEND labels peer)
    endif()
    add_executable(${target} ${${kind}})
    target_link_libraries(${target} PRIVATE ${libraries})
    set(executor)
    if(T_OWN_NAMESPACE)
      set(executor unshare --net bash ${PROJECT_SOURCE_DIR}/scripts/in-test-namespace.sh)
      set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${executor}")
    endif()
    talvo_test_code(${target})
    talvo_reuse_test_pch(${target} ${libraries})
    if(T_QT)
      # A process per suite, not per test case: a Qt program's start-up is the costly part.
      set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
      list(TRANSFORM executor REPLACE "(.+)" "[==[\\1]==]")
      list(JOIN executor " " executor)
      string(CONCAT suites_script
        "set(TALVO_SUITES_PROGRAM [==[$<TARGET_FILE:${target}>]==])\n"
        "set(TALVO_SUITES_FILE [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suite_tests.cmake]==])\n"
        "set(TALVO_SUITES_LIST ${target}_TESTS)\n"
        "set(TALVO_SUITES_EXECUTOR [===[${executor}]===])\n"
        "include([==[${PROJECT_SOURCE_DIR}/cmake/TalvoGTestSuites.cmake]==])\n")
      file(GENERATE OUTPUT "${suites_file}" CONTENT "${suites_script}")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${suites_file}")
    else()
      # List-valued test properties do not survive gtest_discover_tests' PROPERTIES, so a script
      # included after the discovery sets them on the discovered tests.
      gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        TEST_LIST ${target}_TESTS)
    endif()
    set(props_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake")
    file(WRITE "${props_file}"
      "if(${target}_TESTS)\n"
      "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\" ENVIRONMENT \"${env}\" TIMEOUT ${timeout})\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props_file}")
  endforeach()
endfunction()

# talvo_add_benchmark(NAME <name> SOURCES <file>... LIBRARIES <lib>... [LABELS <label>...])
# With LABELS (and the tests enabled) a short run of the benchmark is also registered as a test
# named bench.<name>, so that it keeps working; its numbers come from runs by hand.
function(talvo_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBRARIES} benchmark::benchmark benchmark::benchmark_main)
  if(B_LABELS AND TALVO_TESTS)
    add_test(NAME bench.${B_NAME} COMMAND ${B_NAME} --benchmark_min_time=0.01 --benchmark_repetitions=1)
    set_tests_properties(bench.${B_NAME} PROPERTIES LABELS "${B_LABELS};bench" TIMEOUT 300)
  endif()
endfunction()

# talvo_add_fuzzer(NAME <name> SOURCE <file> LIBRARIES <lib>... LABELS <label>...)
# In a build with TALVO_FUZZ this makes the libFuzzer program and, with the tests, registers a test
# that runs it for TALVO_FUZZ_SECONDS. The seeds in corpus/<name>/ beside the calling list
# (fuzz/make-seeds.py writes them) are read at the start; what the run finds goes to a corpus folder
# in the build tree, never into the sources.
# AddressSanitizer keeps freed memory in a quarantine of 32 MB instead of 256 MB: that still spans
# thousands of inputs, and the large one cost the describing fuzzers half their time in page
# faults and in sweeping it.
function(talvo_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;SOURCE" "LIBRARIES;LABELS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCE})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBRARIES})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  if(NOT TALVO_TESTS)
    return()
  endif()
  # libFuzzer writes new inputs into the first folder only; the seeds come second.
  set(found_dir ${CMAKE_CURRENT_BINARY_DIR}/corpus/${F_NAME})
  file(MAKE_DIRECTORY ${found_dir})
  set(corpora ${found_dir})
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${F_NAME})
    list(APPEND corpora ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${F_NAME})
  endif()
  add_test(NAME fuzz.${F_NAME}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=32
            $<TARGET_FILE:${F_NAME}> -max_total_time=${TALVO_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
            ${corpora})
  set_tests_properties(fuzz.${F_NAME} PROPERTIES LABELS "${F_LABELS};fuzz" TIMEOUT 600)
endfunction()
