// Index pages in the writer's form, and their encoding (see index_page_writer.h).
#include "jet/index/index_page_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace jet {
namespace {

// Shared by encodeIndexNode and decodeIndexNode, so both find the owning table's page number in
// the same four bytes.
constexpr std::size_t kTdefPageOffset = 4;
constexpr std::uint8_t kIndexPageMarker = 0x01;  // byte 1 of every index page
constexpr std::uint8_t kInnerPageFlag = 0x01;    // the byte before the bitmap

// Reads the pointers inside an entry, most significant byte first: 00 01 2C gives 300. At most
// four bytes fit the result.
std::uint32_t bigEndian(EntryBytes bytes) {
  std::uint32_t value = 0;
  for (std::uint8_t b : bytes) value = (value << 8) | b;
  return value;
}

// Fills from the last byte backwards and stores only the low `bytes` bytes, so the value must fit
// them: 300 in three bytes is 00 01 2C.
void putBigEndian(std::uint8_t* out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out[i] = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
}

// Header fields are little-endian, unlike the row and child pointers inside entries, so the two
// put functions are not interchangeable.
void putLittleEndian(std::span<std::uint8_t> page, std::size_t offset, std::uint32_t value,
                     std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) page[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The prefix length field sits before a flag byte and the bitmap: 1 byte
// wide in Jet 3, 2 in Jet 4.
std::size_t prefixFieldWidth(const Format& format) {
  return format.indexEntryMaskOffset - format.indexPrefixLengthOffset - 1;
}

// The longest shared prefix the field can state (255 bytes in Jet 3).
std::size_t maxPrefixLength(const Format& format) {
  // A two-byte field gives 65535, the largest value IndexNode::prefixLength is cast to when a page
  // is decoded.
  return (std::size_t{1} << (8 * prefixFieldWidth(format))) - 1;
}

// The bitmap fills all the room between its own offset and the first entry, one bit for each byte
// position an entry may end at.
std::size_t maskBytes(const Format& format) {
  return format.indexFirstEntryOffset - format.indexEntryMaskOffset;
}

// Callers pass a limit below an entry's full size when that entry must keep at least one byte of
// its own.
std::size_t sharedLength(EntryBytes a, EntryBytes b, std::size_t limit) {
  limit = std::min({limit, a.size(), b.size()});
  std::size_t n = 0;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// Bytes of `count` entries of `whole` bytes in total sharing `common` bytes,
// as written: whole when they fit so.
std::size_t writtenSize(std::size_t whole, std::size_t count, std::size_t common,
                        std::size_t capacity) {
  // The first entry of a page keeps the prefix, so it is saved count - 1 times. Five entries of
  // 4000 bytes in all sharing 100 take 3600 when the capacity is 3700, and 4000 when the capacity
  // is 4000.
  if (whole <= capacity || count < 2) return whole;
  return whole - common * (count - 1);
}

[[noreturn]] void corrupt(std::uint32_t number, const std::string& what) {
  throwCorrupt("index page " + std::to_string(number) + ": " + what);
}

}  // namespace

// --- IndexNode ----------------------------------------------------------------

EntryBytes IndexNode::entry(std::size_t i) const {
  // ends_ holds running end offsets into data_, so an entry starts where the one before it ends:
  // with ends 13 and 26, entry 1 is bytes 13 to 25. The result is a view into data_ and must not
  // be used after the node's entries change.
  const std::uint32_t start = i == 0 ? 0 : ends_[i - 1];
  return EntryBytes(data_).subspan(start, ends_[i] - start);
}

EntryBytes IndexNode::key(std::size_t i) const {
  const EntryBytes whole = entry(i);
  return whole.first(whole.size() - trailerSize());
}

// Dropping the child pointer gives leaf and inner entries the same shape, key then row, which
// compareKeyAndRow and makeInnerEntry expect.
EntryBytes IndexNode::keyAndRow(std::size_t i) const {
  const EntryBytes whole = entry(i);
  return whole.first(whole.size() - (leaf ? 0 : kIndexChildPointerSize));
}

RowLocation IndexNode::row(std::size_t i) const {
  const EntryBytes pointer = keyAndRow(i).last(kIndexRowPointerSize);
  return {bigEndian(pointer.first(3)), pointer[3]};
}

// Meaningful only on an inner page; on a leaf the same last four bytes are the row pointer.
std::uint32_t IndexNode::child(std::size_t i) const {
  return bigEndian(entry(i).last(kIndexChildPointerSize));
}

// Common prefixes nest: what a new entry shares with all the others is what
// it shares with any one of them, cut to what they all share.
std::size_t IndexNode::sharedPrefix() const {
  // One entry has nothing to share a prefix with. The answer is given before the cache is looked
  // at, because insert() leaves a non-zero starting value there for a single entry.
  if (size() < 2) return 0;
  if (!shared_) {
    const EntryBytes first = entry(0);
    // Each entry must keep at least one byte outside the prefix. Otherwise it would end at the
    // same bitmap bit as the entry before it and could not be told apart.
    std::size_t common = first.size() - 1;
    for (std::size_t i = 1; i < size() && common > 0; ++i) {
      const EntryBytes other = entry(i);
      const std::size_t limit = std::min(common, other.size() - 1);
      // When the entry still shares the whole current prefix, one memcmp settles it; the byte by
      // byte count runs only when the prefix has to shrink.
      if (limit == common && std::memcmp(first.data(), other.data(), common) == 0) continue;
      common = sharedLength(first, other, limit);
    }
    // Kept until a change of the entries resets it; insert() can narrow it without a new scan.
    shared_ = common;
  }
  return *shared_;
}

// Big-endian, so that numbers order as memcmp orders the bytes, and padded
// with zeros: a key that is a prefix of another never gets the larger head.
// So heads never order two entries against compareKeyAndRow, and only equal
// heads need the entries themselves.
std::uint64_t IndexNode::headOf(EntryBytes whole) const {
  // Only key bytes enter the head. Key 7F 01 gives 0x7F01000000000000, and so does key 7F 01 00:
  // such a tie is left to compareKeyAndRow.
  const std::size_t keyLength = whole.size() - trailerSize();
  std::uint64_t head = 0;
  std::memcpy(&head, whole.data(), std::min<std::size_t>(keyLength, sizeof head));
  return __builtin_bswap64(head);
}

// The trailer's size depends on `leaf`, so the heads are valid only for the kind of page they were
// made for; headsLeaf_ records which that was.
void IndexNode::makeHeads() {
  heads_.resize(size());
  for (std::size_t i = 0; i < size(); ++i) heads_[i] = headOf(entry(i));
  headsMade_ = true;
  headsLeaf_ = leaf;
}

void IndexNode::dropHeads() {
  headsMade_ = false;
  heads_.clear();
}

// Returns the first position whose key and row are not below the target, or size() when all are
// below. The entries must be in compareKeyAndRow order, and the target is a key and row with no
// child pointer. Heads are made here on first use, or again when the page kind has changed.
std::size_t IndexNode::lowerBound(EntryBytes target) {
  if (!headsMade_ || headsLeaf_ != leaf) makeHeads();
  const std::size_t keyLength = target.size() - kIndexRowPointerSize;
  std::uint64_t wanted = 0;
  std::memcpy(&wanted, target.data(), std::min<std::size_t>(keyLength, sizeof wanted));
  wanted = __builtin_bswap64(wanted);
  std::size_t lo = 0, hi = size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::uint64_t head = heads_[mid];
    // Different heads decide without touching the entry bytes; equal ones need the full
    // comparison, which also takes in key length and row.
    const bool less = head != wanted ? head < wanted : compareKeyAndRow(keyAndRow(mid), target) < 0;
    // Entries before lo are below the target and those from hi on are not, so the search ends with
    // lo at the boundary.
    if (less) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The caller chooses the position, normally from lowerBound(); the order is not checked here. The
// bytes must not be a view into this node, since the vector they would come from is being changed.
void IndexNode::insert(std::size_t pos, EntryBytes whole) {
  if (headsMade_) {
    if (headsLeaf_ == leaf) heads_.insert(heads_.begin() + static_cast<std::ptrdiff_t>(pos), headOf(whole));
    else dropHeads();
  }
  if (empty()) {
    // A lone entry's starting value is all but its last byte, so that later inserts can narrow it
    // step by step instead of scanning the page.
    shared_ = whole.size() - 1;
  } else if (shared_) {
    // By the nesting rule above sharedPrefix(), one neighbour is enough. It must be read before
    // data_ changes: the entry about to be shifted, or the last one when appending.
    const EntryBytes neighbour = entry(pos < size() ? pos : pos - 1);
    shared_ = sharedLength(whole, neighbour, std::min(*shared_, whole.size() - 1));
  }
  const std::uint32_t start = pos == 0 ? 0 : ends_[pos - 1];
  data_.insert(data_.begin() + start, whole.begin(), whole.end());
  const auto grow = static_cast<std::uint32_t>(whole.size());
  ends_.insert(ends_.begin() + static_cast<std::ptrdiff_t>(pos), start + grow);
  // Entries after the new one move up by its size: five bytes put at position 1 of ends 10, 20
  // give 10, 15, 25.
  for (std::size_t i = pos + 1; i < ends_.size(); ++i) ends_[i] += grow;
}

// Merges many entries in one pass instead of shifting the tail for each. before[j] is the
// position, counted among the entries held before the call, that run[j] goes in front of; these
// must not decrease. With entries A C E, positions 1, 1, 3 and run B1 B2 F, the result is A B1 B2
// C E F.
void IndexNode::insertRun(std::span<const std::size_t> before, std::span<const EntryBytes> run) {
  std::size_t added = 0;
  for (const EntryBytes whole : run) added += whole.size();
  const bool keepHeads = headsMade_ && headsLeaf_ == leaf;
  std::vector<std::uint8_t> data;
  std::vector<std::uint32_t> ends;
  std::vector<std::uint64_t> heads;
  data.reserve(data_.size() + added);
  ends.reserve(size() + run.size());
  if (keepHeads) heads.reserve(size() + run.size());
  std::size_t next = 0;  // the first entry held before not yet copied
  const auto copyUpTo = [&](std::size_t upTo) {
    // Several new entries may go in front of the same old one; the later ones then have nothing to
    // copy first.
    if (upTo <= next) return;
    const std::uint32_t start = next == 0 ? 0 : ends_[next - 1];
    const auto base = static_cast<std::uint32_t>(data.size());
    data.insert(data.end(), data_.begin() + start, data_.begin() + ends_[upTo - 1]);
    // Old ends are turned into offsets from the copied block's start, then moved to where that
    // block now lies.
    for (std::size_t i = next; i < upTo; ++i) ends.push_back(ends_[i] - start + base);
    if (keepHeads) heads.insert(heads.end(), heads_.begin() + static_cast<std::ptrdiff_t>(next),
                                heads_.begin() + static_cast<std::ptrdiff_t>(upTo));
    next = upTo;
  };
  for (std::size_t j = 0; j < run.size(); ++j) {
    copyUpTo(before[j]);
    data.insert(data.end(), run[j].begin(), run[j].end());
    ends.push_back(static_cast<std::uint32_t>(data.size()));
    if (keepHeads) heads.push_back(headOf(run[j]));
  }
  // Copies the old entries that follow the last new one.
  copyUpTo(size());
  data_.swap(data);
  ends_.swap(ends);
  if (keepHeads) heads_.swap(heads);
  else dropHeads();
  shared_.reset();
}

// Adds an entry at the end, rebuilt from the page's shared prefix and the entry's own bytes;
// decodeIndexNode calls it in page order.
void IndexNode::appendJoined(EntryBytes prefix, EntryBytes rest) {
  dropHeads();
  shared_.reset();
  data_.insert(data_.end(), prefix.begin(), prefix.end());
  data_.insert(data_.end(), rest.begin(), rest.end());
  ends_.push_back(static_cast<std::uint32_t>(data_.size()));
}

void IndexNode::reserve(std::size_t entries, std::size_t bytes) {
  ends_.reserve(entries);
  data_.reserve(bytes);
}

void IndexNode::erase(std::size_t pos) {
  const std::uint32_t start = pos == 0 ? 0 : ends_[pos - 1];
  const std::uint32_t shrink = ends_[pos] - start;
  data_.erase(data_.begin() + start, data_.begin() + ends_[pos]);
  ends_.erase(ends_.begin() + static_cast<std::ptrdiff_t>(pos));
  for (std::size_t i = pos; i < ends_.size(); ++i) ends_[i] -= shrink;
  // The entries left may share more than before, which only a new scan can tell.
  shared_.reset();
  if (headsMade_) heads_.erase(heads_.begin() + static_cast<std::ptrdiff_t>(pos));
}

void IndexNode::replace(std::size_t pos, EntryBytes whole) {
  // An entry of equal size is overwritten in place, so no other entry moves and ends_ stays as it
  // is.
  if (whole.size() == entry(pos).size()) {
    std::copy(whole.begin(), whole.end(), data_.begin() + (pos == 0 ? 0 : ends_[pos - 1]));
    shared_.reset();
    if (headsMade_) heads_[pos] = headOf(whole);
    return;
  }
  // The old entry is gone before the new bytes are copied, so they must not be a view into this
  // node.
  erase(pos);
  insert(pos, whole);
}

void IndexNode::setChild(std::size_t i, std::uint32_t page) {
  putBigEndian(data_.data() + ends_[i] - kIndexChildPointerSize, page, 4);
  // The shared prefix is taken over whole entries, child bytes included, so it may change. The
  // heads cover only the key and stay valid.
  shared_.reset();
}

// Appends the entries from `from` on to the end of `to`, which must be another node and, to stay
// sorted, hold only lower entries. Number, links and page kind stay with each node.
void IndexNode::moveEntriesFrom(std::size_t from, IndexNode& to) {
  if (from >= size()) return;
  const std::uint32_t start = from == 0 ? 0 : ends_[from - 1];
  const auto base = static_cast<std::uint32_t>(to.data_.size());
  to.data_.insert(to.data_.end(), data_.begin() + start, data_.end());
  for (std::size_t i = from; i < ends_.size(); ++i) to.ends_.push_back(ends_[i] - start + base);
  data_.resize(start);
  ends_.resize(from);
  shared_.reset();
  to.shared_.reset();
  dropHeads();
  to.dropHeads();
}

// Takes the entries only; this node keeps its own number, links and kind. The shared length moves
// along because the entry bytes are the same, and the other node is left empty.
void IndexNode::takeEntries(IndexNode&& other) {
  data_ = std::move(other.data_);
  ends_ = std::move(other.ends_);
  shared_ = other.shared_;
  other.data_.clear();
  other.ends_.clear();
  other.shared_.reset();
  dropHeads();
  other.dropHeads();
}

// --- Entries ----------------------------------------------------------------

std::vector<std::uint8_t> makeLeafEntry(const KeyBytes& key, RowLocation row) {
  std::vector<std::uint8_t> entry;
  makeLeafEntry(key, row, entry);
  return entry;
}

// Resizing the caller's buffer lets it be reused from row to row. Key 7F 05 with page 300, row 2
// becomes 7F 05 00 01 2C 02.
void makeLeafEntry(const KeyBytes& key, RowLocation row, std::vector<std::uint8_t>& entry) {
  entry.resize(key.size() + kIndexRowPointerSize);
  std::copy(key.begin(), key.end(), entry.begin());
  putBigEndian(entry.data() + key.size(), row.page, 3);
  entry[key.size() + 3] = row.row;
}

// Takes what IndexNode::keyAndRow returns for either kind of page and adds the child's page
// number.
std::vector<std::uint8_t> makeInnerEntry(EntryBytes keyAndRow, std::uint32_t child) {
  std::vector<std::uint8_t> entry(keyAndRow.size() + kIndexChildPointerSize);
  std::copy(keyAndRow.begin(), keyAndRow.end(), entry.begin());
  putBigEndian(entry.data() + keyAndRow.size(), child, 4);
  return entry;
}

namespace {

// memcmp's order of `n` bytes, eight at a time as big-endian numbers: keys
// are short (a date key is 9 bytes), and a call of memcmp costs more than
// comparing them here.
int compareBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    // Without the swap a little-endian load would weigh the last byte most: 00 FF would come out
    // above 01 00.
    if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
  }
  for (; n > 0; ++a, ++b, --n)
    if (*a != *b) return *a < *b ? -1 : 1;
  return 0;
}

}  // namespace

// Both sides must be key and row without a child pointer. Key and row are compared apart, because
// in one run the row bytes of a shorter key would be held against key bytes of a longer one.
int compareKeyAndRow(EntryBytes a, EntryBytes b) {
  // Every search of the writer runs through here.
  const std::size_t keyA = a.size() - kIndexRowPointerSize, keyB = b.size() - kIndexRowPointerSize;
  if (const int order = compareBytes(a.data(), b.data(), std::min(keyA, keyB)); order != 0) return order;
  // A key that is the beginning of the other comes first, whatever their rows.
  if (keyA != keyB) return keyA < keyB ? -1 : 1;
  // The row pointer is big-endian, so comparing its bytes orders by page, then by row number.
  return compareBytes(a.data() + keyA, b.data() + keyB, kIndexRowPointerSize);
}

// Takes bare keys: zero means the same key bytes, whichever rows the entries stand for.
int compareKeys(EntryBytes a, EntryBytes b) {
  if (const int order = compareBytes(a.data(), b.data(), std::min(a.size(), b.size())); order != 0) return order;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// --- Pages ------------------------------------------------------------------

std::size_t indexPageCapacity(const Format& format) {
  // Two limits apply: the bytes after the header and bitmap, and the positions the bitmap can
  // mark. A bitmap of 10 bytes has bits 0 to 79, so entries could end at 79 at most.
  const std::size_t room = format.pageSize - format.indexFirstEntryOffset;
  // An entry ending exactly at bit N needs bit N of the bitmap.
  const std::size_t markable = maskBytes(format) * 8 - 1;
  return std::min(room, markable);
}

// Returns 0 when the entries fit whole, the shared length when they fit only without it, and
// nothing when they do not fit one page even so.
std::optional<std::size_t> chosenPrefixLength(const Format& format, const IndexNode& node) {
  const std::size_t capacity = indexPageCapacity(format);
  if (node.entryBytes() <= capacity) return 0;
  // Cutting the prefix to what the field can state is sound, since any shorter beginning is shared
  // as well.
  const std::size_t prefix = std::min(node.sharedPrefix(), maxPrefixLength(format));
  // An empty node has already returned above, so size() - 1 cannot wrap here.
  if (node.entryBytes() - prefix * (node.size() - 1) <= capacity) return prefix;
  return std::nullopt;
}

// Tells whether moving just the last entry to a page of its own leaves both pages within capacity.
// The prefix used is that of all the entries, which the first n - 1 share too; they may share
// more, so a false answer can be too cautious but a true one holds.
bool fitsWithoutLast(const Format& format, const IndexNode& node) {
  const std::size_t n = node.size();
  if (n < 2) return true;
  const std::size_t capacity = indexPageCapacity(format);
  const std::size_t prefix = std::min(node.sharedPrefix(), maxPrefixLength(format));
  return writtenSize(node.endOf(n - 2), n - 1, prefix, capacity) <= capacity &&
         node.entryBytes() - node.endOf(n - 2) <= capacity;
}

// For a split before entry k, left[k] is the written size of entries 0 to k - 1 and right[k] that
// of entries k to n - 1; index 0 stays zero. Entries of 10, 12 and 14 bytes that fit whole give
// left 10, 22 and right 26, 14 for k = 1, 2.
SplitSizes splitSizes(const Format& format, const IndexNode& node) {
  const std::size_t n = node.size();
  const std::size_t capacity = indexPageCapacity(format);
  const std::size_t maxPrefix = maxPrefixLength(format);
  SplitSizes sizes{std::vector<std::size_t>(n, 0), std::vector<std::size_t>(n, 0)};
  if (n < 2) return sizes;
  // The prefix common to a run of entries is the shortest one any entry of
  // the run shares with one fixed entry of it (and leaves each a byte).
  std::size_t common = node.entry(0).size() - 1;
  for (std::size_t k = 1; k < n; ++k) {
    // `common` covers entries 0 to k - 1 at this point; entry k is folded in only afterwards, for
    // the next split position.
    sizes.left[k] = writtenSize(node.endOf(k - 1), k, std::min(common, maxPrefix), capacity);
    common = sharedLength(node.entry(0), node.entry(k), std::min(common, node.entry(k).size() - 1));
  }
  common = node.entry(n - 1).size() - 1;
  for (std::size_t k = n - 1; k >= 1; --k) {
    // Here entry k belongs to the run being measured, so it is folded in before the size is taken,
    // the reverse of the pass above.
    common = sharedLength(node.entry(n - 1), node.entry(k), std::min(common, node.entry(k).size() - 1));
    sizes.right[k] = writtenSize(node.entryBytes() - node.endOf(k - 1), n - k,
                                 std::min(common, maxPrefix), capacity);
  }
  return sizes;
}

std::vector<std::uint8_t> encodeIndexNode(const Format& format, const IndexNode& node) {
  std::vector<std::uint8_t> page(format.pageSize, 0);
  encodeIndexNode(format, node, page);
  return page;
}

void encodeIndexNode(const Format& format, const IndexNode& node, std::span<std::uint8_t> page) {
  JET_CHECK(page.size() == format.pageSize, "an index page encoded into room of another size");
  // Chosen afresh from the entries; node.prefixLength, which states what the decoded page had, is
  // not used. A node that does not fit throws before the page buffer is touched.
  const std::optional<std::size_t> prefix = chosenPrefixLength(format, node);
  if (!prefix)
    throw Error(ErrorCode::Invalid, "index page " + std::to_string(node.number) +
                                        ": its entries do not fit on one page");
  // The buffer may hold an earlier page. mark() only sets bits, so an old bit left in the bitmap
  // would read as the end of an entry.
  std::fill(page.begin(), page.end(), std::uint8_t{0});
  page[0] = static_cast<std::uint8_t>(node.leaf ? PageType::IndexLeaf : PageType::IndexNode);
  page[1] = kIndexPageMarker;
  putLittleEndian(page, kTdefPageOffset, node.tdefPage, 4);
  putLittleEndian(page, format.indexPrevPageOffset, node.prevPage, 4);
  putLittleEndian(page, format.indexNextPageOffset, node.nextPage, 4);
  putLittleEndian(page, format.indexTailPageOffset, node.tailPage, 4);
  putLittleEndian(page, format.indexPrefixLengthOffset, static_cast<std::uint32_t>(*prefix),
                  prefixFieldWidth(format));
  page[format.indexEntryMaskOffset - 1] = node.leaf ? 0 : kInnerPageFlag;

  std::uint8_t* mask = page.data() + format.indexEntryMaskOffset;
  std::uint8_t* out = page.data() + format.indexFirstEntryOffset;
  const std::uint8_t* entries = node.allEntries().data();
  std::size_t written = 0;
  // Bit N says that an entry ends N bytes after the first entry's offset: an end at 13 sets bit 5
  // of bitmap byte 1.
  auto mark = [&](std::size_t end) { mask[end / 8] = static_cast<std::uint8_t>(mask[end / 8] | (1u << (end % 8))); };
  if (*prefix == 0) {
    // Entries stored whole: the page holds them exactly as the node does.
    if (!node.empty()) std::memcpy(out, entries, node.entryBytes());
    written = node.entryBytes();
    for (std::size_t i = 0; i < node.size(); ++i) mark(node.endOf(i));
  } else {
    std::size_t start = 0;
    for (std::size_t i = 0; i < node.size(); ++i) {
      const std::size_t skip = i == 0 ? 0 : *prefix;
      // With a prefix of 4 and node ends 10 and 20, the first entry writes 10 bytes and the second
      // 6, and the marks are 10 and 16. Marks count stored bytes, not the node's.
      const std::size_t length = node.endOf(i) - start - skip;
      std::memcpy(out + written, entries + start + skip, length);
      written += length;
      start = node.endOf(i);
      mark(written);
    }
  }
  // Counted to the end of the page, even where the bitmap's reach sets a lower capacity.
  const std::size_t freeBytes = format.pageSize - format.indexFirstEntryOffset - written;
  putLittleEndian(page, kPageFreeSpaceOffset, static_cast<std::uint32_t>(freeBytes), 2);
}

// Undoes encodeIndexNode: each entry comes back whole, with the prefix put in front again. Bad
// sizes and marks throw Error(Corrupt) before the bytes they describe are used.
IndexNode decodeIndexNode(const Format& format, std::uint32_t number, Bytes page) {
  if (page.size() != format.pageSize)
    corrupt(number, "has " + std::to_string(page.size()) + " bytes, not " +
                        std::to_string(format.pageSize));
  const std::uint8_t type = page[0];
  if (type != static_cast<std::uint8_t>(PageType::IndexLeaf) &&
      type != static_cast<std::uint8_t>(PageType::IndexNode))
    corrupt(number, "is of type " + std::to_string(type) + ", not an index page");

  IndexNode node;
  node.number = number;
  node.leaf = type == static_cast<std::uint8_t>(PageType::IndexLeaf);
  node.tdefPage = u32(page, kTdefPageOffset, "index page owner");
  node.prevPage = u32(page, format.indexPrevPageOffset, "previous index page");
  node.nextPage = u32(page, format.indexNextPageOffset, "next index page");
  node.tailPage = u32(page, format.indexTailPageOffset, "tail index page");
  node.prefixLength = static_cast<std::uint16_t>(
      uN(page, format.indexPrefixLengthOffset, prefixFieldWidth(format), "index prefix length"));
  const std::size_t prefixLength = node.prefixLength;

  const Bytes mask = page.subspan(format.indexEntryMaskOffset, maskBytes(format));
  const Bytes stored = page.subspan(format.indexFirstEntryOffset);
  // Counted eight bytes at a time: without a popcount instruction in the
  // baseline x86-64 target, each count is a call.
  std::size_t entries = 0;
  // The byte order of the load does not matter, as only the number of set bits is wanted.
  std::size_t counted = 0;
  for (; counted + 8 <= mask.size(); counted += 8) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, mask.data() + counted, 8);
    entries += static_cast<std::size_t>(std::popcount(bits));
  }
  for (; counted < mask.size(); ++counted) entries += static_cast<std::size_t>(std::popcount(mask[counted]));
  // Each entry regains at most prefixLength bytes, so this bound lets the loop append without
  // reallocating.
  node.reserve(entries, stored.size() + entries * prefixLength);
  // Cut to the stored bytes so that a damaged length cannot make first() reach too far; such a
  // length is then refused at the first entry.
  const Bytes prefix = stored.first(std::min(prefixLength, stored.size()));
  std::size_t start = 0;
  for (std::size_t byte = 0; byte < mask.size(); ++byte) {
    // Clearing the lowest set bit each time yields the ends in ascending order. A bitmap byte 1 of
    // 0x20 gives bit 8 + 5 = 13.
    for (unsigned bits = mask[byte]; bits != 0; bits &= bits - 1) {
      const std::size_t bit = byte * 8 + static_cast<std::size_t>(std::countr_zero(bits));
      if (bit > stored.size())
        corrupt(number, "an entry ends at " + std::to_string(bit) + ", past the page end");
      // Ends only rise, so this can be met only by bit 0, before the first entry.
      if (bit == start) corrupt(number, "holds an empty entry at " + std::to_string(bit));
      const bool first = node.empty();
      if (first && prefixLength > bit)
        corrupt(number, "its shared prefix of " + std::to_string(prefixLength) +
                            " bytes is longer than its first entry");
      const Bytes own = stored.subspan(start, bit - start);
      // A whole entry needs its trailer and at least one key byte. key(), row() and child()
      // subtract those sizes and would wrap on anything shorter.
      if ((first ? 0 : prefixLength) + own.size() < node.trailerSize() + 1)
        corrupt(number, "an entry of " + std::to_string((first ? 0 : prefixLength) + own.size()) +
                            " bytes is too short");
      node.appendJoined(first ? Bytes{} : prefix, own);
      start = bit;
    }
  }
  // A bitmap with no bits set gives a node without entries, which is not an error here.
  return node;
}

}  // namespace jet
