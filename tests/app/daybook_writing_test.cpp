// What happens to the shown day's unsaved changes when the window closes or
// another base is opened, when the file refuses a write, and after an open
// that fails once connected.
#include <gtest/gtest.h>

#include "tests/app/day_book_window.h"

namespace {

using daybooktest::ReadRows;
using daybooktest::RowsWhere;

const QString kCloseQuestion =
    "The changes of the shown day could not be saved. Close Dovek without them?";
const QString kOpenQuestion =
    "The changes of the shown day could not be saved. Open the other base without them?";

class Writing : public DayBookWindow {
 protected:
  // Opens a copy of the sample; with `refuseWrites` the file then refuses
  // every write until the test ends.
  void OpenSample(bool refuseWrites = false) {
    path_ = OpenSampleOnTheNinth();
    if (refuseWrites) refused_.emplace();
  }

  // A new day (the 10th) with a ticked box and an expense row still in its
  // edit: everything the shown day can hold unsaved.
  void TypeANewDay() {
    Pick(10);
    Book().MainMeal->SetAsBoolean(true);
    Book().Expenses->Append();
    Book().Expensesdescription->SetAsString("Ferry");
  }

  std::string path_;
  std::optional<daybooktest::RefusedWrites> refused_;
};

TEST_F(Writing, ClosingTheWindowWritesTheShownDay) {
  OpenSample();
  TypeANewDay();
  form_->close();
  EXPECT_TRUE(questions_.empty());
  EXPECT_TRUE(boxes_.empty()) << Error();
  EXPECT_FALSE(form_->isVisible());
  form_.reset();
  const auto day = RowsWhere(path_, "Main", "Date", "2026-10-10 00:00:00");
  ASSERT_EQ(day.size(), 1u);
  EXPECT_EQ(day[0]["Meal"].toInt(), 1);
  const auto rows = RowsWhere(path_, "Expenses", "description", "Ferry");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["date"].toString(), "2026-10-10 00:00:00");
}

TEST_F(Writing, ClosingWithNothingChangedWritesNothing) {
  OpenSample();
  Pick(10);
  const QByteArray before = daybooktest::FileBytes(path_);
  form_->close();
  form_.reset();
  EXPECT_EQ(daybooktest::FileBytes(path_), before);
}

TEST_F(Writing, AFailedWriteOnClosingAsksWhetherToCloseWithoutTheChanges) {
  OpenSample(/*refuseWrites=*/true);
  Book().Main->Edit();
  Book().MainLodging->SetAsBoolean(false);
  answer_ = false;
  form_->close();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(Error().find("Main"), std::string::npos) << Error();
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0].text, kCloseQuestion);
  EXPECT_EQ(questions_[0].title, Application->Title());
  EXPECT_EQ(questions_[0].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_TRUE(questions_[0].noByDefault);
  // No: the window stays, with the change still in its edit.
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsEdit);
  EXPECT_FALSE(Book().MainLodging->AsBoolean());
  // Yes: it closes without them.
  answer_ = true;
  form_->close();
  EXPECT_EQ(questions_.size(), 2u);
  EXPECT_FALSE(form_->isVisible());
}

TEST_F(Writing, OpeningAnotherBaseWritesTheShownDayFirst) {
  OpenSample();
  TypeANewDay();
  const std::string other = files_.NewBase();
  OpenBase(other);
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_TRUE(questions_.empty());
  EXPECT_EQ(RowsWhere(path_, "Main", "Date", "2026-10-10 00:00:00").size(), 1u);
  EXPECT_EQ(RowsWhere(path_, "Expenses", "description", "Ferry").size(), 1u);
  EXPECT_TRUE(ReadRows(other, "Expenses").empty());
  EXPECT_TRUE(ReadRows(other, "Main").empty());
}

TEST_F(Writing, AFailedWriteBeforeOpeningAsksWhetherToOpenWithoutTheChanges) {
  const std::string other = files_.NewBase();
  OpenSample(/*refuseWrites=*/true);
  Book().Main->Edit();
  Book().MainMeal->SetAsBoolean(true);
  answer_ = false;
  OpenBase(other);
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0].text, kOpenQuestion);
  // No: the first base stays open with the change pending.
  EXPECT_EQ(Book().Database1->Params().at(0), "DATABASE NAME=" + daybooktest::Shown(path_));
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsEdit);
  EXPECT_TRUE(Book().MainMeal->AsBoolean());
  // Yes: the other base is opened, for writing. Opening it writes this
  // program's entry into its lock file, so the writes are taken again once
  // the question is answered.
  answer_ = true;
  SetQuestionBoxPresenter([this](QMessageBox& box) {
    questions_.push_back({box.windowTitle(), box.text(), box.standardButtons(), true});
    refused_->Lift();
    return static_cast<int>(QMessageBox::Yes);
  });
  OpenBase(other);
  EXPECT_EQ(questions_.size(), 2u);
  EXPECT_EQ(Book().Database1->Params().at(0), "DATABASE NAME=" + daybooktest::Shown(other));
  EXPECT_FALSE(Book().ReadOnly());
  EXPECT_TRUE(form_->NewDayPending());
  EXPECT_TRUE(ReadRows(other, "Main").empty());
}

TEST_F(Writing, ACancelledDialogWritesNothing) {
  OpenSample();
  TypeANewDay();
  const QByteArray before = daybooktest::FileBytes(path_);
  OpenBase(std::nullopt);
  EXPECT_EQ(daybooktest::FileBytes(path_), before);
  EXPECT_EQ(Book().Expenses->State(), TDataSetState::dsInsert);
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsInsert);
}

TEST_F(Writing, AFileRefusingWritesKeepsTheDayPending) {
  OpenSample(/*refuseWrites=*/true);
  const QByteArray before = daybooktest::FileBytes(path_);
  Book().Main->Edit();
  Book().MainMeal->SetAsBoolean(true);
  PickHandled(12);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(Error().find("Main"), std::string::npos) << Error();
  // The calendar is back on the 9th, whose change is still current, and the
  // message says so.
  EXPECT_NE(Error().find("The changes of " + DateToStr(Day(2026, 10, 9)) + " are kept"),
            std::string::npos)
      << Error();
  EXPECT_EQ(form_->DBCal->GetDatePart(dpDay), 9);
  EXPECT_EQ(Book().InvariantBroken(), "");
  EXPECT_EQ(form_->CurrentDay(), Day(2026, 10, 9));
  EXPECT_EQ(MainDay(), Day(2026, 10, 9));
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsEdit);
  EXPECT_TRUE(Book().MainMeal->AsBoolean());
  // The next pick tries again.
  PickHandled(14);
  EXPECT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(daybooktest::FileBytes(path_), before);
  // Giving the change up: moving on works.
  Book().Main->Cancel();
  PickHandled(14);
  EXPECT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(MainDay(), Day(2026, 10, 14));
}

// A day refused once, by a file that refused writes for a while, reaches
// the file at the next pick once the file takes writes again; closing then
// has nothing left to ask.
TEST_F(Writing, ADayRefusedOnceIsWrittenAtTheNextPickOnceTheFileTakesWrites) {
  OpenSample(/*refuseWrites=*/true);
  Book().Main->Edit();
  Book().MainMeal->SetAsBoolean(true);
  PickHandled(12);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(form_->CurrentDay(), Day(2026, 10, 9));
  refused_->Lift();
  PickHandled(12);
  EXPECT_EQ(boxes_.size(), 1u) << Error(1);
  EXPECT_EQ(form_->CurrentDay(), Day(2026, 10, 12));
  EXPECT_EQ(RowsWhere(path_, "Main", "Date", "2026-10-09 00:00:00").at(0)["Meal"].toInt(), 1);
  form_->close();
  EXPECT_TRUE(questions_.empty());
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(boxes_.size(), 1u) << Error(1);
}

TEST_F(Writing, AnOpenThatFailsOnceConnectedClosesEverything) {
  OpenSample();
  Pick(10);  // a new day pending on the first file
  ASSERT_TRUE(form_->NewDayPending());
  const std::string broken = files_.NewBase("broken.mdb", [](auto& tables) {
    std::erase_if(tables, [](const auto& t) { return t.name == "Milage"; });
  });
  const QByteArray brokenBefore = daybooktest::FileBytes(broken);
  OpenBase(broken);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(Error().find("Milage"), std::string::npos) << Error();
  EXPECT_TRUE(form_->BaseOpen());
  EXPECT_FALSE(form_->NewDayPending());
  EXPECT_FALSE(Book().Database1->Connected());
  EXPECT_FALSE(Book().Main->Active());
  // The earlier file's data days stay; a pick reports the closed table.
  EXPECT_TRUE(form_->DBCal->IsDataDay(Day(2026, 10, 9)));
  PickHandled(12);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(daybooktest::FileBytes(broken), brokenBefore);
  // Closing then asks nothing: Main is closed.
  form_->close();
  EXPECT_TRUE(questions_.empty());
  EXPECT_FALSE(form_->isVisible());
}

TEST_F(Writing, AGoodFileOpensAfterAFailedOne) {
  OpenSample();
  OpenBase(files_.Path("missing.mdb"));
  ASSERT_EQ(boxes_.size(), 1u);
  OpenBase(path_);
  EXPECT_EQ(boxes_.size(), 1u) << Error(1);
  EXPECT_TRUE(Book().Main->Active());
  EXPECT_EQ(MainDay(), Day(2026, 10, 9));
}

}  // namespace
