// Day-book files for the window's tests: copies of the sample, new bases
// (whole or with a table changed), rows written straight through the engine,
// and what a file holds as mdbtools reads it (an independent reader).
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/mdbtools.h"
#include "jet/db/database.h"
#include "daybook/schema.h"
#include "jet/db/new_base.h"
#include "jet/db/table_writer.h"
#include "jet/db/transaction.h"
#include "jet/pager/os_file.h"

namespace daybooktest {

// `path` as the program names a file to the user: in the system's own form
// (backslashes on Windows, where Qt's dialogs and these tests give slashes).
inline std::string Shown(const std::string& path) {
  return QDir::toNativeSeparators(QString::fromStdString(path)).toStdString();
}

inline std::string SamplePath(const std::string& name) {
  return std::string(DOVEK_SAMPLES) + "/" + name;
}

// A folder of its own for each test, removed afterwards.
class Files {
 public:
  Files() { EXPECT_TRUE(dir_.isValid()); }

  std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }

  // A writable copy of a shared sample.
  std::string CopyOf(const std::string& sample, const std::string& name = "copy.mdb") const {
    const std::string path = Path(name);
    std::filesystem::copy_file(SamplePath(sample), path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    return path;
  }

  // A new, empty day-book base; `change` may alter the schema first.
  using SchemaChange = std::function<void(std::vector<jet::NewTable>& tables)>;
  std::string NewBase(const std::string& name = "new.mdb", const SchemaChange& change = {}) const {
    auto tables = daybook::dayBookTables();
    if (change) change(tables);
    const std::string path = Path(name);
    jet::createDatabase(path, tables, jet::localNow());
    return path;
  }

 private:
  QTemporaryDir dir_;
};

// Marks a file read-only as the engine tells: no write permission bit.
inline void MakeReadOnly(const std::string& path) {
  std::filesystem::permissions(path,
                               std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                   std::filesystem::perms::others_read,
                               std::filesystem::perm_options::replace);
}

// While it lives, every write to a file fails as on a file that refuses
// writes (a file made immutable while the program runs); Lift() ends that.
class RefusedWrites {
 public:
  RefusedWrites() {
    jet::os::armFault(jet::os::Op::Write, 1, jet::os::FaultAction::NoPermission, /*sticky=*/true);
  }
  ~RefusedWrites() { Lift(); }
  RefusedWrites(const RefusedWrites&) = delete;
  RefusedWrites& operator=(const RefusedWrites&) = delete;
  void Lift() { jet::os::disarmFault(); }
};

// Rows written in one committed transaction, straight through the engine.
inline void InsertRows(const std::string& path, const std::string& table,
                       const std::vector<jet::ColumnValues>& rows) {
  auto db = jet::Database::open(path, jet::PageStore::Mode::ReadWrite);
  jet::Transaction tx(*db);
  jet::TableWriter writer(tx, table);
  for (const jet::ColumnValues& row : rows) writer.insert(row);
  tx.commit();
}

// The rows of `table` as mdb-json reads them, dates as "YYYY-MM-DD hh:mm:ss".
inline std::vector<QJsonObject> ReadRows(const std::string& path, const std::string& table) {
  const dovek::testing::MdbtoolRun run = dovek::testing::RunMdbtool(
      "mdb-json",
      {"-T", "%Y-%m-%d %H:%M:%S", dovek::testing::MdbtoolsPath(QString::fromStdString(path)),
       QString::fromStdString(table)});
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  std::vector<QJsonObject> rows;
  for (const QByteArray& line : run.out.split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    rows.push_back(QJsonDocument::fromJson(line).object());
  }
  return rows;
}

// The rows of `table` whose `column` holds `value` (compared as text).
inline std::vector<QJsonObject> RowsWhere(const std::string& path, const std::string& table,
                                          const QString& column, const QString& value) {
  std::vector<QJsonObject> rows = ReadRows(path, table);
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [&](const QJsonObject& row) {
                              return row.value(column).toVariant().toString() != value;
                            }),
             rows.end());
  return rows;
}

inline QByteArray FileBytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

}  // namespace daybooktest
