// What a person is told when a day-book file turns out to be damaged: that
// it is, that nothing was changed, and what to do, with the engine's detail
// after it for whoever looks further. Plain C++: the command line tool and
// the windows say the same.
#pragma once

#include <string>

#include "jet/base/error.h"

namespace daybook {

// Whether `error` says the file itself is damaged (cut short, or its
// structures inconsistent), as against refused, missing or in use.
bool isDamagedFile(const jet::Error& error);

// "FILE is damaged; nothing was changed. `dovekdb check FILE` says more;
// restore a copy, or open it in Access and run Compact and Repair.
// (DETAIL)". `path` names the file when the error does not.
std::string damagedFileMessage(const jet::Error& error, const std::string& path);

// The message for any error: damagedFileMessage() for a damaged file, else
// the error's own.
std::string userMessage(const jet::Error& error, const std::string& path);

}  // namespace daybook
