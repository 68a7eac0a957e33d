// The damaged-file message, in the user's words first.
#include "daybook/damaged_file.h"

namespace daybook {

// Only these two codes select the damaged-file wording in userMessage.
bool isDamagedFile(const jet::Error& error) {
  return error.code() == jet::ErrorCode::Corrupt || error.code() == jet::ErrorCode::Truncated;
}

// Does not test the error's code itself, so call it only after isDamagedFile, as userMessage does.
std::string damagedFileMessage(const jet::Error& error, const std::string& path) {
  const std::string file = error.file().empty() ? path : error.file();
  return file + " is damaged; nothing was changed. `dovekdb check " + file +
         "` says more; restore a copy, or open it in Access and run Compact and Repair. (" + error.detail() + ")";
}

// The what() text is copied into the returned string, so the result may outlive `error`.
std::string userMessage(const jet::Error& error, const std::string& path) {
  return isDamagedFile(error) ? damagedFileMessage(error, path) : std::string(error.what());
}

}  // namespace daybook
