// Objects kept by page number, for lookups on every row written.
//
// An open-addressed table (linear probing, at most half full; removal moves
// later entries back, so no marker is left) whose entries hold the page
// number and the pointer side by side: a lookup reads one entry, where a
// node-based hash map reads a bucket, then a node, then the pointer, each a
// cache miss once thousands of pages are kept. The objects themselves stay
// where they are when the table grows, so references to them stay valid
// until they are erased.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace jet {

template <class T>
class PageNumberTable {
 public:
  // The object kept for page `number`, or nullptr.
  T* find(std::uint32_t number) const {
    const std::shared_ptr<T>* kept = findShared(number);
    return kept ? kept->get() : nullptr;
  }
  // The same, as the table holds it (valid until the table next changes).
  const std::shared_ptr<T>* findShared(std::uint32_t number) const {
    if (size_ == 0) return nullptr;
    for (std::size_t i = home(number);; i = (i + 1) & mask_) {
      const Entry& e = table_[i];
      if (!e.object) return nullptr;
      if (e.number == number) return &e.object;
    }
  }

  // Keeps `object` for page `number`, in place of any object kept for it.
  T& assign(std::uint32_t number, std::shared_ptr<T> object) {
    if (2 * (size_ + 1) > table_.size()) grow();
    std::size_t i = home(number);
    for (; table_[i].object; i = (i + 1) & mask_)
      if (table_[i].number == number) {
        table_[i].object = std::move(object);
        return *table_[i].object;
      }
    table_[i] = Entry{number, std::move(object)};
    ++size_;
    return *table_[i].object;
  }

  void erase(std::uint32_t number) {
    if (size_ == 0) return;
    for (std::size_t i = home(number); table_[i].object; i = (i + 1) & mask_)
      if (table_[i].number == number) {
        eraseAt(i);
        return;
      }
  }

  // Erases every object for which drop(number, object) holds.
  template <class Fn>
  void forEach(Fn&& fn) const {
    for (const Entry& e : table_)
      if (e.object) fn(e.number, *e.object);
  }

  template <class Pred>
  void eraseIf(Pred drop) {
    std::vector<std::uint32_t> dropped;
    for (const Entry& e : table_)
      if (e.object && drop(e.number, *e.object)) dropped.push_back(e.number);
    for (std::uint32_t number : dropped) erase(number);
  }

  void clear() {
    table_.clear();
    mask_ = 0;
    size_ = 0;
  }

  std::size_t size() const { return size_; }

 private:
  struct Entry {
    std::uint32_t number = 0;
    std::shared_ptr<T> object;  // null: an empty entry
  };

  // Page numbers come in runs; the multiplication spreads a run's high
  // bits over the table as well as its low ones.
  std::size_t home(std::uint32_t number) const {
    return static_cast<std::size_t>((std::uint64_t{number} * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }

  void grow() {
    std::vector<Entry> old = std::move(table_);
    table_.assign(old.empty() ? 64 : 2 * old.size(), Entry{});
    mask_ = table_.size() - 1;
    size_ = 0;
    for (Entry& e : old)
      if (e.object) assign(e.number, std::move(e.object));
  }

  // Empties entry i, moving back each later entry of the run that may sit
  // in its place, so that lookups never stop short of an entry.
  void eraseAt(std::size_t i) {
    table_[i].object.reset();
    --size_;
    for (std::size_t j = (i + 1) & mask_; table_[j].object; j = (j + 1) & mask_) {
      const std::size_t want = home(table_[j].number);
      // Entry j may move to i when i lies cyclically in [want, j).
      const bool movable = i <= j ? (want <= i || want > j) : (want <= i && want > j);
      if (!movable) continue;
      table_[i] = std::move(table_[j]);
      table_[j].object.reset();
      i = j;
    }
  }

  std::vector<Entry> table_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace jet
