// Laying out a new database in memory (see base_image.h).
#include "jet/db/base_image.h"

#include <algorithm>

#include "jet/page/data_page_editor.h"
#include "jet/page/usage_map.h"
#include "jet/base/error.h"
#include "jet/index/index_page_writer.h"
#include "jet/index/key_encoder.h"
#include "jet/table/long_value_writer.h"
#include "jet/table/row_encoder.h"
#include "jet/table/table_def_writer.h"
#include "jet/table/text_encoder.h"
#include "jet/table/value_encoder.h"
#include "jet/base/write_limits.h"

namespace jet {
namespace {

// An inline usage map: type 0, the first page it covers, then its bitmap.
constexpr std::size_t kMapBitmapBytes = 64;
// 64 bytes of 8 bits cover pages 0 to 511, which bounds the size of a database built here.
constexpr std::uint32_t kMapPages = kMapBitmapBytes * 8;
// Access names page 1 as the owner of the page that holds the page maps.
constexpr std::uint32_t kPageMapsOwner = 1;
constexpr std::uint32_t kUsageMapPageOwner = 0;

[[noreturn]] void unsupported(const TableDef& table, const std::string& what) {
  throw Error(ErrorCode::Unsupported, "table " + table.name + ": " + what);
}

// With `markFree` the set is ignored and every page from `pageCount` up to the end of the bitmap
// is marked; otherwise exactly the pages in the set are. Pages in the set must be below kMapPages,
// as nothing here checks them; writeMaps() does so before calling.
std::vector<std::uint8_t> inlineMapRow(const std::set<std::uint32_t>& pages, bool markFree,
                                       std::uint32_t pageCount) {
  std::vector<std::uint8_t> row(kInlineBitmapOffset + kMapBitmapBytes, 0);
  row[0] = kInlineMap;
  // Lowest bit first: page 10 is bit 2 of bitmap byte 1.
  auto set = [&](std::uint32_t page) { row[kInlineBitmapOffset + page / 8] |= static_cast<std::uint8_t>(1u << (page % 8)); };
  if (markFree) {
    for (std::uint32_t p = pageCount; p < kMapPages; ++p) set(p);
  } else {
    for (std::uint32_t p : pages) set(p);
  }
  return row;
}

// The stored columns of a normalized row; long values kept in the row.
StoredColumns storedColumns(const TableDef& table, const ValueEncoder& values, const Row& row,
                            const WriteLimits& limits) {
  StoredColumns stored;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnDef& c = table.columns[i];
    if (!isLongValueType(c.typeCode)) {
      stored.push_back(values.encode(c, row[i]));
      continue;
    }
    // No content is stored as an empty column, while content up to the inline limit goes into the
    // row itself. Anything longer is refused, since no long-value pages are laid out here.
    const auto content = values.longValueContent(c, row[i]);
    if (!content) {
      stored.push_back({});
    } else if (content->size() > limits.maxInlineLongValue) {
      unsupported(table, "the value of " + c.name + " is too long for a new database's rows");
    } else {
      stored.push_back({true, inlineLongValue(*content)});
    }
  }
  return stored;
}

}  // namespace

// Takes pages 0 and 1 before any caller can, because their numbers are fixed; finish() fills both.
BaseImage::BaseImage() : format_(Format::jet4()) {
  appendPage({});  // the header, written last
  appendPage({});  // the page maps
}

// Pads to a full page with zeros and returns the new page's number, which is its index in pages_.
// Growing pages_ may move its elements, so callers keep the number rather than a reference.
std::uint32_t BaseImage::appendPage(std::vector<std::uint8_t> bytes) {
  bytes.resize(format_.pageSize, 0);
  pages_.push_back(std::move(bytes));
  return pageCount() - 1;
}

std::uint32_t BaseImage::reserveDefinitionPage() { return appendPage({}); }

// Later addMap() calls go to this page until another is started. Page 0 is always the header, so a
// mapPage_ of 0 can mean that none was started.
std::uint32_t BaseImage::startMapPage() {
  mapPage_ = appendPage({});
  return mapPage_;
}

// The row number is the count of maps already on the page. writeMaps() adds rows in the order it
// walks maps_, so that walk must meet a page's maps in ascending row order for the pointers handed
// out here to hold.
RowLocation BaseImage::addMap() {
  JET_CHECK(mapPage_ != 0, "no page for usage maps was started");
  std::uint32_t rows = 0;
  for (const auto& [where, pages] : maps_)
    if (where.page == mapPage_) ++rows;
  JET_CHECK(rows < WriteLimits::of(format_).maxRowsPerPage, "the usage map page is full");
  const RowLocation where{mapPage_, static_cast<std::uint8_t>(rows)};
  // Creates the empty entry at once: the next call counts it, and a map that stays empty still
  // gets its row.
  maps_[where];
  return where;
}

// Needs startMapPage() first. A table with two columnMaps entries and three indexes takes 2 + 4 +
// 3 = 9 map rows. Each index gets an empty leaf as its root now, so its page number is settled
// before any rows are stored. Keep the returned reference: setRows() finds the table by its
// address, and a copy would not match.
TableDef& BaseImage::placeTable(TableDef table, std::uint32_t tdefPage) {
  table.tdefPage = tdefPage;
  table.ownedPagesMap = addMap();
  table.freePagesMap = addMap();
  for (ColumnUsageMaps& m : table.columnMaps) {
    m.usedPagesMap = addMap();
    m.freePagesMap = addMap();
  }
  for (RealIndexDef& r : table.realIndexes) r.usedPagesMap = addMap();
  for (RealIndexDef& r : table.realIndexes) {
    IndexNode root;
    root.leaf = true;
    root.tdefPage = tdefPage;
    r.rootPage = appendPage(encodeIndexNode(format_, root));
    maps_[r.usedPagesMap].insert(r.rootPage);
  }
  tables_.push_back({std::move(table), {}});
  return tables_.back().def;
}

// Replaces rows given earlier. They are only held here; checking and encoding wait for finish().
void BaseImage::setRows(const TableDef& table, std::vector<Row> rows) {
  for (Placed& p : tables_)
    if (&p.def == &table) {
      p.rows = std::move(rows);
      return;
    }
  failInternal("table " + table.name + " was not placed in this database", __FILE__, __LINE__);
}

void BaseImage::storeRows(Placed& table) {
  TableDef& def = table.def;
  const WriteLimits& limits = WriteLimits::of(format_);
  const TextEncoder text(format_.version, kWesternCodePage);
  const ValueEncoder values(format_, text);
  const RowEncoder encoder(def, format_);

  // Runs parallel to table.rows: where[i] is the location of row i, which fillIndexes() relies on.
  std::vector<RowLocation> where;
  std::optional<DataPageEditor> page;
  auto savePage = [&] {
    if (!page) return;
    // A page counts as free only if the smallest possible row of this table would still fit.
    if (page->canAdd(encoder.minimumSize(), limits.maxRowsPerPage))
      maps_[def.freePagesMap].insert(page->number());
    pages_[page->number()].assign(page->bytes().begin(), page->bytes().end());
  };
  for (Row& row : table.rows) {
    JET_CHECK(row.size() == def.columns.size(), "table " + def.name + ": a row of the wrong width");
    // Normalized in place, so that the AutoNumber scan and the index keys below see the same
    // values as the stored row.
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = values.normalize(def.columns[i], row[i]);
    const std::vector<std::uint8_t> bytes =
        encoder.encode(storedColumns(def, values, row, limits));
    if (bytes.size() > limits.maxRowSize) unsupported(def, "a row is too long");
    // Only the current page is tried; space left on earlier pages is not revisited. The old page
    // must be saved before the editor is replaced, or its rows would be lost.
    if (!page || !page->canAdd(bytes.size(), limits.maxRowsPerPage)) {
      savePage();
      const std::uint32_t number = appendPage(DataPageEditor::blank(format_, def.tdefPage));
      page.emplace(pages_[number], format_, number);
      maps_[def.ownedPagesMap].insert(number);
    }
    where.push_back({page->number(), page->add(bytes, 0)});
  }
  // Saves the last page, which no later row pushed out. A table without rows has no data page at
  // all.
  savePage();

  def.rowCount = static_cast<std::uint32_t>(table.rows.size());
  // Raises the counter to the highest value in the rows. Negative numbers are clamped to 0 before
  // the cast, since -1 would otherwise become 4294967295.
  for (std::size_t i = 0; i < def.columns.size(); ++i) {
    if (!def.columns[i].isAutoNumber()) continue;
    for (const Row& row : table.rows)
      if (const auto* n = std::get_if<std::int32_t>(&row[i]))
        def.nextAutoNumber = std::max(def.nextAutoNumber, static_cast<std::uint32_t>(std::max(*n, 0)));
  }
  fillIndexes(table, where);
}

void BaseImage::fillIndexes(Placed& table, const std::vector<RowLocation>& where) {
  TableDef& def = table.def;
  for (RealIndexDef& real : def.realIndexes) {
    const IndexKeyEncoder keys(def, real, format_.version, kWesternCodePage);
    std::vector<std::vector<std::uint8_t>> entries;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
      // Rows left out make `entries` shorter than the rows, so the location is looked up by row
      // number, not by entry position.
      if (real.ignoresNulls() && keys.allKeyColumnsNull(table.rows[i])) continue;
      const auto key = keys.encode(table.rows[i]);
      if (!key) unsupported(def, "a row's index key cannot be encoded exactly");
      entries.push_back(makeLeafEntry(*key, where[i]));
    }
    // Sorting puts equal keys side by side, so comparing each entry with the last one inserted
    // finds every duplicate.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return compareKeyAndRow(a, b) < 0; });
    IndexNode node;
    node.number = real.rootPage;
    node.leaf = true;
    node.tdefPage = def.tdefPage;
    // Access keeps the number of distinct keys in the definition.
    std::uint32_t distinctKeys = 0;
    for (const auto& e : entries) {
      // The row pointer at the entry's end is cut off before comparing, because it differs even
      // between rows with equal keys. Keys A, A, B count as two distinct keys.
      const bool repeated = !node.empty() &&
                            std::ranges::equal(node.key(node.size() - 1),
                                               EntryBytes(e).first(e.size() - kIndexRowPointerSize));
      if (repeated && real.isUnique())
        throw Error(ErrorCode::Constraint,
                    "table " + def.name + ": two rows have the same key in a unique index");
      if (!repeated) ++distinctKeys;
      node.insert(node.size(), e);
    }
    if (!fitsOnPage(format_, node)) unsupported(def, "an index does not fit on one page");
    // Overwrites the empty root from placeTable(); the page number, already in the definition and
    // the index's usage map, stays the same.
    pages_[real.rootPage] = encodeIndexNode(format_, node);
    real.rowCountStat = distinctKeys;
  }
}

void BaseImage::writeMaps() {
  std::map<std::uint32_t, DataPageEditor> mapPages;
  for (const auto& [where, pages] : maps_) {
    // The set is ordered, so its last element is the highest page; testing that one keeps
    // inlineMapRow() inside its bitmap.
    if (!pages.empty() && *pages.rbegin() >= kMapPages)
      throw Error(ErrorCode::Unsupported, "a new database holds fewer than 512 pages");
    auto [it, added] = mapPages.try_emplace(
        where.page, DataPageEditor::blank(format_, kUsageMapPageOwner), format_, where.page);
    it->second.add(inlineMapRow(pages, false, 0), 0);
  }
  for (const auto& [number, editor] : mapPages) pages_[number].assign(editor.bytes().begin(), editor.bytes().end());
}

// The order matters: storing rows appends pages and updates the maps and the definitions' counts,
// so maps and definitions are encoded only afterwards. Call it once, as a second call would append
// the data pages again.
std::vector<std::vector<std::uint8_t>> BaseImage::finish(const NewHeader& header) {
  for (Placed& t : tables_) storeRows(t);
  writeMaps();
  for (const Placed& t : tables_) pages_[t.def.tdefPage] = encodeTableDef(format_, t.def);

  if (pageCount() > kMapPages)
    throw Error(ErrorCode::Unsupported, "a new database holds fewer than 512 pages");
  DataPageEditor pageMaps(DataPageEditor::blank(format_, kPageMapsOwner), format_,
                          kGlobalUsageMap.page);
  // Must follow the last appendPage(), since it marks everything from pageCount() on as unused:
  // with 20 pages, bits 20 to 511 are set. It is added first to become row 0, where
  // kGlobalUsageMap points.
  pageMaps.add(inlineMapRow({}, true, pageCount()), 0);
  pageMaps.add(inlineMapRow({}, false, 0), 0);  // the second map (row 1), empty in a new file
  pages_[kGlobalUsageMap.page] = std::move(pageMaps).takeBytes();
  pages_[0] = encodeJet4Header(header);
  return pages_;
}

}  // namespace jet
