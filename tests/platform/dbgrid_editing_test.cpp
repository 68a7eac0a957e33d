// The data grid on the day-book sample, driven by keys and clicks as a user
// does: moving, editing in place, new rows, deleting, the read-only and
// looked-up columns, errors of the data layer, and every post read back from
// the file by mdbtools.
#include "platform/widgets/DBGrids.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QTableView>
#include <QLineEdit>

#include "data_controls_fixture.h"
#include "platform/widgets/StdCtrls.h"

namespace {

// Two grids, on Expenses and Milage, share the form with a plain edit box that gives the focus
// somewhere else to go. Start opens the tables, shows the window and focuses a grid; Key and Type
// then send to whichever widget has the focus, so once a cell editor opens they reach the editor.
// A typed value passes through three stages that the tests check separately: the editor's text,
// the dataset's record in edit or insert, and the file after the post. Tests of master and detail
// call LinkDetails before Start; without it the grid shows all 62 expenses.
class Grid : public DataControls {
 protected:
  void SetUp() override {
    DataControls::SetUp();
    other_ = Place<TEdit>(14, 179, 121, 21);
    expenses_ = MakeGrid(DataSourceExpenses, 231,
                         {{"description", "Description", 190},
                          {"payee", "Payee", 172},
                          {"amount", "Amount", -1},
                          {"mypayment", "Pmt Method", 120}});
    milage_ = MakeGrid(DataSourceMilage, 332,
                       {{"start_milage", "Starting Mileage", 82},
                        {"end_milage", "Ending Mileage", 79},
                        {"total_milage", "Total Miles", 72},
                        {"reason", "Reason", 186},
                        {"myvehicle", "Vehicle", 126}});
  }

  // An empty column list is allowed; the grid then takes its columns from the fields of the
  // dataset once it is open.
  TDBGrid* MakeGrid(TDataSource* source, int top, std::vector<TColumn> columns) {
    auto* grid = Place<TDBGrid>(3, top, 570, 95);
    grid->SetTitleFont(TFont{});
    grid->SetColumns(std::move(columns));
    grid->SetDataSource(source);
    return grid;
  }

  // Opens the tables, shows the window and puts the focus in `grid`.
  void Start(TDBGrid* grid) {
    OpenAll();
    Show();
    grid->InputWidget()->setFocus();
    // Key and Type go to the focus widget, so with the focus elsewhere the test's keys would reach
    // another control.
    ASSERT_EQ(Focused(), grid->InputWidget());
  }

  QString EditorText(TDBGrid* grid) const {
    // The cast gives null both when no editor is open and when the editor is the combo box of a
    // looked-up column. Both cases return the marker text, which keeps them apart from an open but
    // empty line editor.
    auto* line = qobject_cast<QLineEdit*>(grid->CellEditor());
    return line ? line->text() : QString("<no editor>");
  }

  TEdit* other_ = nullptr;
  TDBGrid* expenses_ = nullptr;
  TDBGrid* milage_ = nullptr;
};

TEST_F(Grid, ShowsTheRowsWithLookedUpAndCalculatedValues) {
  Start(expenses_);
  EXPECT_EQ(expenses_->RowCount(), 62);
  EXPECT_EQ(expenses_->CellText(0, 0), "item 0");
  EXPECT_EQ(expenses_->CellText(0, 1), "payee 5");
  EXPECT_EQ(expenses_->CellText(0, 2), "25");
  // The record stores payment key 3; Amex is the name looked up for it in Payment.
  EXPECT_EQ(expenses_->CellText(0, 3), "Amex");
  EXPECT_EQ(milage_->CellText(0, 2), "176");  // 10657 - 10481
  EXPECT_EQ(milage_->CellText(0, 4), "Rental");
}

TEST_F(Grid, TypedTextIsPostedWhenTheRowIsLeft) {
  Start(expenses_);
  // The first letter opens the editor and replaces the cell's text, and the remaining letters go
  // to the editor, so it holds "Lunch" and not "item 0Lunch".
  Type("Lunch");
  ASSERT_TRUE(expenses_->EditorMode());
  EXPECT_EQ(EditorText(expenses_), "Lunch");
  EXPECT_EQ(Expenses->State(), TDataSetState::dsEdit);
  // One Down does three things in order: it hands the editor's text to the record, posts the
  // record, and moves to the next row.
  Key(Qt::Key_Down);
  EXPECT_FALSE(expenses_->EditorMode());
  EXPECT_EQ(expenses_->Row(), 1);
  EXPECT_EQ(Expenses->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(expenses_->CellText(0, 0), "Lunch");
  EXPECT_TRUE(FileHasRow("Expenses", "1,\"Lunch\",\"payee 5\",3,25,"));
}

TEST_F(Grid, EscDiscardsTheCellThenTheRow) {
  Start(expenses_);
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);  // Amount
  Key(Qt::Key_F2);
  EXPECT_EQ(EditorText(expenses_), "25");
  Type("77");  // replaces the selected text
  Key(Qt::Key_Escape);
  EXPECT_FALSE(expenses_->EditorMode());
  EXPECT_EQ(expenses_->CellText(0, 2), "25");
  Type("77");
  Key(Qt::Key_Return);  // the cell is stored, the row still in edit
  EXPECT_FALSE(expenses_->EditorMode());
  EXPECT_EQ(expenses_->CellText(0, 2), "77");
  EXPECT_TRUE(Expenses->Modified());
  // With no editor open, Esc now cancels the whole record, so the stored 77 goes back to 25.
  Key(Qt::Key_Escape);
  EXPECT_EQ(Expenses->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(expenses_->CellText(0, 2), "25");
  // Leaving the row after the cancel must write nothing, so the file still has the original
  // values.
  Key(Qt::Key_Down);
  EXPECT_TRUE(FileHasRow("Expenses", "1,\"item 0\",\"payee 5\",3,25,"));
}

TEST_F(Grid, TabArrowsPagesHomeAndEndMoveTheCell) {
  Start(expenses_);
  // A key and the cell it must lead to. The moves form a chain, each starting where the one before
  // ended, so a new entry also shifts what the following ones expect.
  struct Move {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int row, column;
  };
  // Whole rows that fit in the body, by integer division. Page Down from row 1 must land on row 1
  // + page.
  const int page = expenses_->Body()->height() / expenses_->CellRect(0, 0).height();
  // Tab in the last column wraps to the first cell of the next row, and Shift+Tab from there wraps
  // back to column 3 of row 0.
  for (const Move move : {Move{Qt::Key_Tab, {}, 0, 1}, Move{Qt::Key_Tab, {}, 0, 2},
                          Move{Qt::Key_Tab, {}, 0, 3}, Move{Qt::Key_Tab, {}, 1, 0},
                          Move{Qt::Key_Backtab, Qt::ShiftModifier, 0, 3},
                          Move{Qt::Key_Home, {}, 0, 0}, Move{Qt::Key_End, {}, 0, 3},
                          Move{Qt::Key_Left, {}, 0, 2}, Move{Qt::Key_Down, {}, 1, 2},
                          Move{Qt::Key_PageDown, {}, 1 + page, 2},
                          Move{Qt::Key_PageUp, {}, 1, 2}, Move{Qt::Key_Up, {}, 0, 2},
                          Move{Qt::Key_End, Qt::ControlModifier, 61, 2},
                          Move{Qt::Key_Home, Qt::ControlModifier, 0, 2}}) {
    // Names the key in a failure message; without it the 14 moves would look alike.
    SCOPED_TRACE(QKeySequence(move.key | move.modifiers).toString().toStdString());
    Key(move.key, move.modifiers);
    EXPECT_EQ(expenses_->Row(), move.row);
    EXPECT_EQ(expenses_->Col(), move.column);
    // The grid counts rows from 0 and the dataset counts records from 1, and the two must move
    // together.
    EXPECT_EQ(Expenses->RecNo(), move.row + 1);
  }
  EXPECT_EQ(Focused(), expenses_->InputWidget());  // Tab stays in the grid
  // A click moves to the cell clicked.
  QTest::mouseClick(expenses_->Body(), Qt::LeftButton, {}, expenses_->CellRect(2, 1).center());
  EXPECT_EQ(expenses_->Row(), 2);
  EXPECT_EQ(expenses_->Col(), 1);
  EXPECT_EQ(Expenses->RecNo(), 3);
  // So does a click on a row's indicator cell, keeping the column.
  QHeaderView* indicator = qobject_cast<QTableView*>(expenses_->InputWidget())->verticalHeader();
  // The click is placed from the header's own position for row 4, a few pixels inside the section.
  QTest::mouseClick(indicator->viewport(), Qt::LeftButton, {},
                    QPoint(5, indicator->sectionViewportPosition(4) + 5));
  EXPECT_EQ(expenses_->Row(), 4);
  EXPECT_EQ(expenses_->Col(), 1);
  EXPECT_EQ(Expenses->RecNo(), 5);
  // Ctrl+Tab goes on to the next control.
  Key(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(Focused(), milage_->InputWidget());
}

TEST_F(Grid, InsertStartsARowBeforeTheCurrentOneAndLeavingPostsIt) {
  Start(expenses_);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  Key(Qt::Key_Insert);
  EXPECT_EQ(Expenses->State(), TDataSetState::dsInsert);
  EXPECT_EQ(expenses_->RowCount(), 63);
  // The new row takes over row 2 and pushes the old one to row 3, so the row number stays while
  // the count rises to 63 before any post.
  EXPECT_EQ(expenses_->Row(), 2);
  EXPECT_EQ(expenses_->CellText(2, 0), "");
  EXPECT_EQ(expenses_->CellText(3, 0), "item 0");  // the row that was current
  Type("Taxi");
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);
  Type("18");
  Key(Qt::Key_Up);
  EXPECT_EQ(Expenses->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Expenses->RecordCount(), 63);
  // The two empty places after "Taxi" are payee and payment key, which were never typed. The
  // pattern starts at the comma after the first column, so the new row's number does not matter.
  EXPECT_TRUE(FileHasRow("Expenses", ",\"Taxi\",,,18,"));
}

TEST_F(Grid, DownPastTheLastRowAppendsAndAnUntouchedNewRowIsDroppedOnLeaving) {
  Start(expenses_);
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Down);
  EXPECT_EQ(Expenses->State(), TDataSetState::dsInsert);
  EXPECT_EQ(expenses_->RowCount(), 63);
  EXPECT_EQ(expenses_->Row(), 62);
  Key(Qt::Key_Down);  // no second new row below an untouched one
  EXPECT_EQ(expenses_->RowCount(), 63);
  Key(Qt::Key_Up);
  EXPECT_EQ(Expenses->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(expenses_->RowCount(), 62);
  EXPECT_EQ(expenses_->Row(), 61);
  // Typed in, the new row is posted when left, and a next one starts.
  Key(Qt::Key_Down);
  Type("Parking");
  Key(Qt::Key_Down);
  EXPECT_EQ(Expenses->State(), TDataSetState::dsInsert);
  // The 62 original rows, the posted Parking row and a second new row that is still untouched. The
  // file has only 63, because that last row has not been posted.
  EXPECT_EQ(expenses_->RowCount(), 64);
  EXPECT_TRUE(FileHasRow("Expenses", ",\"Parking\","));
  EXPECT_EQ(FileRows("Expenses").size(), 63u);
}

TEST_F(Grid, AnUntouchedNewRowIsDroppedWhenTheGridLosesTheFocus) {
  Start(expenses_);
  Key(Qt::Key_Insert);
  ASSERT_EQ(Expenses->State(), TDataSetState::dsInsert);
  other_->InputWidget()->setFocus();
  EXPECT_EQ(Expenses->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(expenses_->RowCount(), 62);
  // A touched one stays, with what was typed.
  expenses_->InputWidget()->setFocus();
  Key(Qt::Key_Insert);
  Type("Toll");
  other_->InputWidget()->setFocus();
  // Losing the focus drops only an untouched row. This one keeps its text in the dataset, still
  // inserting, and the file stays at 62 rows.
  EXPECT_EQ(Expenses->State(), TDataSetState::dsInsert);
  EXPECT_EQ(Expenses->FieldByName("description")->AsString(), "Toll");
  EXPECT_EQ(FileRows("Expenses").size(), 62u);
}

TEST_F(Grid, CtrlDeleteAsksAndDeletesOnlyOnOk) {
  Start(expenses_);
  Key(Qt::Key_Down);
  const std::string second = "2,\"item 0\",\"payee 6\",4,32,";
  // The presenter reads answer_ when the question comes up, so it must be set before the key is
  // sent.
  answer_ = QMessageBox::Cancel;
  Key(Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0], "Delete record?");
  EXPECT_EQ(expenses_->RowCount(), 62);
  EXPECT_TRUE(FileHasRow("Expenses", second));
  answer_ = QMessageBox::Ok;
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(questions_.size(), 2u);
  EXPECT_EQ(expenses_->RowCount(), 61);
  // The row after the deleted one has moved up into its place.
  EXPECT_EQ(expenses_->CellText(1, 1), "payee 21");
  EXPECT_FALSE(FileHasRow("Expenses", second));
  Key(Qt::Key_Delete);  // without Ctrl: nothing
  EXPECT_EQ(questions_.size(), 2u);
}

TEST_F(Grid, IntegerCellsTakeDigitsAndSignsAndANonNumberIsRefusedWithTheRowKept) {
  Start(expenses_);
  Key(Qt::Key_End);
  Key(Qt::Key_Left);  // Amount
  Type("x");
  EXPECT_FALSE(expenses_->EditorMode());  // a letter opens no editor
  // The 4 opens the editor, the x is dropped and the 2 is added, giving 42.
  Type("4x2");
  EXPECT_EQ(EditorText(expenses_), "42");
  // A sign is an allowed character wherever it stands, so "42+" can be typed and fails only when
  // the cell is stored as a number.
  Type("+");
  Key(Qt::Key_Down);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("42+"), std::string::npos) << errors_[0];
  EXPECT_TRUE(expenses_->EditorMode());
  EXPECT_EQ(EditorText(expenses_), "42+");
  EXPECT_EQ(expenses_->Row(), 0);
  EXPECT_EQ(Expenses->State(), TDataSetState::dsEdit);
  // The refused editor still has the focus, so Backspace removes the plus sign and the next Down
  // can store 42 without a second error.
  Key(Qt::Key_Backspace);
  Key(Qt::Key_Down);
  EXPECT_EQ(errors_.size(), 1u);
  EXPECT_TRUE(FileHasRow("Expenses", "1,\"item 0\",\"payee 5\",3,42,"));
}

TEST_F(Grid, AnErrorOfThePostLeavesTheRowInEditWithWhatWasTyped) {
  Start(expenses_);
  // Throwing from the event before the post makes the post fail after the cell's text has already
  // been handed to the record.
  Expenses->SetBeforePost([](TDataSet*) { throw EDatabaseError("The file is read-only"); });
  Type("Dinner");
  Key(Qt::Key_Down);
  ASSERT_EQ(errors_.size(), 1u) << errors_.back();
  EXPECT_EQ(errors_[0], "The file is read-only");
  EXPECT_EQ(expenses_->Row(), 0);
  EXPECT_EQ(Expenses->State(), TDataSetState::dsEdit);
  // The text is in the record, not in the file: the grid shows "Dinner" while the file keeps "item
  // 0".
  EXPECT_EQ(expenses_->CellText(0, 0), "Dinner");
  EXPECT_TRUE(FileHasRow("Expenses", "1,\"item 0\",\"payee 5\","));
}

// A read-only file takes no edit: typing changes no cell, starts no edit and
// shows no error, and the file stays as it was.
TEST_F(Grid, OnAReadOnlyFileTheGridTakesNoTyping) {
  const QByteArray before = [this] {
    QFile file(path_);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
  }();
  // The permissions must change before Start, which opens the database; its ReadOnly state is then
  // checked, since the rest of the test depends on it.
  QFile::setPermissions(path_, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
  Start(expenses_);
  ASSERT_TRUE(database_->ReadOnly());
  const QString first = expenses_->CellText(0, 0);
  Type("Lunch");
  Key(Qt::Key_Insert);
  Key(Qt::Key_Down);
  EXPECT_TRUE(errors_.empty()) << (errors_.empty() ? std::string() : errors_[0]);
  EXPECT_FALSE(expenses_->EditorMode());
  EXPECT_EQ(Expenses->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(expenses_->CellText(0, 0), first);
  QFile file(path_);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Comparing the whole content catches a change anywhere in the file, not just in the first row.
  // EXPECT_TRUE keeps a failure from printing both files.
  EXPECT_TRUE(file.readAll() == before);
}

TEST_F(Grid, TheTotalTakesNoTypingAndFollowsTheReadings) {
  Start(milage_);
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);  // Total Miles
  // A calculated column must refuse both ways of opening an editor, typing and F2, and must not
  // put the record into edit.
  Type("5");
  Key(Qt::Key_F2);
  EXPECT_FALSE(milage_->EditorMode());
  EXPECT_EQ(Milage->State(), TDataSetState::dsBrowse);
  Key(Qt::Key_Left);  // Ending Mileage
  Type("10700");
  Key(Qt::Key_Return);
  // 10700 - 10481 = 219. The total is recalculated when the cell is stored, before the row is
  // posted.
  EXPECT_EQ(milage_->CellText(0, 2), "219");
  Key(Qt::Key_Down);
  // The row goes from the ending mileage straight to the reason: the calculated total is not
  // stored in the file.
  EXPECT_TRUE(FileHasRow("Milage", "10481,10700,\"client visit\",2,"));
}

TEST_F(Grid, TheLookedUpColumnListsTheNamesAndStoresTheChosenKey) {
  Start(expenses_);
  Key(Qt::Key_End);  // Pmt Method: Amex
  Key(Qt::Key_Down, Qt::AltModifier);
  auto* list = qobject_cast<QComboBox*>(expenses_->CellEditor());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 4);
  EXPECT_EQ(list->currentText(), "Amex");
  // The list opens on Amex, key 3, so one step up chooses Visa, key 2. The key goes into
  // pmt_method while the cell shows the name.
  QTest::keyClick(list->view(), Qt::Key_Up);
  QTest::keyClick(list->view(), Qt::Key_Return);
  EXPECT_FALSE(expenses_->EditorMode());
  EXPECT_EQ(Expenses->FieldByName("pmt_method")->AsInteger(), 2);
  EXPECT_EQ(expenses_->CellText(0, 3), "Visa");
  // A method added a moment ago is offered at once.
  Payment->Append();
  Payment->FieldByName("pmt_method_name")->SetAsString("Cheque");
  Payment->Post();
  expenses_->InputWidget()->setFocus();
  Key(Qt::Key_F2);
  // The earlier editor closed with the pick, so the new one has to be fetched again.
  list = qobject_cast<QComboBox*>(expenses_->CellEditor());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 5);
  // The added method is the last in the list, so End reaches it.
  QTest::keyClick(list->view(), Qt::Key_End);
  QTest::keyClick(list->view(), Qt::Key_Return);
  EXPECT_EQ(expenses_->CellText(0, 3), "Cheque");
  Key(Qt::Key_Down);
  // Payment still stands on the row just posted, so its key is the one the pick must have stored.
  const int cheque = Payment->FieldByName("pmt_method")->AsInteger();
  EXPECT_TRUE(
      FileHasRow("Expenses", "1,\"item 0\",\"payee 5\"," + std::to_string(cheque) + ",25,"));
}

TEST_F(Grid, ALetterInTheLookedUpColumnChoosesTheFirstNameWithIt) {
  Start(expenses_);
  Key(Qt::Key_End);  // Pmt Method: Amex
  Type("c");
  auto* list = qobject_cast<QComboBox*>(expenses_->CellEditor());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->currentText(), "Cash");
  // Return closes the editor and stores key 1, the key of Cash.
  Key(Qt::Key_Return);
  EXPECT_FALSE(expenses_->EditorMode());
  EXPECT_EQ(Expenses->FieldByName("pmt_method")->AsInteger(), 1);
  EXPECT_EQ(expenses_->CellText(0, 3), "Cash");
  // A click on the current looked-up cell opens its list.
  QTest::mouseClick(expenses_->Body(), Qt::LeftButton, {}, expenses_->CellRect(0, 3).center());
  list = qobject_cast<QComboBox*>(expenses_->CellEditor());
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->view()->isVisible());
  QTest::keyClick(list->view(), Qt::Key_Escape);
  EXPECT_EQ(Expenses->FieldByName("pmt_method")->AsInteger(), 1);
}

TEST_F(Grid, ACellBeingTypedIsHandedInWhenTheDataSetPosts) {
  Start(expenses_);
  Type("Hotel");
  ASSERT_TRUE(expenses_->EditorMode());
  // The post comes from the dataset and not from a key in the grid, so the grid must hand over the
  // open editor's text before the record is written.
  Expenses->CheckBrowseMode();  // as a change of day does
  EXPECT_EQ(Expenses->State(), TDataSetState::dsBrowse);
  EXPECT_FALSE(expenses_->EditorMode());
  EXPECT_TRUE(FileHasRow("Expenses", "1,\"Hotel\",\"payee 5\","));
}

TEST_F(Grid, AsADetailItFollowsTheDayAndATypedCellIsWrittenWhenTheDayChanges) {
  // Linked before the tables open, so Expenses shows only the rows of Main's current day: one
  // instead of 62.
  LinkDetails();
  Start(expenses_);
  Main->First();  // 09/26/26: one expense
  ASSERT_EQ(expenses_->RowCount(), 1);
  EXPECT_EQ(expenses_->CellText(0, 1), "payee 5");
  Type("Breakfast");
  ASSERT_TRUE(expenses_->EditorMode());
  // Main itself was not edited; the call must still reach the detail table and post its typed row
  // under the old day, before Main moves on.
  Main->CheckBrowseMode();  // the calendar's change of day ends the master's edit
  EXPECT_EQ(Expenses->State(), TDataSetState::dsBrowse);
  EXPECT_TRUE(FileHasRow("Expenses", "1,\"Breakfast\",\"payee 5\",3,25,\"09/26/26"));
  Main->Next();  // 09/28/26
  EXPECT_FALSE(expenses_->EditorMode());
  ASSERT_EQ(expenses_->RowCount(), 1);
  EXPECT_EQ(expenses_->CellText(0, 1), "payee 6");
  EXPECT_EQ(expenses_->Row(), 0);
}

TEST_F(Grid, ADayWithoutRowsShowsOneBlankRowWhereTypingStartsANewRow) {
  LinkDetails();
  Start(expenses_);
  Main->Append();  // a new day: no expenses
  EXPECT_EQ(Expenses->RecordCount(), 0);
  // The blank row has no record behind it: the grid shows one row while the dataset counts none.
  EXPECT_EQ(expenses_->RowCount(), 1);
  EXPECT_EQ(expenses_->CellText(0, 0), "");
  // Down on the blank row must not start a record; only typing does, and then the blank row
  // becomes the new one, so the count stays at 1.
  Key(Qt::Key_Down);
  EXPECT_EQ(Expenses->State(), TDataSetState::dsBrowse);
  Type("Taxi");
  EXPECT_EQ(Expenses->State(), TDataSetState::dsInsert);
  EXPECT_EQ(expenses_->RowCount(), 1);
  EXPECT_EQ(EditorText(expenses_), "Taxi");
}

TEST_F(Grid, WhileClosedTheTitlesStandOverAnEmptyBodyThatTakesNoTyping) {
  Show();
  expenses_->InputWidget()->setFocus();
  Type("abc");
  Key(Qt::Key_Insert);
  Key(Qt::Key_Down);
  // A closed table gives no rows at all, unlike an open table without records, which shows one
  // blank row. The titles come from the column list and need no open table.
  EXPECT_EQ(expenses_->RowCount(), 0);
  EXPECT_EQ(expenses_->ColumnTitle(3), "Pmt Method");
  EXPECT_FALSE(expenses_->EditorMode());
  OpenAll();
  EXPECT_EQ(expenses_->RowCount(), 62);
  database_->Close();
  EXPECT_EQ(expenses_->RowCount(), 0);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(Grid, WithoutAColumnListTheFieldsAreTheColumns) {
  // The fixture declares no fields for Payment, so its two columns come from the table itself,
  // which is why they are checked only after OpenAll.
  auto* grid = MakeGrid(DataSourcePayment, 0, {});
  OpenAll();
  ASSERT_EQ(grid->ColumnCount(), 2);
  EXPECT_EQ(grid->ColumnTitle(0), "pmt_method");
  EXPECT_EQ(grid->ColumnTitle(1), "pmt_method_name");
  EXPECT_EQ(grid->CellText(1, 1), "Visa");
  // The text column for the name must come out wider than the number column for the key.
  EXPECT_GT(grid->ColumnWidth(1), grid->ColumnWidth(0));
}

TEST_F(Grid, ClosingTheWindowWhileARowIsTypedStoresNothing) {
  Start(expenses_);
  Key(Qt::Key_Insert);
  Type("Unsaved");
  ASSERT_TRUE(expenses_->EditorMode());
  // Destroys the form before TearDown does, while an editor is still open. The grid and table
  // pointers must not be used after this, so the remaining checks read only the file and errors_.
  // The second reset in TearDown finds the pointer empty and does nothing.
  form_.reset();
  EXPECT_FALSE(FileHasRow("Expenses", "\"Unsaved\""));
  EXPECT_EQ(FileRows("Expenses").size(), 62u);
  EXPECT_TRUE(errors_.empty());
}

}  // namespace
