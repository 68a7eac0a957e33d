// Index pages inside a transaction (see transaction_index_pages.h).
#include "jet/index/transaction_index_pages.h"

#include "jet/base/bytes.h"
#include "jet/page/usage_map_writer.h"

namespace jet {

// Routes each change to one index's pages through the transaction's page writer, and raises the
// key counts stored in the table definition page. The methods that change pages get the writer
// from writer(), which checks that there is one. Allocating and releasing also update the index's
// usage map, so that it lists the pages the index holds.
void TransactionIndexPages::write(std::uint32_t number, const std::vector<std::uint8_t>& bytes) {
  writer().write(number, bytes);
}

void TransactionIndexPages::writeLater(std::uint32_t number, std::shared_ptr<PageSource> source) {
  writer().writeLater(number, std::move(source));
}

std::uint32_t TransactionIndexPages::allocate() {
  const std::uint32_t number = writer().allocate();
  UsageMapWriter(writer(), usageMap_, MapName("the page map of ", label_)).add(number);
  return number;
}

void TransactionIndexPages::release(std::uint32_t number) {
  // The page leaves the map before it is given back, the reverse of the order in allocate().
  UsageMapWriter(writer(), usageMap_, MapName("the page map of ", label_)).remove(number);
  writer().release(number);
}

PageWriter& TransactionIndexPages::writer() {
  JET_CHECK(writer_ != nullptr, label_ + ": its pages change only while a row is written");
  return *writer_;
}

void countNewKeys(PageWriter& pages, std::uint32_t tdefPage, std::span<const NewKeys> added) {
  if (added.empty()) return;
  const Format& format = pages.format();
  auto offsetOf = [&](std::uint32_t number) {
    return format.tdefRealIndexStatsOffset + std::size_t{number} * format.realIndexStatsSize +
           kRealIndexStatOffset;
  };
  {
    // Every count is read (and its room checked) before any byte changes.
    const PagePtr definition = pages.page(tdefPage);
    for (const NewKeys& keys : added) u32(definition->bytes(), offsetOf(keys.realIndex), "index statistics");
  }
  pages.update(tdefPage, [&](std::span<std::uint8_t> definition) {
    for (const NewKeys& keys : added) {
      const std::size_t at = offsetOf(keys.realIndex);
      const std::uint32_t count = u32(definition, at, "index statistics") + keys.count;
      // The count is stored low byte first, whatever the machine's byte order: 255 plus 1 new key
      // gives the bytes 00 01 00 00.
      for (std::size_t i = 0; i < 4; ++i) definition[at + i] = static_cast<std::uint8_t>(count >> (8 * i));
    }
  });
}

}  // namespace jet
