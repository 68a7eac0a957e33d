// The window beside another program on Access's engine, played by a stand-in
// process holding an entry of the base's lock file: the open asks naming
// it, a day's save is refused naming it and kept until it has gone, and
// Dovek shows itself in the lock file while it writes.
#include <gtest/gtest.h>

#include "jet/pager/lock_file.h"
#include "jet/pager/os_file.h"
#include "tests/app/day_book_window.h"
#include "tests/support/lock_stand_in.h"

namespace {

using daybooktest::RowsWhere;
using dovek::testing::LockStandIn;

constexpr const char* kSample = "dovek-sample2000.mdb";

class BesideAccess : public DayBookWindow {};

TEST_F(BesideAccess, AnotherProgramHavingTheBaseIsNamedInTheQuestion) {
  Start(2026, 10, 9);
  const std::string path = files_.CopyOf(kSample);
  const QByteArray before = daybooktest::FileBytes(path);
  LockStandIn access(jet::lockFilePath(path), 1, "ANNA-PC", "Admin");
  answer_ = false;
  OpenBase(path);
  EXPECT_TRUE(boxes_.empty()) << Error();
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0].text, QString::fromStdString(daybooktest::Shown(path)) +
                                    " is in use by ANNA-PC (Admin) in Access or another program. "
                                    "Open it read-only?");
  EXPECT_FALSE(Book().Database1->Connected());
  answer_ = true;
  OpenBase(path);
  EXPECT_TRUE(boxes_.empty()) << Error();
  EXPECT_TRUE(Book().ReadOnly());
  EXPECT_EQ(MainDay(), Day(2026, 10, 9));
  form_->close();
  EXPECT_EQ(daybooktest::FileBytes(path), before);
}

// A lock file left by a program that crashed: no question, the base is
// written, and the stale file goes when Dovek closes.
TEST_F(BesideAccess, AStaleLockFileIsIgnoredAndCleaned) {
  Start(2026, 10, 9);
  const std::string path = files_.CopyOf(kSample);
  const std::string lockFile = jet::lockFilePath(path);
  LockStandIn(lockFile, 1, "OLD-PC", "Admin", LockStandIn::AtEnd::Leave).stop();
  ASSERT_TRUE(jet::os::fileExists(lockFile));
  OpenBase(path);
  EXPECT_TRUE(boxes_.empty()) << Error();
  EXPECT_TRUE(questions_.empty());
  EXPECT_FALSE(Book().ReadOnly());
  form_->close();
  form_.reset();
  EXPECT_FALSE(jet::os::fileExists(lockFile));
}

// The other program arrives while Dovek has the base open: the shown day's
// save is refused naming it, nothing written, the change kept; once it has
// gone the next pick saves the day.
TEST_F(BesideAccess, ASaveBesideAnotherProgramIsRefusedNamingItAndKeptUntilItLeaves) {
  const std::string path = OpenSampleOnTheNinth();
  const std::string lockFile = jet::lockFilePath(path);
  // Dovek shows itself, as another program reads the lock file.
  EXPECT_EQ(jet::lockFileUsers(path).entries,
            (std::vector<jet::LockFileEntry>{{jet::os::computerName(), jet::os::loginName()}}));
  const QByteArray before = daybooktest::FileBytes(path);
  auto access = std::make_unique<LockStandIn>(lockFile, 2, "ANNA-PC", "Admin");
  Book().Main->Edit();
  Book().MainMeal->SetAsBoolean(true);
  PickHandled(12);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(Error().find("is in use by ANNA-PC (Admin) in Access or another program"),
            std::string::npos)
      << Error();
  EXPECT_EQ(daybooktest::FileBytes(path), before);
  EXPECT_EQ(form_->CurrentDay(), Day(2026, 10, 9));
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsEdit);
  EXPECT_TRUE(Book().MainMeal->AsBoolean());

  access.reset();
  PickHandled(12);
  EXPECT_EQ(boxes_.size(), 1u) << Error(1);
  EXPECT_EQ(form_->CurrentDay(), Day(2026, 10, 12));
  EXPECT_EQ(RowsWhere(path, "Main", "Date", "2026-10-09 00:00:00").at(0)["Meal"].toInt(), 1);
  form_->close();
  form_.reset();
  EXPECT_FALSE(jet::os::fileExists(lockFile));
}

// A lock file Dovek cannot write (here its open refused, as a folder or a
// lock file of another user's refuses it): the base opens read-only and the
// information box says why.
TEST_F(BesideAccess, ALockFileThatCannotBeWrittenOpensTheBaseReadOnlySayingWhy) {
  Start(2026, 10, 9);
  const std::string path = files_.CopyOf(kSample);
  // The base's open is the first, the lock file's the second.
  jet::os::armFault(jet::os::Op::Open, 2, jet::os::FaultAction::NoPermission);
  OpenBase(path);
  jet::os::disarmFault();
  EXPECT_TRUE(boxes_.empty()) << Error();
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0].text,
            QString::fromStdString(daybooktest::Shown(path) + " is read-only: the lock file " +
                                   jet::lockFilePath(daybooktest::Shown(path)) +
                                   " cannot be written (Permission denied), so other programs "
                                   "could not see that this one writes the base. ") +
                "Dovek shows its days but cannot change them.");
  EXPECT_TRUE(Book().ReadOnly());
  EXPECT_EQ(MainDay(), Day(2026, 10, 9));
}

}  // namespace
