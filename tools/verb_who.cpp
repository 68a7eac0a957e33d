// dovekdb who FILE: who has the base open, as its lock file says
// (jet/pager/lock_file.h).
//
// One line per entry whose user byte another program holds, "COMPUTER
// (USER)" ("?" for a computer not named, no brackets for no user); a lock file held by a program that no entry names gives one
// line saying so; nothing when no program shows itself there.
#include "jet/base/error.h"
#include "jet/pager/lock_file.h"
#include "jet/pager/os_file.h"
#include "tools/verbs.h"

namespace dovekdb {

void runWho(const Args& args, std::ostream& out) {
  const std::string& path = args.at(0);
  if (!jet::os::fileExists(path)) throw jet::Error(jet::ErrorCode::Io, "no such file", path);
  const jet::LockFileUsers users = jet::lockFileUsers(path);
  for (const jet::LockFileEntry& entry : users.entries)
    out << (entry.computer.empty() ? "?" : entry.computer)
        << (entry.user.empty() ? "" : " (" + entry.user + ")") << '\n';
  if (users.live && users.entries.empty())
    out << "another program, which no entry of the lock file names\n";
}

}  // namespace dovekdb
