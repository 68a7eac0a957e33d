// The records a table shows, as an ordered list of row places in the file,
// and the ways of finding rows: a walk of an index, a seek to a key, or a
// read of every row when the file has no index to help.
//
// Only places are kept (eight bytes a row); a row's values are read from
// the file's page cache when asked for, so a list of a million rows costs
// little and a grid reads only the rows it shows. A row's place never
// changes while it lives (the engine moves a grown row's data, not its
// place), so a posted record is found again by it.
//
// Internal to the data layer: TTable is its one user. Every jet::Error
// passes through to the caller.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jet/db/database.h"
#include "platform/data/DBFields.h"

class TTableRows {
 public:
  // Throws jet::Error(NotFound) when the file has no such table.
  TTableRows(jet::Database& db, const std::string& tableName);

  jet::Database& Database() const { return db_; }
  const jet::TableDef& Table() const { return table_; }

  // The order of LoadAll and LoadMatching: the columns (positions in a row)
  // of an index to walk; empty for the primary key's order, or the file's
  // when there is no primary key.
  void SetOrder(std::vector<int> columns) { order_ = std::move(columns); }

  // The columns whose values decide where a row stands in the order of
  // LoadAll: the order's, or the primary key's.
  std::vector<int> OrderColumns() const;

  // Every row of the table.
  void LoadAll();
  // The rows whose column `firstColumn` equals `firstValue` and that pass
  // `equal`, found through an index starting with that column when the file
  // has one (a seek and a walk of the matching keys, rows read only when
  // `equal` is wanted too), else by reading every row and asking `equal`
  // about all of them, which then compares `firstColumn` as well.
  using RowTest = std::function<bool(const jet::Row& row)>;
  void LoadMatching(int firstColumn, const jet::Value& firstValue, const RowTest& equal,
                    bool onlyFirstColumn);
  // Whether the last load walked an index (rather than reading every row).
  bool UsedIndex() const { return usedIndex_; }

  // No rows (a detail whose master has no link value).
  void Clear() {
    places_.clear();
    Changed();
    usedIndex_ = false;
  }

  int Count() const { return static_cast<int>(places_.size()); }
  jet::RowLocation At(int index) const { return places_.at(static_cast<std::size_t>(index)); }
  // The position of the row at `place`, or -1 when it is not listed.
  int Find(jet::RowLocation place) const;
  void Append(jet::RowLocation place) {
    places_.push_back(place);
    Changed();
  }
  void Remove(int index) {
    places_.erase(places_.begin() + index);
    Changed();
  }

  // The values of the row at position `index` (TableDef::columns order), or
  // nullptr when another program deleted it; with `only`, just those
  // columns (the others null). The row is this list's own, its room reused
  // by the next Read(): valid (and the caller's to take values from) until
  // then.
  jet::Row* Read(int index, const jet::ColumnMask* only = nullptr) const;

  // Calls `visit` for the rows of the whole table (listed or not) whose
  // column `column` may equal `value`: those an index on that column gives
  // for its key, or every row when none serves. `row` is the row's values,
  // read only when `readRows` or no index serves (else nullptr). Stops when
  // `visit` returns true. Returns whether an index served.
  using Visitor = std::function<bool(jet::RowLocation place, const jet::Row* row)>;
  bool ForEachCandidate(int column, const jet::Value& value, bool readRows,
                        const Visitor& visit) const;

 private:
  // The real index whose leading columns are `columns` (ascending or not),
  // which lists every row (ignores no nulls), or nullptr.
  const jet::RealIndexDef* IndexOn(const std::vector<int>& columns, bool everyRow) const;
  void ScanAll(const Visitor& visit) const;
  void SortByOrder();
  // Forgets what was worked out from the list of places, which changed.
  void Changed();
  // Asks for the memory of the rows about to be read after the one at `index`.
  void ReadAhead(std::size_t index) const;

  jet::Database& db_;
  const jet::TableDef& table_;
  std::vector<int> order_;
  std::vector<jet::RowLocation> places_;
  bool usedIndex_ = false;
  // The positions whose rows' memory was last asked for (see ReadAhead).
  struct Window {
    std::size_t from = 0, to = 0;
  };
  mutable Window readAhead_;
  // The places sorted, each with its position, for Find (empty until a
  // second search without a change between).
  mutable std::vector<std::pair<jet::RowLocation, int>> byPlace_;
  mutable int searchesSinceChange_ = 0;
  mutable jet::Row lastRead_;  // what Read() gives, its room kept between reads
};

// A value of the file as a record holds it (numbers of every width as
// integers or floating numbers, binary data, GUIDs and decimals as text).
// A value no longer needed (an rvalue) gives up its text.
TVariant FromJetValue(const jet::Value& value);
TVariant FromJetValue(jet::Value&& value);
// A record's value in the form column `column` takes. Throws EConvertError
// when it is of another kind, EDatabaseError for a column this layer does
// not write.
jet::Value ToJetValue(const jet::ColumnDef& column, const TVariant& value);
