// A typical day as the user lives it: mouse and keys on the calendar, the
// deduction boxes, the location box and the expense grid of the real
// window, every write read back from the file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

#include "jet/db/check.h"
#include "jet/db/database.h"
#include "tests/app/day_book_window.h"

namespace {

using daybooktest::ReadRows;
using daybooktest::RowsWhere;

class Controls : public DayBookWindow {
 protected:
  void SetUp() override {
    DayBookWindow::SetUp();
    path_ = OpenSampleOnTheNinth();
  }

  // The calendar's cell of `day` of the shown month.
  TRect DayCell(int day) const {
    for (int row = 1; row < 7; ++row)
      for (int col = 0; col < 7; ++col)
        if (form_->DBCal->CellDay(col, row) == day) return form_->DBCal->CellRect(col, row);
    ADD_FAILURE() << "no cell for day " << day;
    return {};
  }
  // A click on it.
  void ClickDay(int day) {
    const TRect r = DayCell(day);
    QTest::mouseClick(form_->DBCal, Qt::LeftButton, {},
                      QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    QTest::qWait(QApplication::doubleClickInterval() + 10);  // no double click
  }
  // The colour of the day's box as the calendar paints it now.
  QRgb DayColour(int day) const {
    const TRect r = DayCell(day);
    return form_->DBCal->grab().toImage().pixel(r.Left + 3, r.Top + 3);
  }

  std::string path_;
};

TEST_F(Controls, TheControlsShowTheDayRecord) {
  EXPECT_EQ(form_->DBCheckBoxMeal->State(), TCheckBoxState::cbUnchecked);
  EXPECT_EQ(form_->DBCheckBoxLodging->State(), TCheckBoxState::cbChecked);
  EXPECT_EQ(form_->DBLookupComboBox1->Text(), "Zürich");
  EXPECT_EQ(form_->DBGrid2->RowCount(), 1);
  EXPECT_EQ(form_->DBGrid1->RowCount(), 1);
  EXPECT_EQ(form_->DBGrid1->CellText(0, 2), "176");
  EXPECT_EQ(form_->DBGrid1->CellText(0, 4), "Rental");
  // A new day: both boxes greyed, the location blank, no rows.
  ClickDay(10);
  EXPECT_EQ(form_->CurrentDay(), Day(2026, 10, 10));
  EXPECT_EQ(form_->DBCheckBoxMeal->State(), TCheckBoxState::cbGrayed);
  EXPECT_EQ(form_->DBCheckBoxLodging->State(), TCheckBoxState::cbGrayed);
  EXPECT_EQ(form_->DBLookupComboBox1->Text(), "");
  EXPECT_EQ(Book().Expenses->RecordCount(), 0);
  EXPECT_EQ(form_->DBGrid2->CellText(0, 0), "");  // the grid's one blank row
}

TEST_F(Controls, ATypicalDayTypedIsWrittenWhenTheNextDayIsPicked) {
  ClickDay(10);
  ClickBox(form_->DBCheckBoxMeal);
  EXPECT_EQ(form_->DBCheckBoxMeal->State(), TCheckBoxState::cbChecked);
  form_->DBLookupComboBox1->InputWidget()->setFocus();
  Key(Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(form_->DBLookupComboBox1->DroppedDown());
  auto* combo = static_cast<QComboBox*>(form_->DBLookupComboBox1->InputWidget());
  QTest::keyClick(combo->view(), Qt::Key_Down);
  QTest::keyClick(combo->view(), Qt::Key_Return);
  const QString location = form_->DBLookupComboBox1->Text();
  ASSERT_FALSE(location.isEmpty());
  // An expense typed into the grid and not confirmed.
  form_->DBGrid2->InputWidget()->setFocus();
  Type("Taxi");
  Key(Qt::Key_Tab);
  Type("Cab Co");
  Key(Qt::Key_Tab);
  Type("23");
  ASSERT_TRUE(form_->DBGrid2->EditorMode());
  EXPECT_TRUE(RowsWhere(path_, "Main", "Date", "2026-10-10 00:00:00").empty());
  ClickDay(11);
  ASSERT_TRUE(boxes_.empty()) << Error();
  const auto day = RowsWhere(path_, "Main", "Date", "2026-10-10 00:00:00");
  ASSERT_EQ(day.size(), 1u);
  EXPECT_EQ(day[0]["Meal"].toInt(), 1);
  EXPECT_EQ(day[0]["Lodging"].toInt(), 0);  // untouched: read back as clear
  const auto locations = RowsWhere(path_, "Location", "Location",
                                   QString::number(day[0]["Location"].toInt()));
  ASSERT_EQ(locations.size(), 1u);
  EXPECT_EQ(locations[0]["Location_Name"].toString(), location);
  const auto rows = RowsWhere(path_, "Expenses", "description", "Taxi");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["payee"].toString(), "Cab Co");
  EXPECT_EQ(rows[0]["amount"].toInt(), 23);
  EXPECT_EQ(rows[0]["date"].toString(), "2026-10-10 00:00:00");
  EXPECT_TRUE(form_->DBCal->IsDataDay(Day(2026, 10, 10)));
  // Back on the 10th, the controls show what was written.
  ClickDay(10);
  EXPECT_EQ(form_->DBCheckBoxMeal->State(), TCheckBoxState::cbChecked);
  EXPECT_EQ(form_->DBCheckBoxLodging->State(), TCheckBoxState::cbUnchecked);
  EXPECT_EQ(form_->DBLookupComboBox1->Text(), location);
  ASSERT_EQ(form_->DBGrid2->RowCount(), 1);
  EXPECT_EQ(form_->DBGrid2->CellText(0, 0), "Taxi");
}

TEST_F(Controls, ANewDayIsPaintedAsADataDayWhenItIsWritten) {
  const QRgb dataColour = ColorToQColor(form_->DBCal->DataDaysCol()).rgb();
  const QRgb pastColour = ColorToQColor(form_->DBCal->PrevDaysCol()).rgb();
  ASSERT_EQ(DayColour(2), dataColour);  // 2 October has a record
  ASSERT_EQ(DayColour(3), pastColour);  // the 3rd has none
  ClickDay(3);
  ClickBox(form_->DBCheckBoxLodging);
  ClickDay(5);
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_EQ(DayColour(3), dataColour);
  EXPECT_EQ(RowsWhere(path_, "Main", "Date", "2026-10-03 00:00:00").at(0)["Lodging"].toInt(), 1);
}

TEST_F(Controls, ALocationAddedIsOfferedAtOnce) {
  Click(form_->new_loc);
  form_->new_locEdit->SetText("Reykjavik");
  Click(form_->save_loc);
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_TRUE(form_->DBLookupComboBox1->Items().contains("Reykjavik"));
  // Nothing chose it for the day.
  EXPECT_EQ(form_->DBLookupComboBox1->Text(), "Zürich");
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsBrowse);
}

TEST_F(Controls, ClosingTheWindowWritesACellBeingTyped) {
  form_->DBGrid1->InputWidget()->setFocus();
  Key(Qt::Key_Insert);
  Type("500");
  Key(Qt::Key_Tab);
  Type("620");
  ASSERT_TRUE(form_->DBGrid1->EditorMode());
  form_->close();
  ASSERT_TRUE(boxes_.empty()) << Error();
  const auto rows = RowsWhere(path_, "Milage", "start_milage", "500");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["end_milage"].toInt(), 620);
  EXPECT_EQ(rows[0]["date"].toString(), "2026-10-09 00:00:00");
}

}  // namespace

namespace {

// A base whose relationships the file enforces refuses a row that refers to
// a payment method it lacks: the error shows, the day stays where it was with
// the row in its edit, and Esc in the grid drops the row so the day can go on.
TEST_F(DayBookWindow, ARowRefusedByARelationshipStaysUntilEscDropsIt) {
  Start(2026, 10, 9);
  const std::string path = files_.CopyOf("dovek-relations2000.mdb");
  OpenBase(path);
  ASSERT_TRUE(boxes_.empty()) << Error();
  Pick(10);
  Book().MainMeal->SetAsBoolean(true);
  form_->DBGrid2->InputWidget()->setFocus();
  Book().Expenses->Append();
  Book().Expensesdescription->SetAsString("paid somehow");
  Book().Expensespmt_method->SetAsInteger(999);
  PickHandled(11);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(Error().find("PaymentExpenses"), std::string::npos) << Error();
  EXPECT_EQ(form_->CurrentDay(), Day(2026, 10, 10));
  EXPECT_EQ(Book().Expenses->State(), TDataSetState::dsInsert);
  EXPECT_EQ(Book().Main->State(), TDataSetState::dsInsert);
  QTest::keyClick(form_->DBGrid2->InputWidget(), Qt::Key_Escape);
  EXPECT_EQ(Book().Expenses->State(), TDataSetState::dsBrowse);
  PickHandled(11);
  ASSERT_EQ(boxes_.size(), 1u) << Error(1);
  EXPECT_EQ(form_->CurrentDay(), Day(2026, 10, 11));
  EXPECT_EQ(RowsWhere(path, "Main", "Date", "2026-10-10 00:00:00").at(0)["Meal"].toInt(), 1);
  EXPECT_TRUE(RowsWhere(path, "Expenses", "description", "paid somehow").empty());
}

// The same day lived on an Access 2010 base (.accdb) by the independent
// writer: the calendar marks its days, and a day, a location and an expense
// typed go into the file, which mdbtools reads back and whose indexes the
// check finds sound.
class Controls2010 : public Controls {
 protected:
  void SetUp() override {
    DayBookWindow::SetUp();
    path_ = OpenSampleOnTheNinth("dovek-sample2010.accdb");
  }
};

TEST_F(Controls2010, ADayALocationAndAnExpenseGoIntoTheAccdbBase) {
  const QRgb pastColour = ColorToQColor(form_->DBCal->PrevDaysCol()).rgb();
  EXPECT_EQ(form_->DBCal->DataDayCount(), static_cast<int>(ReadRows(path_, "Main").size()));
  EXPECT_EQ(DayColour(3), pastColour);   // no record, before today
  EXPECT_TRUE(form_->DBCal->IsDataDay(Day(2026, 10, 16)));
  EXPECT_FALSE(form_->DBCal->IsDataDay(Day(2026, 10, 10)));

  ClickDay(10);
  ClickBox(form_->DBCheckBoxMeal);
  Click(form_->new_loc);
  form_->new_locEdit->SetText("Reykjavík");
  Click(form_->save_loc);
  ASSERT_TRUE(boxes_.empty()) << Error();
  ASSERT_TRUE(form_->DBLookupComboBox1->Items().contains("Reykjavík"));
  form_->DBGrid2->InputWidget()->setFocus();
  Type("Ferry");
  Key(Qt::Key_Tab);
  Type("Smyril Line");
  Key(Qt::Key_Tab);
  Type("41");
  ClickDay(11);
  ASSERT_TRUE(boxes_.empty()) << Error();

  const auto day = RowsWhere(path_, "Main", "Date", "2026-10-10 00:00:00");
  ASSERT_EQ(day.size(), 1u);
  EXPECT_EQ(day[0]["Meal"].toInt(), 1);
  EXPECT_EQ(RowsWhere(path_, "Location", "Location_Name", "Reykjavík").size(), 1u);
  const auto rows = RowsWhere(path_, "Expenses", "description", "Ferry");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["payee"].toString(), "Smyril Line");
  EXPECT_EQ(rows[0]["amount"].toInt(), 41);
  EXPECT_EQ(rows[0]["date"].toString(), "2026-10-10 00:00:00");
  EXPECT_TRUE(form_->DBCal->IsDataDay(Day(2026, 10, 10)));
  form_.reset();  // the base closed, the file is read as it is
  auto db = jet::Database::open(path_);
  const jet::CheckResult check = jet::checkDatabase(*db);
  EXPECT_TRUE(check.ok()) << (check.problems.empty() ? "" : check.problems[0]);
}

}  // namespace
