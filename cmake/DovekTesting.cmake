# dovek_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [QT] [MAIN main.cpp] [TIMEOUT s])
# Builds one GoogleTest executable and registers each of its tests with CTest.
# Every test sees DOVEK_SAMPLES (the Access sample folder), DOVEK_TEXT_KEYS
# (the text key sample folder), DOVEK_SOURCE_DIR and DOVEK_BINARY_DIR, and
# includes from the source root (tests/support/...).
# QT: Qt Widgets and Test are linked and the tests run on the offscreen
# platform, in a QApplication made before they start (tests/support/qt_main.cpp,
# or MAIN when a layer needs its own application object).
include(GoogleTest)
if(CMAKE_CROSSCOMPILING AND WIN32)
  # Debian ships GoogleTest's sources beside its Linux libraries: built here
  # for the target.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()

# Whether `file` uses a POSIX-only header (process control, descriptors),
# itself or through a header of the project it includes by a quoted path.
function(dovek_uses_posix file result)
  get_property(known GLOBAL PROPERTY "DOVEK_POSIX_${file}" SET)
  if(known)
    get_property(answer GLOBAL PROPERTY "DOVEK_POSIX_${file}")
    set(${result} ${answer} PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY "DOVEK_POSIX_${file}" OFF)  # while looking (include cycles)
  set(answer OFF)
  file(STRINGS "${file}" includes REGEX "^#include ")
  foreach(line IN LISTS includes)
    if(line MATCHES "^#include <(sys/[a-z]+|unistd|fcntl|dirent|pwd|signal)\\.h>")
      set(answer ON)
      break()
    elseif(line MATCHES "^#include \"([^\"]+)\"")
      set(header "${CMAKE_SOURCE_DIR}/${CMAKE_MATCH_1}")
      get_filename_component(here "${file}" DIRECTORY)
      if(NOT EXISTS "${header}")
        set(header "${here}/${CMAKE_MATCH_1}")
      endif()
      if(EXISTS "${header}" AND "${header}" MATCHES "/tests/")
        dovek_uses_posix("${header}" nested)
        if(nested)
          set(answer ON)
          break()
        endif()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY "DOVEK_POSIX_${file}" ${answer})
  set(${result} ${answer} PARENT_SCOPE)
endfunction()

function(dovek_add_test)
  cmake_parse_arguments(T "QT" "NAME;TIMEOUT;MAIN" "SOURCES;LIBS" ${ARGN})
  set(sources ${T_SOURCES})
  if(WIN32)
    # Tests that start, stop or kill processes the POSIX way (fork, waitpid,
    # signals) are left to the POSIX builds.
    set(portable)
    set(left)
    set(whole OFF)
    foreach(source IN LISTS sources)
      dovek_uses_posix("${source}" posix)
      if(posix)
        get_filename_component(name "${source}" NAME)
        list(APPEND left "${name}")
        if(NOT name MATCHES "_test\\.cpp$")
          set(whole ON)  # what the tests stand on: none of them can run
        endif()
      else()
        list(APPEND portable "${source}")
      endif()
    endforeach()
    if(left)
      list(JOIN left " " left)
      message(STATUS "${T_NAME}: left to POSIX builds: ${left}")
    endif()
    set(sources ${portable})
    if(whole)
      message(STATUS "${T_NAME}: all its tests left to POSIX builds")
      set(sources)
    endif()
  endif()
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
