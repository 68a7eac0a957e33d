// The write verbs of dovekdb: newbase, import, update, delete.
//
// import, update and delete open the file for writing (one writer at a
// time) and make all their changes in one transaction: on any error nothing
// is committed and the file stays as it was, byte for byte.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "daybook/schema.h"
#include "jet/db/database.h"
#include "jet/base/error_context.h"
#include "jet/util/json_import.h"
#include "jet/db/new_base.h"
#include "jet/db/table_writer.h"
#include "jet/table/text_encoder.h"
#include "jet/db/transaction.h"
#include "jet/table/value_encoder.h"
#include "tools/verbs.h"

namespace dovekdb {

// Turns command-line text or JSON Lines into row changes in a database file. For update and
// delete, the options are split into a RowFilter before the file is opened; inside the transaction
// the COL=VALUE texts become typed column values, a full scan collects the matching rows, and a
// callback applies the change through the TableWriter. Import feeds standard input line by line
// through the same transaction helper. Newbase stands apart: it checks its options and then
// creates a file from the day-book table definitions. Each verb prints its result line last, after
// the commit or the creation has returned.
const std::string_view kWriteVerbsHelp =
    "Writing (import, update, delete): all changes of one command form one transaction;\n"
    "on any error nothing is written and the file is left as it was.\n"
    "Rows and values are given as export writes them: null, true/false, numbers,\n"
    "dates \"YYYY-MM-DDTHH:MM:SS\" (Date/Time Extended: with up to 7 digits of a second,\n"
    "\"YYYY-MM-DDTHH:MM:SS.fffffff\"), \"strings\", {\"$binary\": \"<base64>\"} and GUIDs\n"
    "\"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}\". On the command line a VALUE that is no JSON\n"
    "(Oslo, 2024-05-01T00:00:00) is taken as a string, and for a Text or Memo column\n"
    "anything but null or a \"quoted string\" is taken as the text it is. A row matches\n"
    "--where when its column equals VALUE exactly (dates to the second, Date/Time\n"
    "Extended to 100 ns). Column names are matched without regard to case. An\n"
    "auto-number column left out or null gets the next number; it cannot be changed.\n"
    "Relationships that enforce integrity (see schema) are kept: a delete or key change\n"
    "cascades to the rows that refer to the row where the relationship says so.\n"
    "Errors (exit 2, nothing written): no such table or column, a value the column\n"
    "cannot hold, a row that would break a unique or primary key, a reference to a row\n"
    "that does not exist, a delete or key change of a row others still refer to, a file\n"
    "another program is writing or has open by its lock file (Access and every program on\n"
    "its engine; see who), a new base's FILE that exists already. While it writes, the\n"
    "command shows itself in the lock file as they do.\n";

namespace {

// One resolved --where test. The column pointer refers into the table definition it was looked up
// in, so that definition must outlive the condition.
struct Condition {
  const jet::ColumnDef* column = nullptr;
  jet::Value value;
};

// The options still as raw text: they can't be resolved to columns and typed values until the
// table has been opened.
struct RowFilter {
  std::string where;              // COL=VALUE
  std::vector<std::string> sets;  // COL=VALUE each
};

// Reads the options that follow FILE and TABLE. With `changes` true (update) at least one --set is
// required; with it false (delete) --set is refused as an unexpected argument.
RowFilter parseOptions(const Args& args, bool changes) {
  RowFilter f;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& option = args[i];
    // Each accepted option takes the argument after it, so this check comes first and keeps the
    // ++i below within the list.
    if (i + 1 >= args.size()) throw UsageError(option + " needs COL=VALUE after it");
    // A second --where fails the emptiness test and falls through to the unexpected-argument
    // error, so a command has one condition.
    if (option == "--where" && f.where.empty()) {
      f.where = args[++i];
    } else if (option == "--set" && changes) {
      f.sets.push_back(args[++i]);
    } else {
      throw UsageError("unexpected argument \"" + option + "\" (try dovekdb --help)");
    }
  }
  if (f.where.empty()) throw UsageError("--where COL=VALUE is required");
  if (changes && f.sets.empty()) throw UsageError("at least one --set COL=VALUE is required");
  return f;
}

// Returns a reference into `table`, valid only as long as that definition; an unknown name throws
// and never yields null.
const jet::ColumnDef& columnOf(const jet::TableDef& table, std::string_view name) {
  const jet::ColumnDef* c = table.findColumn(name);
  if (!c)
    throw jet::Error(jet::ErrorCode::NotFound,
                     "table " + table.name + " has no column \"" + std::string(name) + "\"");
  return *c;
}

// A command-line VALUE for `column` (see kWriteVerbsHelp).
jet::Value commandLineValue(const jet::ColumnDef& column, const std::string& text) {
  std::optional<jet::JsonValue> json = jet::parseJsonValue(text);
  const bool isText = jet::isTextType(column.typeCode);
  // Text that is no JSON becomes a string for any column. For a text column, JSON that is neither
  // a string nor null does too: 42 is stored as the characters 42, while a numeric column gets the
  // number. A bare null stays null; the four letters need quotes.
  if (!json || (isText && json->kind != jet::JsonValue::Kind::String &&
                json->kind != jet::JsonValue::Kind::Null)) {
    json = jet::JsonValue{};
    json->kind = jet::JsonValue::Kind::String;
    json->text = text;
  }
  return jet::valueFromJson(column, *json);
}

std::pair<const jet::ColumnDef*, jet::Value> assignment(const jet::TableDef& table,
                                                        const std::string& text) {
  // Splits at the first equals sign, so Note=a=b gives column Note and value a=b. The value may be
  // empty, the column name may not.
  const auto equals = text.find('=');
  if (equals == std::string::npos || equals == 0)
    throw UsageError("\"" + text + "\" is not COL=VALUE");
  const jet::ColumnDef& c = columnOf(table, text.substr(0, equals));
  return {&c, commandLineValue(c, text.substr(equals + 1))};
}

// Whether a stored value equals the one asked for, as the export shows them:
// dates to the second, not-a-number equal to itself.
bool sameValue(const jet::Value& stored, const jet::Value& wanted) {
  const auto* a = std::get_if<jet::DateTime>(&stored);
  const auto* b = std::get_if<jet::DateTime>(&wanted);
  if (a && b) {
    // Comparing the ISO texts ignores differences below a second, which a day count held as a
    // floating-point number can carry. If either date has no ISO text, the raw day counts decide.
    const std::string x = jet::dateTimeToIso(*a), y = jet::dateTimeToIso(*b);
    return x.empty() || y.empty() ? a->days == b->days : x == y;
  }
  if (const auto* f = std::get_if<double>(&stored))
    if (const auto* g = std::get_if<double>(&wanted)) return *f == *g || (*f != *f && *g != *g);
  if (const auto* f = std::get_if<float>(&stored))
    if (const auto* g = std::get_if<float>(&wanted)) return *f == *g || (*f != *f && *g != *g);
  // Everything else must hold the same kind of value as well as an equal one, which is why
  // matchingRows normalizes the wanted value for the column first.
  return stored == wanted;
}

// The locations of the rows of `table` matching `condition`, all found
// before anything changes.
std::vector<jet::RowLocation> matchingRows(jet::Database& db, const jet::TableDef& table,
                                           const Condition& condition) {
  const jet::TextEncoder text(db.format().version, db.header().codePage);
  const jet::ValueEncoder values(db.format(), text);
  // Normalized once before the scan, so that the value typed by the user is compared in the
  // column's own form.
  const jet::Value wanted = values.normalize(*condition.column, condition.value);
  const int position = table.columnPosition(condition.column->number);
  std::vector<jet::RowLocation> found;
  jet::TableCursor cursor = db.scan(table);
  while (cursor.next())
    if (sameValue(cursor.values()[static_cast<std::size_t>(position)], wanted))
      found.push_back(cursor.location());
  return found;
}

std::unique_ptr<jet::Database> openForWriting(const std::string& path) {
  return jet::Database::open(path, jet::PageStore::Mode::ReadWrite);
}

// Runs the changes of one command in one transaction and commits them.
template <class Fn>
void inOneTransaction(jet::Database& db, Fn&& changes) {
  // If `changes` throws, control leaves before commit() and the transaction object is destroyed
  // uncommitted.
  jet::Transaction tx(db);
  changes(tx);
  tx.commit();
}

}  // namespace

namespace {

// The time a new base records as its tables' creation: now, or, for files
// that must come out the same byte for byte, SOURCE_DATE_EPOCH (seconds since
// 1970-01-01 UTC, the reproducible-builds convention).
jet::DateTime creationTime() {
  const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
  // An unset and an empty variable both mean the current local time.
  if (!fixed || !*fixed) return jet::localNow();
  constexpr long long kLastSecondOf9999 = 253402300799;
  long long seconds = -1;
  const char* end = fixed + std::strlen(fixed);
  const auto [stop, fault] = std::from_chars(fixed, end, seconds);
  // The whole text must be a number: 12x stops before the end and is refused, as are negative
  // values and those past the last second of 9999.
  if (fault != std::errc{} || stop != end || seconds < 0 || seconds > kLastSecondOf9999)
    throw jet::Error(jet::ErrorCode::Invalid,
                     "SOURCE_DATE_EPOCH is not a number of seconds since 1970 (\"" + std::string(fixed) + "\")");
  constexpr double kFirstOf1970 = 25569;  // days from 1899-12-30, Access's day 0
  // Seconds become a fraction of a day: 129600 is 1.5 days, giving 25570.5, noon on 1970-01-02.
  return {kFirstOf1970 + static_cast<double>(seconds) / 86400.0};
}

}  // namespace

void runNewbase(const Args& args, std::ostream& out) {
  jet::FileFormat format = jet::FileFormat::Jet4;
  // All options are checked before createDatabase is called, so a bad one leaves no file behind.
  // If --format is repeated, the last one counts.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--format" || i + 1 == args.size())
      throw UsageError("usage: dovekdb newbase FILE [--format 2000|2007|2010]");
    const std::string& name = args[++i];
    if (name == "2000") format = jet::FileFormat::Jet4;
    else if (name == "2007") format = jet::FileFormat::Ace12;
    else if (name == "2010") format = jet::FileFormat::Ace14;
    else throw UsageError("unknown format \"" + name + "\" (give 2000, 2007 or 2010)");
  }
  jet::createDatabase(args.at(0), daybook::dayBookTables(), creationTime(), format);
  out << "created " << args.at(0) << '\n';
}

namespace {

void importRows(const Args& args, std::ostream& out) {
  auto db = openForWriting(args.at(0));
  std::size_t added = 0;
  // Copied out of the lambda because the writer, and the definition it exposes, end with it, while
  // the message is printed after the commit.
  std::string tableName;
  inOneTransaction(*db, [&](jet::Transaction& tx) {
    jet::TableWriter writer(tx, args.at(1));
    const jet::TableDef& table = writer.table();
    tableName = table.name;
    std::string line;
    // The number advances for blank lines too, so an error names the line as an editor would count
    // it.
    for (std::size_t number = 1; std::getline(std::cin, line); ++number) {
      // getline removes only the line feed; input with CRLF line ends still has the carriage
      // return.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      try {
        jet::ColumnValues values;
        for (const auto& [name, json] : jet::parseJsonObject(line)) {
          const jet::ColumnDef& c = columnOf(table, name);
          // Compares the names from the table definition, not those in the input, so two spellings
          // that resolve to one column count as a duplicate.
          for (const jet::ColumnValue& earlier : values)
            if (earlier.column == c.name)
              throw jet::Error(jet::ErrorCode::Invalid, "column " + c.name + " is given twice");
          values.push_back({c.name, jet::valueFromJson(c, json)});
        }
        writer.insert(values);
        ++added;
      } catch (const jet::Error& e) {
        // Adds the line number and throws on, which ends the import: rows inserted from earlier
        // lines are not committed either.
        throw e.within("line " + std::to_string(number) + " of the input");
      }
    }
    // getline ends the loop the same way at end of input and on a read failure. Throwing here,
    // still inside the transaction, keeps a partly read input from being committed.
    if (std::cin.bad()) throw UsageError("cannot read the input");
  });
  out << added << " row(s) added to " << tableName << '\n';
}

// Finds the rows of the table matching --where, then hands them to
// `change` with the database and the table's writer, all in one transaction. Returns how
// many rows matched.
template <class Fn>
std::size_t changeMatchingRows(const Args& args, const RowFilter& options, Fn&& change) {
  auto db = openForWriting(args.at(0));
  std::size_t matched = 0;
  inOneTransaction(*db, [&](jet::Transaction& tx) {
    jet::TableWriter writer(tx, args.at(1));
    // The condition is resolved here because its column and value type come from the table
    // definition, which the writer supplies.
    const auto [column, value] = assignment(writer.table(), options.where);
    const std::vector<jet::RowLocation> rows = matchingRows(*db, writer.table(), {column, value});
    // Called even when no row matched, with an empty list; the command then commits no row changes
    // and reports 0.
    change(*db, writer, rows);
    matched = rows.size();
  });
  return matched;
}

void updateRows(const Args& args, const RowFilter& options, std::ostream& out) {
  const std::size_t changed =
      changeMatchingRows(args, options, [&](jet::Database&, jet::TableWriter& writer, const auto& rows) {
        jet::ColumnValues changes;
        // The assignments are resolved once, before the row loop, so a bad --set is reported even
        // when no row matches, and each row gets the same values.
        for (const std::string& s : options.sets) {
          const auto [column, value] = assignment(writer.table(), s);
          changes.push_back({column->name, value});
        }
        for (const jet::RowLocation& at : rows) writer.update(at, changes);
      });
  out << changed << " row(s) changed\n";
}

void deleteRows(const Args& args, const RowFilter& options, std::ostream& out) {
  // The count is of rows that matched --where: a matching row already removed by a cascade is
  // included, other rows the cascade removes are not.
  const std::size_t removed =
      changeMatchingRows(args, options, [](jet::Database& db, jet::TableWriter& writer, const auto& rows) {
        // A row the cascade of an earlier one deleted (a table whose rows
        // refer to one another) is gone already.
        for (const jet::RowLocation& at : rows)
          if (db.readRow(writer.table(), at)) writer.remove(at);
      });
  out << removed << " row(s) deleted\n";
}

}  // namespace

void runImport(const Args& args, std::ostream& out) {
  jet::inFile(args.at(0), [&] { importRows(args, out); });
}

void runUpdate(const Args& args, std::ostream& out) {
  // Parsed outside inFile, so a mistake in the options is reported before the file is opened.
  const RowFilter options = parseOptions(args, true);
  jet::inFile(args.at(0), [&] { updateRows(args, options, out); });
}

void runDelete(const Args& args, std::ostream& out) {
  const RowFilter options = parseOptions(args, false);
  jet::inFile(args.at(0), [&] { deleteRows(args, options, out); });
}

}  // namespace dovekdb
