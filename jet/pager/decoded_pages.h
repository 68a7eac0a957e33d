// Decoded forms of pages (an index page's entries, say), kept beside the page
// cache so that a page read again and again is decoded once.
//
// A form stands for the page's bytes as the engine reads them now. The
// PageCache, through which every change of a page passes, drops a page's form
// whenever those bytes may change: when the open transaction writes the page
// (put, putLater, a change in place), when the page is forgotten, and all of
// them when the cache is cleared (a rollback, a failed commit). A file opened
// again gets a new cache. A form is kept whether or not its page still is:
// a seek through kept forms reads no page at all.
//
// Memory is bounded by a budget of bytes: each form costs what its decoder
// says it takes, and the least recently used forms go first until the total
// is within the budget (a single form above the budget is handed out but not
// kept).
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

namespace jet {

class DecodedPages {
 public:
  static constexpr std::size_t kDefaultBudget = std::size_t{32} << 20;

  explicit DecodedPages(std::size_t budget = kDefaultBudget) : budget_(budget) {}

  // The form of type T of page `number`: the kept one, or `decode()`
  // (returning std::shared_ptr<const T>), which is kept at the cost
  // `cost(const T&)` in bytes. What decode() throws passes through and
  // nothing is kept. A page has one form at a time: asking for another type
  // replaces it.
  template <class T, class Decode, class Cost>
  std::shared_ptr<const T> get(std::uint32_t number, Decode&& decode, Cost&& cost) {
    if (auto it = entries_.find(number); it != entries_.end()) {
      Entry& entry = *it->second;
      if (entry.kind == &kKind<T>) {
        lru_.splice(lru_.begin(), lru_, it->second);
        return std::static_pointer_cast<const T>(entry.form);
      }
      drop(it);
    }
    std::shared_ptr<const T> form = decode();
    keep(Entry{number, &kKind<T>, form, cost(*form)});
    return form;
  }

  // Forgets the form of page `number`, if any.
  void forget(std::uint32_t number);
  // Forgets every form.
  void clear();

  std::size_t size() const { return entries_.size(); }
  std::size_t bytes() const { return bytes_; }
  std::size_t budget() const { return budget_; }

 private:
  template <class T>
  static constexpr char kKind = 0;  // its address tells the form's type

  struct Entry {
    std::uint32_t number = 0;
    const void* kind = nullptr;
    std::shared_ptr<const void> form;
    std::size_t cost = 0;
  };
  using Lru = std::list<Entry>;
  using Map = std::unordered_map<std::uint32_t, Lru::iterator>;

  void keep(Entry entry);
  void drop(Map::iterator it);

  std::size_t budget_;
  std::size_t bytes_ = 0;
  Lru lru_;  // most recently used first
  Map entries_;
};

}  // namespace jet
