// Test support of the data layer: copies of the day-book sample and new
// bases in a folder of their own, the bytes of a file, and a counter of
// what a data source tells.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "daybook/schema.h"
#include "jet/db/new_base.h"
#include "platform/data/DBTables.h"
#include "tests/data/day_book.h"
#include "tests/support/temp_folder.h"

namespace datatest {

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts what a data source tells.
struct Counter {
  int dataChanges = 0;
  int stateChanges = 0;
  void Watch(TDataSource& source) {
    source.SetOnDataChange([this](TObject*, TField*) { ++dataChanges; });
    source.SetOnStateChange([this](TObject*) { ++stateChanges; });
  }
};

// A writable copy of the day-book sample (or a new, empty day-book base)
// in a folder of its own, and the day book on it.
class DayBookTest : public ::testing::Test {
 protected:
  std::string SampleCopy() { return folder.copySample("dovek-sample2000.mdb", "dovek.mdb"); }
  // A new, empty day-book base; `change` may alter its schema first.
  std::string NewBase(const std::function<void(std::vector<jet::NewTable>&)>& change = {},
                      const std::string& name = "new.mdb") {
    const std::string path = folder.path() + "/" + name;
    std::vector<jet::NewTable> tables = daybook::dayBookTables();
    if (change) change(tables);
    jet::createDatabase(path, tables, jet::DateTime{46000});
    return path;
  }

  dovek::testing::TempFolder folder;
};

}  // namespace datatest
