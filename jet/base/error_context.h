// Naming the file in engine errors.
//
// Deep readers describe what is wrong ("table T, row 3 of page 12: ..."); the
// public entry points add the file's path once, so that every jet::Error a
// caller sees names the file.
#pragma once

#include <string>

#include "jet/base/error.h"

namespace jet {

// `path: message`, unless the message already starts with the path.
inline std::string messageWithPath(const std::string& path, const std::string& message) {
  if (message.compare(0, path.size() + 1, path + ":") == 0) return message;
  return path + ": " + message;
}

[[noreturn]] inline void rethrowInFile(const std::string& path, const Error& e) {
  throw Error(e.code(), messageWithPath(path, e.what()));
}

// Runs `fn`, rethrowing any jet::Error with the file's path in front.
template <class Fn>
auto inFile(const std::string& path, Fn&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const Error& e) {
    rethrowInFile(path, e);
  }
}

}  // namespace jet
