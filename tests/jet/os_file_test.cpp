// The file layer on every system: paths with characters of any script, the
// byte locks as another open of the file sees them, and what the system says
// of the computer and its user. Runs under POSIX and, under Wine, Windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "daybook/schema.h"
#include "jet/db/database.h"
#include "jet/db/new_base.h"
#include "jet/db/table_writer.h"
#include "jet/db/transaction.h"
#include "jet/pager/journal.h"
#include "jet/pager/lock_file.h"
#include "jet/pager/os_file.h"
#include "tests/support/temp_folder.h"

namespace {

using dovek::testing::pathOf;
using dovek::testing::TempFolder;
using jet::os::Access;
using jet::os::File;

// A folder and a file whose names no ANSI code page holds both of.
struct NonAsciiPlace {
  TempFolder folder;
  std::string dir = folder.file("東京");
  std::string base = dir + "/Reisekosten Zürich.mdb";
  NonAsciiPlace() { std::filesystem::create_directory(pathOf(dir)); }
};

TEST(OsFile, ABaseUnderANonAsciiPathIsMadeWrittenJournalledAndReadBack) {
  NonAsciiPlace place;
  jet::createDatabase(place.base, daybook::dayBookTables(), jet::localNow());
  EXPECT_TRUE(std::filesystem::exists(pathOf(place.base)));
  EXPECT_TRUE(jet::os::fileExists(place.base));
  {
    auto db = jet::Database::open(place.base, jet::PageStore::Mode::ReadWrite);
    jet::Transaction tx(*db);
    jet::TableWriter writer(tx, "Location");
    writer.insert({{"Location_Name", std::string("Zürich, 東京")}});
    tx.commit();  // through a journal beside the base, removed again
  }
  EXPECT_FALSE(jet::os::fileExists(jet::Journal::pathFor(place.base)));
  auto db = jet::Database::open(place.base, jet::PageStore::Mode::ReadOnly);
  const jet::TableDef& table = db->table("Location");
  jet::TableCursor rows = db->scan(table);
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(std::get<std::string>(rows.values().at(1)), "Zürich, 東京");
  EXPECT_FALSE(rows.next());
}

TEST(OsFile, ANewFileUnderANonAsciiPathIsFoundByThatNameAndRemoved) {
  NonAsciiPlace place;
  const std::string name = place.dir + "/Überstunden.txt";
  {
    File file = File::createNew(name);
    const std::vector<std::uint8_t> bytes = {'o', 'k'};
    file.writeAt(0, bytes);
  }
  EXPECT_EQ(std::filesystem::file_size(pathOf(name)), 2u);
  EXPECT_THROW(File::createNew(name), jet::os::OsError);
  EXPECT_TRUE(jet::os::folderWritable(name));
  EXPECT_TRUE(jet::os::removeFile(name));
  EXPECT_FALSE(jet::os::removeFile(name));
  EXPECT_FALSE(File::openIfExists(name, Access::ReadOnly).has_value());
}

// A link where the lock file goes is never written through, also under a
// name no ANSI code page holds: the base is refused and the file the link
// names is left as it was.
TEST(OsFile, ALinkAtALockFilesPlaceUnderANonAsciiPathIsRefused) {
  NonAsciiPlace place;
  jet::createDatabase(place.base, daybook::dayBookTables(), jet::localNow());
  const std::string victim = place.dir + "/victim.txt";
  File::createNew(victim).writeAt(0, std::vector<std::uint8_t>(100, 'v'));
  const std::string lockPath = jet::lockFilePath(place.base);
  EXPECT_FALSE(jet::os::isLink(lockPath));
  std::error_code linked;
  std::filesystem::create_symlink(pathOf(victim), pathOf(lockPath), linked);
  if (linked) GTEST_SKIP() << "this system makes no symbolic link here: " << linked.message();
  EXPECT_TRUE(jet::os::isLink(lockPath));
  EXPECT_FALSE(jet::os::isLink(victim));
  try {
    jet::Database::open(place.base, jet::PageStore::Mode::ReadWrite);
    ADD_FAILURE() << "the base was opened for writing beside a linked lock file";
  } catch (const jet::Error& e) {
    EXPECT_NE(e.detail().find("symbolic link"), std::string::npos) << e.what();
  }
  std::vector<std::uint8_t> bytes(200);
  EXPECT_EQ(File::open(victim, Access::ReadOnly).readAt(0, bytes), 100u);
  bytes.resize(100);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(100, 'v'));
}

// The standard library's own file access (a rates file read through an
// fstream) finds a file under such a name through fileSystemPath.
TEST(OsFile, TheStandardLibraryFindsAFileUnderANonAsciiPath) {
  NonAsciiPlace place;
  const std::string name = place.dir + "/Sätze.csv";
  File::createNew(name).writeAt(0, std::vector<std::uint8_t>{'k', 'i', 'n', 'd'});
  std::ifstream in(jet::os::fileSystemPath(name), std::ios::binary);
  ASSERT_TRUE(in) << name;
  std::string text;
  in >> text;
  EXPECT_EQ(text, "kind");
  EXPECT_EQ(jet::os::fileNameOf(name), "Sätze.csv");
  EXPECT_EQ(jet::os::fileNameOf(place.base), "Reisekosten Zürich.mdb");
  std::error_code error;
  EXPECT_TRUE(std::filesystem::equivalent(jet::os::fileSystemPath(name),
                                          jet::os::fileSystemPath(place.dir + "/./Sätze.csv"), error))
      << error.message();
}

TEST(OsFile, TheFirstLockedByteOfARangeIsTheOneAnotherOpenLocks) {
  TempFolder folder;
  const std::string name = folder.file("locks.mdb");
  File holder = File::createNew(name);
  const File prober = File::open(name, Access::ReadWrite);
  constexpr std::uint64_t kFar = std::uint64_t{1} << 40;  // far past the end, as the engine's
  EXPECT_EQ(prober.firstLockedByOther(kFar, 256), std::nullopt);
  ASSERT_EQ(holder.lock(kFar + 77, jet::os::LockKind::Exclusive), File::LockResult::Acquired);
  ASSERT_EQ(holder.lock(kFar + 200, jet::os::LockKind::Shared), File::LockResult::Acquired);
  EXPECT_EQ(prober.firstLockedByOther(kFar, 256), kFar + 77);
  EXPECT_EQ(prober.firstLockedByOther(kFar + 78, 200), kFar + 200);
  EXPECT_EQ(prober.firstLockedByOther(kFar, 77), std::nullopt);
  // Probing took no lock: the holder's bytes are still its own alone, and
  // the free bytes stay free for anyone.
  EXPECT_EQ(prober.lock(kFar + 10, jet::os::LockKind::Exclusive), File::LockResult::Acquired);
  prober.unlock(kFar + 10);
  holder.unlock(kFar + 77);
  EXPECT_EQ(prober.firstLockedByOther(kFar, 256), kFar + 200);
  holder.unlock(kFar + 200);
  EXPECT_EQ(prober.firstLockedByOther(kFar, 256), std::nullopt);
}

TEST(OsFile, TheSystemNamesTheComputerAndTheUser) {
  EXPECT_FALSE(jet::os::computerName().empty());
  EXPECT_FALSE(jet::os::loginName().empty());
}

}  // namespace
