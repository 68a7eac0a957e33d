// Errors of the Access file engine.
//
// Every failure the engine reports is a jet::Error: a code a caller can act
// on and a message a person can read. Messages name the file and what is
// wrong with it; they never contain a password or other secret.
#pragma once

#include <stdexcept>
#include <string>

namespace jet {

enum class ErrorCode {
  Io,           // the operating system refused a read, write, sync or lock
  NotAccess,    // not a Jet 3 / Jet 4 database at all
  Accdb,        // an Access 2007+ (ACE) file, which this engine does not read
  Truncated,    // shorter than its own structures say
  Corrupt,      // a structure points outside the file, loops, or is inconsistent
  Password,     // protected by a database password
  InUse,        // another process holds the write lock
  ReadOnly,     // a write was asked of a file opened read-only
  Constraint,   // a write would break a unique or primary key, or a relationship
  Unsupported,  // a valid construct the engine cannot handle exactly
  NotFound,     // no such table, column or index
  Invalid,      // a caller passed an unusable value
};

class Error : public std::runtime_error {
 public:
  Error(ErrorCode code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  ErrorCode code() const noexcept { return code_; }

 private:
  ErrorCode code_;
};

}  // namespace jet
