// dovekdb: look into an Access (.mdb or .accdb) database from the command line.
//
// Usage: dovekdb VERB ARGUMENTS... (see --help), dovekdb --help,
// dovekdb --version. Exit code 0 on success; on any error one line on
// standard error and exit code 2.
#include <cstring>
#include <iostream>

#include "daybook/damaged_file.h"
#include "jet/base/error.h"
#include "jet/pager/os_file.h"
#include "tools/verbs.h"

namespace dovekdb {
namespace {

// One line per verb; a new verb is added here.
constexpr Verb kVerbs[] = {
    {"tables", "FILE", "list the user tables, one per line", 1, runTables},
    {"schema", "FILE", "show the tables with their columns and indexes, and the relationships", 1, runSchema},
    {"export", "FILE TABLE [--complex]",
     "write the rows of TABLE as JSON Lines (with --complex, each complex column's attachment names, "
     "values or texts as an array)",
     2, runExport, true},
    {"check", "FILE", "check rows, indexes and usage maps (exit 1 when problems are found)", 1, runCheck},
    {"newbase", "FILE [--format 2000|2007|2010]",
     "write a new, empty day-book database in the Access 2000 (.mdb, the default), 2007 or 2010 "
     "(.accdb) format (never replaces a file)",
     1, runNewbase, true},
    {"import", "FILE TABLE", "add the JSON Lines rows read from standard input to TABLE", 2, runImport},
    {"update", "FILE TABLE --where COL=VALUE --set COL=VALUE...",
     "change the rows of TABLE whose COL equals VALUE", 2, runUpdate, true},
    {"delete", "FILE TABLE --where COL=VALUE", "remove the rows of TABLE whose COL equals VALUE", 2,
     runDelete, true},
    {"summary", "FILE --from YYYY-MM-DD --to YYYY-MM-DD [OPTIONS]",
     "what the days of a period add up to, or their log (see below)", 1, runSummary, true},
    {"who", "FILE", "list the programs that have the base open, by its lock file", 1, runWho},
};

// main returns this for every std::exception it catches. It differs from the 1 that the check verb
// uses for problems found, so scripts can tell a damaged database from a failed run.
constexpr int kExitError = 2;

void printHelp(std::ostream& out) {
  out << "Usage: dovekdb VERB ARGUMENTS...\n"
         "       dovekdb --help | --version\n"
         "Reads and writes Access 97 to Access 2019 (.mdb and .accdb) databases.\n\n";
  for (const Verb& v : kVerbs)
    out << "  dovekdb " << v.name << ' ' << v.arguments << "\n      " << v.summary << '\n';
  out << '\n' << kWriteVerbsHelp;
  out << '\n' << kSummaryHelp;
  out << "\nExit status: 0 on success, 2 on any error (one line on standard error).\n";
}

// Compares whole names with case, so "tables" matches and "Tables" or "table" does not. The
// pointer leads into the constant table and stays valid for the whole run; nullptr means no such
// verb.
const Verb* findVerb(std::string_view name) {
  for (const Verb& v : kVerbs)
    if (v.name == name) return &v;
  return nullptr;
}

int run(const std::vector<std::string>& argv) {
  const std::size_t argc = argv.size();
  if (argc >= 2 && (argv[1] == "--help" || argv[1] == "-h")) {
    printHelp(std::cout);
    return 0;
  }
  if (argc >= 2 && argv[1] == "--version") {
    std::cout << "dovekdb " << DOVEK_VERSION << '\n';
    return 0;
  }
  if (argc < 2) throw UsageError("no verb given (try dovekdb --help)");
  const Verb* verb = findVerb(argv[1]);
  if (!verb) throw UsageError(std::string("unknown verb \"") + argv[1] + "\" (try dovekdb --help)");
  Args args(argv.begin() + 2, argv.end());
  if (verb->optionsFollow ? args.size() < verb->argumentCount : args.size() != verb->argumentCount)
    throw UsageError("usage: dovekdb " + std::string(verb->name) + " " +
                     std::string(verb->arguments));
  try {
    verb->run(args, std::cout);
  } catch (const jet::Error& e) {
    // A damaged file is told in the user's words, with what to do; check
    // itself is what they are told to run, so it says only what it found.
    if (verb->name != "check" && daybook::isDamagedFile(e))
      throw UsageError(daybook::damagedFileMessage(e, args.empty() ? std::string() : args[0]));
    throw;
  }
  std::cout.flush();
  if (!std::cout) throw UsageError("cannot write the output");
  return 0;
}

}  // namespace
}  // namespace dovekdb

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  jet::os::binaryStandardStreams();
  try {
    return dovekdb::run(jet::os::programArguments(argc, argv));
  } catch (const std::exception& e) {
    std::cout.flush();
    std::string message = e.what();
    for (char& c : message)
      if (c == '\n' || c == '\r') c = ' ';
    std::cerr << "dovekdb: " << message << '\n';
    return dovekdb::kExitError;
  }
}
