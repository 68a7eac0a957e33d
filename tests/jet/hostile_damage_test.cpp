// Damaged copies of every sample file: cut short at many lengths and with
// bytes changed (seeded, so every run tries the same copies). Each copy must
// read, or be refused with one clear jet::Error naming the file; never a
// crash, a hang or a sanitizer report (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "jet/page/header.h"
#include "tests/jet/hostile_support.h"

namespace jet::hostile {
namespace {

class DamagedSample : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    bytes_ = readFile(GetParam());
    ASSERT_GE(bytes_.size(), kHeaderBytes);
    pageSize_ = decodeHeader(Bytes(bytes_.data(), kHeaderBytes)).format().pageSize;
  }

  std::uint32_t pageCount() const { return static_cast<std::uint32_t>(bytes_.size() / pageSize_); }

  FileBytes bytes_;
  std::uint32_t pageSize_ = 0;
};

// The undamaged file reads and passes the consistency check, so that what
// the damaged copies give comes from the damage alone.
TEST_P(DamagedSample, UndamagedReadsCompletely) {
  const auto totals = fuzz::readEverything(GetParam());
  EXPECT_GT(totals.tables, 0u);
  EXPECT_GT(totals.rows, 0u);
  EXPECT_EQ(totals.checkProblems, 0u);
}

// Lengths to cut the file at: inside the signature and the header, at page
// boundaries (all of the first pages, then spread over the file so that a
// large file takes no longer than a small one), and at odd offsets inside
// pages.
std::set<std::size_t> cutLengths(std::size_t size, std::uint32_t pageSize) {
  constexpr std::uint32_t kFirstPages = 8;
  constexpr std::uint32_t kMaxBoundaries = 64;
  std::set<std::size_t> lengths = {0, 1, 3, 4, 5, 18, 19, 20, 0x80, 0xFF, 0x100, 0x101,
                                   pageSize - 1, size - 1};
  const std::size_t pages = size / pageSize;
  const std::size_t stride = std::max<std::size_t>(1, pages / kMaxBoundaries);
  for (std::size_t k = 1; k < pages; ++k) {
    if (k > kFirstPages && k % stride != 0) continue;
    lengths.insert(k * pageSize);
    if (k % 4 == 0) lengths.insert(k * pageSize + 1 + (k * 131) % (pageSize - 1));
  }
  return lengths;
}

TEST_P(DamagedSample, CutShortAtAnyLengthIsRefusedClearly) {
  ScratchFolder scratch;
  for (const std::size_t length : cutLengths(bytes_.size(), pageSize_)) {
    const std::string path = scratch.write("cut.mdb", bytes_, length);
    const std::string what = "cut to " + std::to_string(length) + " bytes";
    const Outcome o = readOutcome(path);
    if (length < 4) {
      // Not even the signature: nothing says this was an Access file.
      EXPECT_EQ(o.code, ErrorCode::NotAccess) << what << ": " << o.message;
      EXPECT_TRUE(isClearRefusal(o, path)) << what;
    } else if (length < kHeaderBytes || length % pageSize_ != 0) {
      EXPECT_EQ(o.code, ErrorCode::Truncated) << what << ": " << o.message;
      EXPECT_TRUE(isClearRefusal(o, path)) << what;
    } else if (!o.read()) {
      // Whole pages: the missing ones show up when something points at them.
      EXPECT_TRUE(o.code == ErrorCode::Truncated || o.code == ErrorCode::Corrupt)
          << what << ": " << o.message;
      EXPECT_TRUE(isClearRefusal(o, path)) << what;
    }
  }
}

// A seeded generator per file and copy: the same copies on every run and
// every platform (mt19937's output is fixed by the standard).
std::mt19937 generatorFor(const std::string& name, std::uint32_t copy) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  return std::mt19937(hash ^ (copy * 0x9E3779B9u));
}

// Page numbers by page type (the first byte of a page), page 0 (the header)
// on its own.
std::vector<std::vector<std::uint32_t>> pagesByType(const FileBytes& bytes, std::uint32_t pageSize) {
  std::map<int, std::vector<std::uint32_t>> byType;
  byType[-1] = {0};
  for (std::uint32_t p = 1; p < bytes.size() / pageSize; ++p)
    if (bytes[std::size_t{p} * pageSize] != 0) byType[bytes[std::size_t{p} * pageSize]].push_back(p);
  std::vector<std::vector<std::uint32_t>> groups;
  for (auto& [type, pages] : byType) groups.push_back(std::move(pages));
  return groups;
}

// Changes bytes of a copy and says which, so that a failure can be redone.
class Damage {
 public:
  Damage(FileBytes& bytes, std::mt19937& random) : bytes_(bytes), random_(random) {}
  void at(std::size_t offset) {
    const auto mask = static_cast<std::uint8_t>(1 + random_() % 255);
    bytes_[offset] ^= mask;
    log_ << " [0x" << std::hex << offset << "]^=0x" << int(mask) << std::dec;
  }
  std::string log() const { return log_.str(); }

 private:
  FileBytes& bytes_;
  std::mt19937& random_;
  std::ostringstream log_;
};

TEST_P(DamagedSample, ChangedBytesAreReadOrRefusedClearly) {
  // Three kinds of copies in turn: bytes anywhere in one page, bytes in the
  // first 64 bytes of one page (where the counts and offsets of its
  // structures are), and bytes anywhere in the file. The pages are taken
  // from each page type in turn, so every kind of structure gets damaged.
  constexpr std::uint32_t kCopies = 24;
  constexpr std::uint32_t kPageHead = 64;
  ScratchFolder scratch;
  const auto groups = pagesByType(bytes_, pageSize_);
  const std::string name = testNameOf(GetParam());
  for (std::uint32_t copy = 0; copy < kCopies; ++copy) {
    std::mt19937 random = generatorFor(name, copy);
    FileBytes damaged = bytes_;
    Damage damage(damaged, random);
    const std::uint32_t kind = copy % 3;
    if (kind == 2) {
      for (std::uint32_t n = 1 + random() % 64; n > 0; --n) damage.at(random() % damaged.size());
    } else {
      const auto& group = groups[(copy / 3) % groups.size()];
      const std::size_t page = group[random() % group.size()];
      const std::uint32_t span = kind == 0 ? pageSize_ : kPageHead;
      for (std::uint32_t n = 1 + random() % 8; n > 0; --n)
        damage.at(page * pageSize_ + random() % span);
    }
    const std::string path = scratch.write("damaged.mdb", damaged);
    expectReadOrClearDamage(path, "copy " + std::to_string(copy) + ":" + damage.log());
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, DamagedSample, ::testing::ValuesIn(readableSamples()),
                         [](const auto& info) { return testNameOf(info.param); });

}  // namespace
}  // namespace jet::hostile
