// Errors of the Access file engine.
//
// Every failure the engine reports is a jet::Error: a code a caller can act
// on, the database file it concerns (once known) and the detail of what is
// wrong, from which the message a person reads is built: "file: detail".
// Deep readers know only the detail; the public entry points give the error
// its file (inFile). Messages never contain a password or other secret.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace jet {

enum class ErrorCode {
  Io,           // the operating system refused a read, write, sync or lock
  NotAccess,    // not an Access (Jet 3, Jet 4 or ACE) database at all
  Truncated,    // shorter than its own structures say
  Corrupt,      // a structure points outside the file, loops, or is inconsistent
  Password,     // protected by a database password
  InUse,        // another process holds the write lock
  ReadOnly,     // a write was asked of a file opened read-only
  Constraint,   // a write would break a unique or primary key, or a relationship
  Unsupported,  // a valid construct the engine cannot handle exactly
  NotFound,     // no such table, column or index
  Invalid,      // a caller passed an unusable value
  Internal,     // the engine broke one of its own rules (a bug, not the file's or the caller's fault)
};

class Error : public std::runtime_error {
 public:
  // `detail` says what is wrong; `file` is the database (or other) file it
  // concerns, empty while unknown.
  Error(ErrorCode code, std::string detail, std::string file = {})
      : std::runtime_error(compose(file, detail)),
        code_(code),
        detail_(std::move(detail)),
        file_(std::move(file)) {}

  ErrorCode code() const noexcept { return code_; }
  const std::string& detail() const noexcept { return detail_; }
  const std::string& file() const noexcept { return file_; }

  // The same error naming `file`, unless it names a file already.
  Error inFile(const std::string& file) const {
    return file_.empty() ? Error(code_, detail_, file) : *this;
  }
  // The same error, its detail preceded by what it happened in: "context: detail".
  Error within(const std::string& context) const {
    return Error(code_, context + ": " + detail_, file_);
  }

 private:
  static std::string compose(const std::string& file, const std::string& detail) {
    return file.empty() ? detail : file + ": " + detail;
  }

  ErrorCode code_;
  std::string detail_;
  std::string file_;
};

// An invariant of the engine itself does not hold: Error(Internal), saying
// what and where in the source.
[[noreturn]] inline void failInternal(const std::string& what, const char* source, int line) {
  throw Error(ErrorCode::Internal, what + " (an engine fault at " + source + ":" + std::to_string(line) + ")");
}

}  // namespace jet

// Throws Error(Internal) unless `condition` holds: for the engine's own
// invariants, never for what a file or a caller may get wrong.
#define JET_CHECK(condition, what) \
  do {                              \
    if (!(condition)) ::jet::failInternal((what), __FILE__, __LINE__); \
  } while (false)
