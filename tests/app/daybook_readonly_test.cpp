// A base the program cannot write: a read-only file, or one another program
// writes. It shows its days, says so once, and no control starts an edit;
// picking days writes nothing and shows no error.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QTest>

#include <cstdlib>

#include "jet/db/database.h"
#include "jet/db/table_writer.h"
#include "jet/db/transaction.h"
#include "jet/pager/lock_file.h"
#include "tests/app/day_book_window.h"

namespace {

using daybooktest::ReadRows;
using daybooktest::RowsWhere;

constexpr const char* kSample = "dovek-sample2000.mdb";

class ReadOnlyBase : public DayBookWindow {
 protected:
  std::vector<TTable*> Tables() const {
    return {Book().Main, Book().Expenses, Book().Location, Book().Payment, Book().Milage,
            Book().Vehicle};
  }

  // Everything a user can do to change the shown day: both boxes, the
  // location box, a row typed into each grid, the three "new" buttons.
  void TryEveryEdit() {
    ClickBox(form_->DBCheckBoxMeal);
    ClickBox(form_->DBCheckBoxLodging);
    const QString location = form_->DBLookupComboBox1->Text();
    form_->DBLookupComboBox1->InputWidget()->setFocus();
    Key(Qt::Key_Down, Qt::AltModifier);
    auto* combo = static_cast<QComboBox*>(form_->DBLookupComboBox1->InputWidget());
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_EQ(form_->DBLookupComboBox1->Text(), location);
    for (TDBGrid* grid : {form_->DBGrid1, form_->DBGrid2}) {
      grid->InputWidget()->setFocus();
      Key(Qt::Key_Insert);
      Type("42");
      Key(Qt::Key_Tab);
      Type("7");
      EXPECT_FALSE(grid->EditorMode()) << grid->Name();
    }
    for (TButton* button : {form_->new_loc, form_->new_pay, form_->new_veh}) Click(button);
    // Nothing entered anywhere; Main may hold the blank record of a day
    // without one, untouched.
    for (TTable* table : Tables()) {
      EXPECT_FALSE(table->Modified()) << table->TableName();
      if (table != Book().Main) {
        EXPECT_EQ(table->State(), TDataSetState::dsBrowse) << table->TableName();
      }
    }
    for (TEdit* edit : {form_->new_locEdit, form_->new_payEdit, form_->new_vehEdit})
      EXPECT_FALSE(edit->isVisible()) << edit->Name();
    for (TButton* button : {form_->new_loc, form_->new_pay, form_->new_veh})
      EXPECT_TRUE(button->isVisible() && button->isEnabled()) << button->Name();
  }
};

TEST_F(ReadOnlyBase, AReadOnlyFileShowsItsDaysSaysSoOnceAndChangesNothing) {
  Start(2026, 10, 9);
  const std::string path = files_.CopyOf(kSample);
  daybooktest::MakeReadOnly(path);
  const QByteArray before = daybooktest::FileBytes(path);
  OpenBase(path);
  ASSERT_TRUE(boxes_.empty()) << Error();
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0].text,
            QString::fromStdString(daybooktest::Shown(path)) +
                " is read-only: Dovek shows its days but cannot change them.");
  EXPECT_EQ(questions_[0].buttons, QMessageBox::Ok);
  EXPECT_EQ(questions_[0].title, Application->Title());
  EXPECT_TRUE(form_->BaseOpen());
  EXPECT_TRUE(Book().ReadOnly());
  for (TTable* table : Tables()) EXPECT_FALSE(table->CanModify()) << table->TableName();
  // Its days show: today's record, the data days.
  EXPECT_EQ(MainDay(), Day(2026, 10, 9));
  EXPECT_TRUE(Book().MainLodging->AsBoolean());
  EXPECT_EQ(form_->DBCal->DataDayCount(), static_cast<int>(ReadRows(path, "Main").size()));

  TryEveryEdit();
  // Days with and without records, the shown day again, other months.
  for (int day : {10, 9, 9, 12}) {
    PickHandled(day);
    TryEveryEdit();
  }
  DispatchHandled(form_->DBCal, [&] { form_->NextMonthClick(nullptr); });
  DispatchHandled(form_->DBCal, [&] { form_->PrevMonthClick(nullptr); });
  PickHandled(9);
  EXPECT_EQ(MainDay(), Day(2026, 10, 9));
  EXPECT_TRUE(Book().MainLodging->AsBoolean());
  EXPECT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(questions_.size(), 1u);
  form_->close();
  form_.reset();
  EXPECT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_EQ(daybooktest::FileBytes(path), before);
}

TEST_F(ReadOnlyBase, AWritableBaseOpenedAfterwardsIsEditableAgain) {
  Start(2026, 10, 9);
  const std::string readOnly = files_.CopyOf(kSample, "read-only.mdb");
  daybooktest::MakeReadOnly(readOnly);
  const std::string writable = files_.CopyOf(kSample, "writable.mdb");
  OpenBase(readOnly);
  OpenBase(writable);
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_FALSE(Book().ReadOnly());
  for (TTable* table : Tables()) EXPECT_TRUE(table->CanModify()) << table->TableName();
  ClickBox(form_->DBCheckBoxMeal);
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsEdit);
  Click(form_->new_loc);
  EXPECT_TRUE(form_->new_locEdit->isVisible());
  PickHandled(12);
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(RowsWhere(writable, "Main", "Date", "2026-10-09 00:00:00").at(0)["Meal"].toInt(), 1);
}

// Another program holds the file as its writer (here the engine itself, as
// a second Dovek would).
TEST_F(ReadOnlyBase, ABaseInUseIsOpenedReadOnlyWhenTheUserSaysYes) {
  Start(2026, 10, 9);
  const std::string path = files_.CopyOf(kSample);
  const auto otherWriter = jet::Database::open(path, jet::PageStore::Mode::ReadWrite);
  // The other writer is named by its entry in the lock file.
  const std::string who =
      jet::describeUsers({true, {{jet::os::computerName(), jet::os::loginName()}}});
  const QString question = QString::fromStdString(daybooktest::Shown(path) + " is in use by " + who) +
                           ". Open it read-only?";
  answer_ = false;
  OpenBase(path);
  EXPECT_TRUE(boxes_.empty()) << Error();
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0].text, question);
  EXPECT_EQ(questions_[0].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_TRUE(questions_[0].noByDefault);
  // No: nothing opened.
  EXPECT_FALSE(form_->BaseOpen());
  EXPECT_FALSE(Book().Database1->Connected());
  EXPECT_FALSE(form_->new_loc->isVisible());

  answer_ = true;
  OpenBase(path);
  EXPECT_TRUE(boxes_.empty()) << Error();
  // Yes, and no information box after it: the question said so.
  ASSERT_EQ(questions_.size(), 2u);
  EXPECT_EQ(questions_[1].text, question);
  EXPECT_TRUE(form_->BaseOpen());
  EXPECT_TRUE(Book().ReadOnly());
  EXPECT_EQ(MainDay(), Day(2026, 10, 9));
  TryEveryEdit();

  // The other program goes on writing, undisturbed; a day picked then shows
  // as the file holds it now, and so do the days with data.
  const int dataDays = form_->DBCal->DataDayCount();
  {
    jet::Transaction tx(*otherWriter);
    jet::TableWriter(tx, "Main").insert({{"Date", jet::DateTime{Day(2026, 9, 27)}}, {"Meal", true}});
    jet::TableWriter(tx, "Expenses")
        .insert({{"date", jet::DateTime{Day(2026, 9, 27)}}, {"description", "Ferry"}, {"amount", 12}});
    tx.commit();
  }
  PickHandled(20);
  EXPECT_EQ(form_->DBCal->DataDayCount(), dataDays + 1);
  DispatchHandled(form_->DBCal, [&] { form_->PrevMonthClick(nullptr); });
  PickHandled(27);
  EXPECT_EQ(MainDay(), Day(2026, 9, 27));
  EXPECT_TRUE(Book().MainMeal->AsBoolean());
  EXPECT_EQ(Book().Expenses->RecordCount(), 1);
  DispatchHandled(form_->DBCal, [&] { form_->NextMonthClick(nullptr); });
  PickHandled(9);
  EXPECT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(RowsWhere(path, "Main", "Date", "2026-09-27 00:00:00").size(), 1u);
  form_.reset();
  QProcess check;
  check.start(DOVEKDB_EXE, {"check", QString::fromStdString(path)});
  ASSERT_TRUE(check.waitForFinished(60000));
  EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
}

// Answering No while another base is open leaves that base as it was.
TEST_F(ReadOnlyBase, NoToABaseInUseKeepsTheOpenBase) {
  Start(2026, 10, 9);
  const std::string open = files_.CopyOf(kSample, "open.mdb");
  const std::string busy = files_.CopyOf(kSample, "busy.mdb");
  const auto otherWriter = jet::Database::open(busy, jet::PageStore::Mode::ReadWrite);
  OpenBase(open);
  Pick(12);
  answer_ = false;
  OpenBase(busy);
  EXPECT_TRUE(boxes_.empty()) << Error();
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_TRUE(Book().Database1->Connected());
  EXPECT_EQ(Book().Database1->ParamValue("DATABASE NAME"), daybooktest::Shown(open));
  EXPECT_TRUE(Book().Main->Active());
  EXPECT_FALSE(Book().ReadOnly());
  EXPECT_EQ(form_->CurrentDay(), Day(2026, 10, 12));
  const bool meal = Book().MainMeal->AsBoolean();
  ClickBox(form_->DBCheckBoxMeal);
  PickHandled(9);
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(RowsWhere(open, "Main", "Date", "2026-10-12 00:00:00").at(0)["Meal"].toInt() != 0, !meal);
}

}  // namespace
