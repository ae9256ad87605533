# Compiler flags, sanitizers and the compiler cache.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(TALVO_SANITIZE AND TALVO_TSAN)
  message(FATAL_ERROR "TALVO_SANITIZE and TALVO_TSAN exclude each other")
endif()
if(TALVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TALVO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(TALVO_FUZZ)
  # The fuzzers link the same libraries as the tests, so everything carries libFuzzer's coverage
  # instrumentation; only the fuzzer programs link libFuzzer itself (talvo_add_fuzzer).
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT TALVO_SANITIZE)
    message(FATAL_ERROR "TALVO_FUZZ needs clang (CC=clang CXX=clang++) and TALVO_SANITIZE")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
