// The base `dovekdb newbase` makes, as mdbtools' mdb-schema sees it with
// indexes and keys: the same tables, columns, types, NOT NULL columns,
// auto-numbers, primary keys and indexes as the day-book sample.
//
// mdb-schema lists a table's indexes in the order of the table definition,
// and the new base defines the index on "Expenses"."date" before the
// primary key where the sample has it after, so the statements are compared
// as a set (each CREATE TABLE keeps its columns in order).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/jet/writer_support.h"

namespace {

using jet::testing::toolOutput;

// The statements of mdb-schema's script, without its comments.
std::multiset<std::string> schemaStatements(const std::string& path, const std::string& backend) {
  const std::string script = toolOutput({"mdb-schema", "--indexes", "--relations", "--not-null", path, backend});
  std::multiset<std::string> statements;
  std::string current;
  std::size_t start = 0;
  while (start < script.size()) {
    std::size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    const std::string line = script.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("--") || line.empty()) continue;
    current += line + "\n";
    if (line.ends_with(";")) {
      statements.insert(current);
      current.clear();
    }
  }
  return statements;
}

std::size_t countContaining(const std::multiset<std::string>& statements, const std::string& text) {
  std::size_t n = 0;
  for (const std::string& s : statements) n += s.find(text) != std::string::npos ? 1 : 0;
  return n;
}

class NewbaseSchema : public ::testing::TestWithParam<const char*> {};

TEST_P(NewbaseSchema, MdbSchemaShowsTheDayBookSamplesTablesKeysAndIndexes) {
  jet::testing::TempFolder folder;
  const std::string base = folder.path() + "/daybook.mdb";
  ASSERT_EQ(toolOutput({DOVEKDB_EXE, "newbase", base}), "created " + base + "\n");
  const auto ours = schemaStatements(base, GetParam());
  const auto sample = schemaStatements(jet::testing::samplePath("dovek-sample2000.mdb"), GetParam());
  EXPECT_EQ(ours, sample);
  // The comparison covers what matters: six tables, five primary keys and
  // the two date indexes.
  EXPECT_EQ(countContaining(ours, "CREATE TABLE"), 6u);
  EXPECT_EQ(countContaining(ours, "PRIMARY KEY"), 5u);
  EXPECT_EQ(countContaining(ours, "_date"), 2u);
}

INSTANTIATE_TEST_SUITE_P(Backends, NewbaseSchema, ::testing::Values("postgres", "mysql"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
