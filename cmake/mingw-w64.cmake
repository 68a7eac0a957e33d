# CMake toolchain for 64-bit Windows with Debian's MinGW-w64, posix thread
# model (std::thread and std::mutex need it). Used for Qt's own cross build
# and for Dovek's (scripts/windows.sh). Set DOVEK_QT_PREFIX to the Qt built
# for Windows so that find_package(Qt6) finds it, and the host's Qt tools
# (moc, rcc, uic) come from QT_HOST_PATH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DOVEK_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DOVEK_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DOVEK_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${DOVEK_MINGW}-windres)
set(CMAKE_AR ${DOVEK_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${DOVEK_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${DOVEK_MINGW})
if(DEFINED ENV{DOVEK_QT_PREFIX})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{DOVEK_QT_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH $ENV{DOVEK_QT_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

if(NOT DEFINED QT_HOST_PATH)
  set(QT_HOST_PATH /usr CACHE PATH "Where the host's Qt tools live")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
endif()
