// The default index maintainer (see index_maintainer.h): it keeps no index,
// so it lets the writer change only tables that have none.
#include "jet/index_maintainer.h"

namespace jet {
namespace {

class IndexlessTablesOnly final : public IndexMaintainer {
 public:
  void requireSupported(const TableDef& table) override {
    if (!table.realIndexes.empty() || !table.indexes.empty())
      throw Error(ErrorCode::Unsupported,
                  "table " + table.name +
                      " has indexes, which this program cannot yet keep up to date; nothing "
                      "was written");
  }
  void checkInsert(const TableDef&, const Row&) override {}
  void checkUpdate(const TableDef&, RowLocation, const Row&, const Row&) override {}
  void checkDelete(const TableDef&, RowLocation, const Row&) override {}
  void rowInserted(PageWriter&, const TableDef&, RowLocation, const Row&) override {}
  void rowUpdated(PageWriter&, const TableDef&, RowLocation, const Row&, const Row&) override {}
  void rowDeleted(PageWriter&, const TableDef&, RowLocation, const Row&) override {}
};

}  // namespace

std::unique_ptr<IndexMaintainer> makeIndexMaintainer(Database&) {
  return std::make_unique<IndexlessTablesOnly>();
}

}  // namespace jet
