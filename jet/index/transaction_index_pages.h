// The pages of one index inside the open transaction, as the index tree
// writer reads and changes them, and the index statistics the table
// definition keeps.
//
// Pages are read through the page cache; written, allocated and freed
// through the transaction's PageWriter, which the checks before a write do
// not have (they only read: asking them to change a page is an engine
// fault). A page allocated for the index is recorded in the index's own
// usage map, and a page it frees is taken out of that map.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jet/index/index_tree_writer.h"
#include "jet/page/database_file.h"
#include "jet/page/page_writer.h"
#include "jet/table/table_def.h"

namespace jet {

class TransactionIndexPages final : public IndexPageIo {
 public:
  // `label` names the index in errors; it must outlive this object.
  TransactionIndexPages(DatabaseFile& db, PageWriter* writer, RowLocation usageMap,
                        const std::string& label)
      : db_(db), writer_(writer), usageMap_(usageMap), label_(label) {}

  PagePtr read(std::uint32_t number) override { return db_.pages().get(number); }
  void write(std::uint32_t number, const std::vector<std::uint8_t>& bytes) override;
  void writeLater(std::uint32_t number, std::shared_ptr<PageSource> source) override;
  std::uint32_t allocate() override;
  void release(std::uint32_t number) override;

 private:
  PageWriter& writer();

  DatabaseFile& db_;
  PageWriter* writer_;
  RowLocation usageMap_;
  const std::string& label_;
};

// Keys new to an index: the table definition's count of distinct keys of
// real index `realIndex` grows by `count` (Access never lowers it).
struct NewKeys {
  std::uint32_t realIndex = 0;
  std::uint32_t count = 0;
};
void countNewKeys(PageWriter& pages, std::uint32_t tdefPage, std::span<const NewKeys> added);

}  // namespace jet
