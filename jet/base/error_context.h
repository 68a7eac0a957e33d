// Naming the file in engine errors.
//
// Deep readers describe what is wrong ("table T, row 3 of page 12: ..."); the
// public entry points give the error its file once (Error::inFile), so that
// every jet::Error a caller sees names the file.
#pragma once

#include <string>

#include "jet/base/error.h"

namespace jet {

// Runs `fn`; a jet::Error that names no file yet leaves naming `path`.
template <class Fn>
auto inFile(const std::string& path, Fn&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const Error& e) {
    if (!e.file().empty()) throw;
    throw e.inFile(path);
  }
}

}  // namespace jet
