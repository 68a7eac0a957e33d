// The verbs of the dovekdb command line tool.
//
// Each verb gets its arguments (after the verb itself) and the stream for
// its normal output; it reports failure by throwing jet::Error (which names
// the file) or UsageError. The main program turns any of those into one line
// on standard error and exit code 2.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dovekdb {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string>;

struct Verb {
  std::string_view name;
  std::string_view arguments;  // e.g. "FILE TABLE"
  std::string_view summary;
  std::size_t argumentCount;
  void (*run)(const Args& args, std::ostream& out);
  bool optionsFollow = false;  // argumentCount is the least; options may follow
};

// dovekdb tables FILE: the user tables, one per line.
void runTables(const Args& args, std::ostream& out);
// dovekdb schema FILE: tables, their columns and indexes, then the relationships.
void runSchema(const Args& args, std::ostream& out);
// dovekdb export FILE TABLE: the table's rows as JSON Lines.
void runExport(const Args& args, std::ostream& out);
// dovekdb check FILE: rows, indexes and usage maps; exits 1 on problems.
void runCheck(const Args& args, std::ostream& out);
// dovekdb newbase FILE: a new, empty day-book database; never replaces a file.
void runNewbase(const Args& args, std::ostream& out);
// dovekdb import FILE TABLE: adds the JSON Lines rows read from standard input.
void runImport(const Args& args, std::ostream& out);
// dovekdb update FILE TABLE --where COL=VALUE --set COL=VALUE...
void runUpdate(const Args& args, std::ostream& out);
// dovekdb delete FILE TABLE --where COL=VALUE
void runDelete(const Args& args, std::ostream& out);
// dovekdb summary FILE --from DAY --to DAY [--format F] [--log] [--pdf OUT] [rates]
void runSummary(const Args& args, std::ostream& out);
// dovekdb who FILE: the programs that have the base open by its lock file.
void runWho(const Args& args, std::ostream& out);
// What --help says about the summary's options.
extern const std::string_view kSummaryHelp;
// What --help says about the write verbs' values, transactions and errors.
extern const std::string_view kWriteVerbsHelp;

}  // namespace dovekdb
