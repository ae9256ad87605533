# The Debian packages Talvo builds against.

find_package(Threads REQUIRED)
find_package(Poco REQUIRED COMPONENTS Foundation Net Util)
find_package(fmt REQUIRED)
find_package(Boost REQUIRED)
find_package(SQLite3 REQUIRED)

find_library(QRCODEGEN_LIBRARY NAMES qrcodegencpp REQUIRED)
find_path(QRCODEGEN_INCLUDE_DIR qrcodegen.hpp PATH_SUFFIXES qrcodegencpp qrcodegen REQUIRED)
add_library(qrcodegen::qrcodegen UNKNOWN IMPORTED)
set_target_properties(qrcodegen::qrcodegen PROPERTIES
  IMPORTED_LOCATION "${QRCODEGEN_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${QRCODEGEN_INCLUDE_DIR}")

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Sql Svg PrintSupport Test)
if(TALVO_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(TALVO_BENCH)
  find_package(benchmark REQUIRED)
endif()
