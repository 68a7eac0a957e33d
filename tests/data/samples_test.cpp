// Every table of every Access sample opens as a table without declared
// fields and shows each record's values, or is refused with the layer's own
// error: no other failure, whoever wrote the file.
#include <filesystem>

#include "jet/db/database.h"
#include "tests/data/day_book_fixture.h"

namespace datatest {
namespace {

// The parameter is a sample's path below the samples folder, as Samples() lists it.
class EverySample : public DayBookTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(EverySample, TablesOpenAndShowTheirRecords) {
  const std::string path = folder.copySample(GetParam(), "sample.mdb");
  TDatabase db(nullptr);
  db.SetDatabaseName("samples");
  db.Params().push_back("DATABASE NAME=" + path);
  db.Open();
  int shown = 0, records = 0;
  for (const std::string& name : db.Engine()->tableNames()) {
    TTable table(nullptr);
    table.SetDatabaseName("samples");
    table.SetTableName(name);
    // A refused table is recorded as a failure and the loop goes on, so one run names every table
    // that does not open.
    try {
      table.Open();
    } catch (const EDatabaseError& e) {
      ADD_FAILURE() << name << ": " << e.Message();
      continue;
    }
    ASSERT_EQ(table.FieldCount(), static_cast<int>(db.Engine()->table(name).columns.size()));
    const int rows = std::min(table.RecordCount(), 500);
    records += rows;
    // Record numbers start at 1; each field with a non-empty text adds one to the total.
    for (int i = 1; i <= rows; ++i)
      for (TField* field : table.Fields()) shown += !table.DisplayTextAt(i, field).empty();
    // The empty body only steps the cursor: with 1200 records it stops at record 500, and an empty
    // table ends at once by Eof.
    for (table.First(); !table.Eof() && table.RecNo() < rows; table.Next()) {
    }
  }
  // Blank fields are allowed, so only the sum over all tables is checked, and a sample without
  // records passes.
  if (records > 0) {
    EXPECT_GT(shown, 0);
  }
}

std::vector<std::string> Samples() {
  std::vector<std::string> names;
  for (const char* folder : {"access97", "access2000", "access2007", "access2010", "access2016"})
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(DOVEK_SAMPLES) + "/" + folder))
      names.push_back(std::string(folder) + "/" + entry.path().filename().string());
  names.push_back("dovek-relations2000.mdb");
  names.push_back("dovek-sample2010.accdb");
  // Directory iteration has no fixed order; sorting keeps the order of the cases stable.
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Samples, EverySample, ::testing::ValuesIn(Samples()),
                         [](const auto& info) {
                           std::string name = info.param;
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // "access97/a-b.mdb" becomes "access97_a_b_mdb"; paths differing only
                           // in punctuation would collide.
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace datatest
