# dovek_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [QT] [MAIN main.cpp] [TIMEOUT s])
# Builds one GoogleTest executable and registers each of its tests with CTest.
# Every test sees DOVEK_SAMPLES (the Access sample folder), DOVEK_TEXT_KEYS
# (the text key sample folder), DOVEK_SOURCE_DIR and DOVEK_BINARY_DIR, and
# includes from the source root (tests/support/...).
# QT: Qt Widgets and Test are linked and the tests run on the offscreen
# platform, in a QApplication made before they start (tests/support/qt_main.cpp,
# or MAIN when a layer needs its own application object).
include(GoogleTest)
find_package(GTest REQUIRED)

function(dovek_add_test)
  cmake_parse_arguments(T "QT" "NAME;TIMEOUT;MAIN" "SOURCES;LIBS" ${ARGN})
  set(sources ${T_SOURCES})
  set(libs ${T_LIBS} GTest::gtest)
  set(env "DOVEK_SAMPLES=${DOVEK_SAMPLES_DIR}")
  if(T_QT)
    if(NOT T_MAIN)
      set(T_MAIN ${CMAKE_SOURCE_DIR}/tests/support/qt_main.cpp)
    endif()
    list(APPEND libs Qt6::Widgets Qt6::Test)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(T_MAIN)
    list(APPEND sources ${T_MAIN})
  else()
    list(APPEND libs GTest::gtest_main)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()

  add_executable(${T_NAME} ${sources})
  target_link_libraries(${T_NAME} PRIVATE ${libs})
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${T_NAME} PRIVATE
    DOVEK_SAMPLES="${DOVEK_SAMPLES_DIR}"
    DOVEK_TEXT_KEYS="${DOVEK_TEXT_KEYS_DIR}"
    DOVEK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    DOVEK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${T_NAME}
    PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
endfunction()
