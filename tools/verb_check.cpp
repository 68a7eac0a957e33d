// dovekdb check FILE: the consistency check of a database (jet/check.h).
//
// Prints one line per problem found and a summary line that ends with the
// format the file is in ("Access 2010 format"). Exit code 0 when
// the file is consistent, 1 when problems were found, 2 (through the main
// program) when the file cannot be read at all.
#include <cstdlib>
#include <iostream>

#include "jet/db/check.h"
#include "jet/db/database.h"
#include "tools/verbs.h"

namespace dovekdb {

namespace {
constexpr int kExitProblemsFound = 1;
}

void runCheck(const Args& args, std::ostream& out) {
  auto db = jet::Database::open(args.at(0));
  const jet::CheckResult result = jet::checkDatabase(*db);
  for (const std::string& problem : result.problems) out << problem << '\n';
  const std::string counts = std::to_string(result.tables) + " tables, " +
                             std::to_string(result.rows) + " rows, " +
                             std::to_string(result.indexes) + " indexes with " +
                             std::to_string(result.entries) + " entries (" +
                             std::to_string(result.keysCompared) + " keys compared with their rows), " +
                             std::string(jet::fileFormatName(db->header().fileFormat)) + " format";
  if (result.ok()) {
    out << "OK: " << counts << '\n';
    return;
  }
  out << result.problems.size() << " problem line(s) in " << counts << '\n';
  // The verb table has no exit code of its own for "problems found": leave
  // with it here, after the report is out.
  out.flush();
  std::exit(out ? kExitProblemsFound : 2);
}

}  // namespace dovekdb
