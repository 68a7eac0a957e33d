// Tests of the decoded page forms kept beside the page cache: their memory
// budget, and that the page cache drops a page's form on every path that may
// change the page's bytes (and on none that does not).
#include "jet/pager/decoded_pages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jet/pager/page_cache.h"
#include "writer_support.h"

namespace jet {
namespace {

using namespace jet::testing;

// A form that says which decode made it.
struct Form {
  // Set from the decoder's running count, so the first form made carries 1 and a test can tell a
  // kept form from one decoded again.
  int made = 0;
};
struct OtherForm {};

// Hands out forms of page `number`, counting the decodes.
class Decoder {
 public:
  explicit Decoder(std::size_t cost = 10) : cost_(cost) {}
  // get() runs the first callback when it holds no form of this type for the page, and the second
  // says what the form counts for against the budget, so decodes rises on a miss alone.
  std::shared_ptr<const Form> form(DecodedPages& forms, std::uint32_t number) {
    return forms.get<Form>(
        number, [&] { return std::make_shared<const Form>(Form{++decodes}); },
        [&](const Form&) { return cost_; });
  }
  int decodes = 0;

 private:
  std::size_t cost_;
};

TEST(DecodedPages, KeepsFormsWithinItsBudgetTheLeastRecentlyUsedGoingFirst) {
  DecodedPages forms(100);
  Decoder decoder(40);
  decoder.form(forms, 1);
  decoder.form(forms, 2);
  EXPECT_EQ(decoder.form(forms, 1)->made, 1);  // kept; now used after page 2
  EXPECT_EQ(forms.bytes(), 80u);
  decoder.form(forms, 3);  // 120 bytes: page 2 goes
  EXPECT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms.bytes(), 80u);
  EXPECT_EQ(decoder.form(forms, 1)->made, 1);
  EXPECT_EQ(decoder.form(forms, 2)->made, 4);  // decoded again
}

TEST(DecodedPages, AFormAboveTheBudgetIsHandedOutButNotKept) {
  DecodedPages forms(100);
  // Each decoder has its own counter, so both start at 1; at 101 against 100 the large form is one
  // byte over.
  Decoder small(30), large(101);
  small.form(forms, 1);
  EXPECT_EQ(large.form(forms, 2)->made, 1);
  EXPECT_EQ(large.form(forms, 2)->made, 2);
  EXPECT_EQ(forms.size(), 1u);
  EXPECT_EQ(small.form(forms, 1)->made, 1);  // the large one pushed nothing out
}

TEST(DecodedPages, APageHasOneFormAndAskingForAnotherTypeReplacesIt) {
  DecodedPages forms;
  Decoder decoder;
  decoder.form(forms, 7);
  // The new form takes the place of the old: the total goes from 10, the decoder's default cost,
  // to 5, not 15.
  forms.get<OtherForm>(
      7, [] { return std::make_shared<const OtherForm>(); }, [](const OtherForm&) { return std::size_t{5}; });
  EXPECT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms.bytes(), 5u);
  EXPECT_EQ(decoder.form(forms, 7)->made, 2);
}

TEST(DecodedPages, ADecodeThatThrowsKeepsNothing) {
  DecodedPages forms;
  EXPECT_THROW(forms.get<Form>(
                   3, []() -> std::shared_ptr<const Form> { throw Error(ErrorCode::Corrupt, "bad page"); },
                   [](const Form&) { return std::size_t{1}; }),
               Error);
  EXPECT_EQ(forms.size(), 0u);
  EXPECT_EQ(forms.bytes(), 0u);
}

// The page cache of a writable copy of a sample, in a transaction.
struct CacheOnACopy {
  // The page size is set and the transaction begun before the cache is built over the store, since
  // the cases go straight on to write pages.
  CacheOnACopy() : path(folder.copySample("access2000/testV2000.mdb")) {
    store = PageStore::open(path, PageStore::Mode::ReadWrite);
    store->setPageSize(4096);
    store->begin();
    cache = std::make_unique<PageCache>(*store, 8);
  }
  std::vector<std::uint8_t> bytesOf(std::uint32_t number) {
    const Bytes bytes = cache->get(number)->bytes();
    return {bytes.begin(), bytes.end()};
  }
  // The order matters: path is filled from folder, and destruction runs backwards, so the cache
  // goes before the store it refers to and the store before the folder holding its file.
  TempFolder folder;
  std::string path;
  std::unique_ptr<PageStore> store;
  std::unique_ptr<PageCache> cache;
};

TEST(DecodedPagesInThePageCache, APagesFormIsDroppedWheneverItsBytesMayChange) {
  struct Case {
    const char* what;
    bool drops;
    std::function<void(CacheOnACopy&, Decoder&)> act;
  };
  const std::uint32_t page = 2, other = 3;
  const std::vector<Case> cases = {
      {"put", true, [&](CacheOnACopy& c, Decoder&) { c.cache->put(page, c.bytesOf(page)); }},
      {"putLater", true,
       [&](CacheOnACopy& c, Decoder&) { c.cache->putLater(page, std::make_shared<NewBytes>(page, c.bytesOf(page))); }},
      {"a change in place", true,
       [&](CacheOnACopy& c, Decoder& decoder) {
         // put() drops the form by itself, so the form is made again before the change; a decode
         // after that can be laid to changeInPlace() alone.
         c.cache->put(page, c.bytesOf(page));
         decoder.form(c.cache->decoded(), page);
         EXPECT_TRUE(c.cache->changeInPlace(page, [](std::span<std::uint8_t> bytes) { bytes[100] ^= 1; }));
       }},
      {"invalidate", true, [&](CacheOnACopy& c, Decoder&) { c.cache->invalidate(page); }},
      {"clear (a rollback)", true, [&](CacheOnACopy& c, Decoder&) { c.cache->clear(); }},
      {"another page written", false, [&](CacheOnACopy& c, Decoder&) { c.cache->put(other, c.bytesOf(other)); }},
      {"the page read again after others pushed it out", false,
       [&](CacheOnACopy& c, Decoder&) {
         ASSERT_GT(c.cache->pageCount(), 30u);
         // Twenty reads through a cache of 8 pages push page 2 out, but its bytes are the same
         // when read again, so the form stays valid.
         for (std::uint32_t n = 10; n < 30; ++n) c.cache->get(n);
         c.cache->get(page);
       }},
      {"the transaction's pages flushed", false,
       [&](CacheOnACopy& c, Decoder&) {
         c.cache->put(other, c.bytesOf(other));
         c.cache->flush();
       }},
  };
  for (const Case& test : cases) {
    CacheOnACopy c;
    Decoder decoder;
    c.cache->get(page);
    decoder.form(c.cache->decoded(), page);
    test.act(c, decoder);
    // Taken after act, because the change in place decodes once itself: before is 2 there, and a
    // further decode means the form was dropped.
    const int before = decoder.decodes;
    decoder.form(c.cache->decoded(), page);
    EXPECT_EQ(decoder.decodes > before, test.drops) << test.what;
  }
}

}  // namespace
}  // namespace jet
