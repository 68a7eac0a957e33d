// Power cuts at every point of a run of commits.
//
// The operating-system layer records every write, sync, truncation,
// creation and removal of a few committed transactions on a copy of a
// sample. The recording is then replayed cut at every point, and each cut
// made into the files a power loss could leave (see power_loss_model.h):
// unsynced writes all dropped, all kept, or (seeded) each dropped, kept or
// torn at 512-byte sectors, and unsynced creations and removals kept or
// lost. Each image is opened (which repairs it from its journal), and must
// pass the consistency check and hold exactly the rows of the last commit
// that returned, or, cut inside a commit, of that commit or the one before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "jet/db/check.h"
#include "jet/db/table_writer.h"
#include "jet/pager/os_file.h"
#include "tests/jet/power_loss_model.h"
#include "tests/jet/writer_support.h"

namespace jet {
namespace {

namespace fs = std::filesystem;
using testing::FileContent;
using testing::PowerCut;
using testing::Survival;

// The rows of every user table.
using Snapshot = std::map<std::string, std::map<RowLocation, Row>>;

Snapshot snapshot(Database& db) {
  Snapshot out;
  for (const std::string& name : db.tableNames()) out[name] = testing::engineRows(db, name);
  return out;
}

FileContent contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A commit's changes: those recorded in [begin, end).
struct CommitSpan {
  std::size_t begin;
  std::size_t end;
};

// The work whose power cuts are replayed: commits that add rows (the last
// one enough to add pages, split index pages and grow the file), change
// keys and texts, and delete rows; and one transaction rolled back.
struct Recording {
  std::map<std::string, FileContent> before;  // the folder's files at the start
  std::vector<os::Change> changes;
  std::vector<CommitSpan> commits;
  std::vector<Snapshot> states;  // before the first commit, then after each
  std::string folder;
};

Recording record(const dovek::testing::TempFolder& folder) {
  Recording r;
  r.folder = folder.path();
  const std::string path = folder.copySample("dovek-sample2000.mdb", "base.mdb");
  auto db = Database::open(path, PageStore::Mode::ReadWrite);
  r.before[path] = contentOf(path);
  r.states.push_back(snapshot(*db));
  std::vector<RowLocation> rows;
  for (const auto& [at, row] : r.states[0].at("Expenses")) rows.push_back(at);

  auto commit = [&](const std::function<void(TableWriter&, TableWriter&)>& work) {
    Transaction tx(*db);
    TableWriter expenses(tx, "Expenses");
    TableWriter places(tx, "Location");
    work(expenses, places);
    const std::size_t begin = os::recordedChanges();
    tx.commit();
    r.commits.push_back({begin, os::recordedChanges()});
    r.states.push_back(snapshot(*db));
  };
  auto expense = [](int n) {
    return ColumnValues{{"expenses_no", std::int32_t{1000 + n}},
                        {"description", "power cut " + std::to_string(n) + std::string(30, 'x')},
                        {"payee", std::string("payee ") + std::to_string(n % 7)},
                        {"amount", std::int32_t{n * 3}},
                        {"date", DateTime{46000.0 + n % 40}}};
  };

  os::startRecording();
  commit([&](TableWriter& expenses, TableWriter& places) {
    for (int n = 0; n < 3; ++n) expenses.insert(expense(n));
    places.insert({{"Location", std::int32_t{700}}, {"Location_Name", std::string("Bodø")}});
  });
  commit([&](TableWriter& expenses, TableWriter&) {
    expenses.update(rows[0], {{"description", std::string("changed")}, {"date", DateTime{46500.0}}});
    expenses.update(rows[1], {{"amount", std::int32_t{99}}});
  });
  {
    Transaction tx(*db);
    TableWriter(tx, "Expenses").insert(expense(50));
    tx.rollback();
  }
  commit([&](TableWriter& expenses, TableWriter&) { expenses.remove(rows[2]); });
  commit([&](TableWriter& expenses, TableWriter&) {
    for (int n = 100; n < 260; ++n) expenses.insert(expense(n));
  });
  r.changes = os::stopRecording();
  return r;
}

// The states a cut after `cut` changes may leave: the last commit that
// returned, and the one it is inside.
std::vector<std::size_t> allowedStates(const Recording& r, std::size_t cut) {
  std::size_t done = 0;
  for (const CommitSpan& c : r.commits) {
    if (cut > c.begin && cut < c.end) return {done, done + 1};
    if (cut >= c.end) ++done;
  }
  return {done};
}

std::string describe(const os::Change& change) {
  static const char* const kinds[] = {"write", "sync", "truncate", "create", "remove", "folder sync"};
  std::string out = kinds[static_cast<int>(change.kind)];
  out += " " + fs::path(change.path).filename().string();
  if (change.kind == os::Change::Kind::Write)
    out += " at " + std::to_string(change.offset) + " (" + std::to_string(change.data.size()) + " bytes)";
  return out;
}

// Puts the image's files into `folder`, emptied first, under their own names.
std::string lay(const std::map<std::string, FileContent>& image, const std::string& folder,
                const std::string& database) {
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
  for (const auto& [path, content] : image) {
    std::ofstream out(fs::path(folder) / fs::path(path).filename(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  }
  return (fs::path(folder) / fs::path(database).filename()).string();
}

TEST(PowerLoss, EveryCutLeavesASoundFileWithWholeCommitsOnly) {
  dovek::testing::TempFolder work, replay;
  const Recording r = record(work);
  ASSERT_EQ(r.commits.size(), 4u);
  ASSERT_GT(r.changes.size(), 20u);
  const std::string database = r.before.begin()->first;

  // Besides none and all of the unsynced changes kept, a few seeded mixes
  // at each cut: enough to tear every write somewhere across the run.
  constexpr std::uint32_t kSeededMixes = 4;
  std::vector<Survival> survivals = {{Survival::Rule::NoneKept, 0}, {Survival::Rule::AllKept, 0}};
  for (std::uint32_t seed = 1; seed <= kSeededMixes; ++seed) survivals.push_back({Survival::Rule::Seeded, seed});

  PowerCut disk(r.before);
  std::size_t images = 0;
  for (std::size_t cut = 0; cut <= r.changes.size(); ++cut) {
    if (cut > 0) disk.apply(r.changes[cut - 1]);
    const std::vector<std::size_t> allowed = allowedStates(r, cut);
    for (const Survival& survival : survivals) {
      const std::string where = "cut after " + std::to_string(cut) + " changes" +
                                (cut > 0 ? " (last: " + describe(r.changes[cut - 1]) + ")" : "") +
                                ", unsynced kept: rule " + std::to_string(static_cast<int>(survival.rule)) +
                                " seed " + std::to_string(survival.seed);
      const auto image = disk.image(survival);
      ASSERT_TRUE(image.count(database)) << where << ": the database file is gone";
      const std::string path = lay(image, replay.path(), database);
      ++images;
      std::unique_ptr<Database> db;
      try {
        db = Database::open(path, PageStore::Mode::ReadWrite);
      } catch (const Error& e) {
        FAIL() << where << ": " << e.what();
      }
      const CheckResult check = checkDatabase(*db);
      ASSERT_TRUE(check.ok()) << where << ": " << check.problems.front();
      const Snapshot found = snapshot(*db);
      ASSERT_TRUE(std::any_of(allowed.begin(), allowed.end(), [&](std::size_t s) { return found == r.states[s]; }))
          << where << ": the rows are neither those of commit " << allowed.front()
          << (allowed.size() > 1 ? " nor of the next" : "");
    }
  }
  EXPECT_GT(images, 6 * r.changes.size());
  RecordProperty("changes", static_cast<int>(r.changes.size()));
  RecordProperty("images", static_cast<int>(images));
}

// The recording itself: every kind of change the commit protocol makes.
TEST(PowerLoss, TheRecordingHoldsEveryKindOfChange) {
  dovek::testing::TempFolder work;
  const Recording r = record(work);
  std::map<os::Change::Kind, std::size_t> kinds;
  for (const os::Change& c : r.changes) ++kinds[c.kind];
  for (auto kind : {os::Change::Kind::Write, os::Change::Kind::Sync, os::Change::Kind::Create,
                    os::Change::Kind::Remove, os::Change::Kind::SyncFolder})
    EXPECT_GT(kinds[kind], 0u) << describe({kind, work.path(), 0, {}});
  // Each commit's journal is created, synced with its folder, and removed.
  for (const CommitSpan& c : r.commits) {
    std::size_t creates = 0, removes = 0;
    for (std::size_t i = c.begin; i < c.end; ++i) {
      creates += r.changes[i].kind == os::Change::Kind::Create;
      removes += r.changes[i].kind == os::Change::Kind::Remove;
    }
    EXPECT_EQ(creates, 1u);
    EXPECT_EQ(removes, 1u);
  }
}

}  // namespace
}  // namespace jet
