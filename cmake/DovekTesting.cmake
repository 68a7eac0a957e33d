# dovek_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [QT])
# Builds one GoogleTest executable and registers each of its tests with CTest.
# Every test sees DOVEK_SAMPLES (the Access sample folder), DOVEK_TEXT_KEYS
# (the text key sample folder) and, with QT, the
# offscreen Qt platform so that no display is needed.
include(GoogleTest)
find_package(GTest REQUIRED)

function(dovek_add_test)
  cmake_parse_arguments(T "QT" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    DOVEK_SAMPLES="${DOVEK_SAMPLES_DIR}"
    DOVEK_TEXT_KEYS="${DOVEK_TEXT_KEYS_DIR}"
    DOVEK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    DOVEK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(env "DOVEK_SAMPLES=${DOVEK_SAMPLES_DIR}")
  if(T_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${T_NAME}
    PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
endfunction()

# dovek_add_qt_test(NAME name SOURCES ... LIBS ...): as dovek_add_test, with a
# QApplication made before the tests run and the offscreen platform.
function(dovek_add_qt_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/qt_main.cpp)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt6::Widgets Qt6::Test GTest::gtest)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${T_NAME} PRIVATE
    DOVEK_SAMPLES="${DOVEK_SAMPLES_DIR}"
    DOVEK_TEXT_KEYS="${DOVEK_TEXT_KEYS_DIR}"
    DOVEK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    DOVEK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${T_NAME}
    PROPERTIES ENVIRONMENT "DOVEK_SAMPLES=${DOVEK_SAMPLES_DIR};QT_QPA_PLATFORM=offscreen"
               TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
endfunction()
