#include "jet/page_store.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::string kSample = std::string(DOVEK_SAMPLES) + "/access97/testV1997.mdb";

TEST(PageStore, ReadsPagesOfAKnownSizeAndRefusesPagesPastTheEnd) {
  auto store = jet::PageStore::open(kSample, jet::PageStore::Mode::ReadOnly);
  store->setPageSize(2048);
  EXPECT_EQ(store->pageCount(), store->fileSize() / 2048);
  std::vector<std::uint8_t> page(2048);
  store->readPage(0, page);
  EXPECT_EQ(page[0], 0x00);
  EXPECT_EQ(page[4], 'S');  // "Standard Jet DB"
  try {
    store->readPage(store->pageCount(), page);
    FAIL() << "a page past the end was read";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.code(), jet::ErrorCode::Corrupt);
  }
}

TEST(PageStore, AMissingFileIsAnIoErrorNamingThePath) {
  try {
    jet::PageStore::open("/nonexistent/dir/x.mdb", jet::PageStore::Mode::ReadOnly);
    FAIL();
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.code(), jet::ErrorCode::Io);
    EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/x.mdb"), std::string::npos);
  }
}

}  // namespace
