// The main window as it comes up: the window itself, every control's kind,
// parent, place, visibility and text, their looks, and the focus order.
#include <gtest/gtest.h>

#include <QApplication>

#include <functional>
#include <string>
#include <vector>

#include "main_window_fixture.h"
#include "tests/platform/tab_cycle.h"

namespace {

// Tries the kinds that carry text one after another and returns an empty string for the rest, so
// bevels, grids, the calendar and the lookup box match the "" in their rows of Design(). The casts
// also accept derived classes: the rows for PrevMonth and NextMonth expect "3" and "4" from a
// TBitBtn, which only the TButton branch can give. An edit has no caption, so its text stands in
// for one.
QString CaptionOf(TComponent* c) {
  if (auto* label = dynamic_cast<TLabel*>(c)) return label->Caption();
  if (auto* text = dynamic_cast<TStaticText*>(c)) return text->Caption();
  if (auto* button = dynamic_cast<TButton*>(c)) return button->Caption();
  if (auto* panel = dynamic_cast<TPanel*>(c)) return panel->Caption();
  if (auto* box = dynamic_cast<TCheckBox*>(c)) return box->Caption();
  if (auto* edit = dynamic_cast<TEdit*>(c)) return edit->Text();
  return {};
}

// Accepts T and anything derived from it, and gives false for null. Each instantiation is a plain
// function, so a row can store it as its kind check.
template <class T>
bool Is(TComponent* c) {
  return dynamic_cast<T*>(c) != nullptr;
}

// One expected control. The place is relative to the parent widget, so DBCal at 20, 20 is measured
// inside Panel1 and not from the window's corner. A null caption means the text is not compared,
// while "" demands an empty one; MonthandYear uses null because its text changes with the month
// shown.
struct ControlRow {
  const char* name;
  std::function<bool(TComponent*)> kind;
  const char* parent;
  QRect place;
  bool shown;
  const char* caption;
};

// The window's controls in their order of creation.
const std::vector<ControlRow>& Design() {
  // Built once, at the first call, and shared by the tests below. The order of the rows is itself
  // checked, so a new control belongs at its place of creation and not at the end. ThisDate has no
  // row because its size depends on its text; both tests that walk the table deal with it
  // separately.
  static const std::vector<ControlRow> rows = {
      {"Bevel1", Is<TBevel>, "Form1", {4, 156, 569, 72}, true, ""},
      {"Bevel2", Is<TBevel>, "Form1", {6, 33, 189, 111}, true, ""},
      {"Label1", Is<TLabel>, "Form1", {14, 37, 41, 13}, true, "Location"},
      {"Label2", Is<TLabel>, "Form1", {225, 163, 79, 13}, true, "Payment method"},
      {"Label3", Is<TLabel>, "Form1", {435, 163, 35, 13}, true, "Vehicle"},
      {"Label4", Is<TLabel>, "Form1", {14, 163, 41, 13}, true, "Location"},
      {"DBGrid2", Is<TDBGrid>, "Form1", {3, 231, 570, 95}, true, ""},
      {"openbase", Is<TButton>, "Form1", {7, 5, 186, 22}, true, "Open Dovek Base"},
      {"DBLookupComboBox1", Is<TDBLookupComboBox>, "Form1", {14, 57, 136, 21}, true, ""},
      {"DBCheckBoxMeal", Is<TDBCheckBox>, "Form1", {14, 85, 121, 17}, true, "Std Meal Deduction"},
      {"DBCheckBoxLodging", Is<TDBCheckBox>, "Form1", {14, 110, 136, 17}, true,
       "Std Lodging Deduction"},
      {"DBGrid1", Is<TDBGrid>, "Form1", {3, 332, 570, 95}, true, ""},
      {"Panel1", Is<TPanel>, "Form1", {208, 2, 364, 142}, true, "Panel1"},
      {"Shape1", Is<TShape>, "Panel1", {13, 124, 40, 13}, true, ""},
      {"DBCal", Is<TDBACalendar>, "Panel1", {20, 20, 325, 98}, true, ""},
      {"MonthandYear", Is<TPanel>, "Panel1", {2, 2, 360, 19}, true, nullptr},
      {"PrevMonth", Is<TBitBtn>, "MonthandYear", {4, 4, 16, 12}, true, "3"},
      {"NextMonth", Is<TBitBtn>, "MonthandYear", {341, 4, 16, 12}, true, "4"},
      {"save_loc", Is<TButton>, "Form1", {14, 204, 57, 17}, false, "save"},
      {"cancel_loc", Is<TButton>, "Form1", {77, 204, 58, 17}, false, "cancel"},
      {"save_pay", Is<TButton>, "Form1", {223, 205, 57, 17}, false, "save"},
      {"cancel_pay", Is<TButton>, "Form1", {287, 205, 57, 17}, false, "cancel"},
      {"new_pay", Is<TButton>, "Form1", {223, 183, 121, 17}, false, "new"},
      {"save_veh", Is<TButton>, "Form1", {436, 205, 58, 17}, false, "save"},
      {"cancel_veh", Is<TButton>, "Form1", {501, 205, 56, 17}, false, "cancel"},
      {"new_veh", Is<TButton>, "Form1", {436, 183, 121, 17}, false, "new"},
      {"new_loc", Is<TButton>, "Form1", {14, 183, 121, 17}, false, "new"},
      {"new_payEdit", Is<TEdit>, "Form1", {223, 179, 121, 21}, false, ""},
      {"new_locEdit", Is<TEdit>, "Form1", {14, 179, 121, 21}, false, ""},
      {"new_vehEdit", Is<TEdit>, "Form1", {436, 179, 121, 21}, false, ""},
  };
  return rows;
}

TEST_F(MainWindow, EveryControlHasItsKindParentPlaceVisibilityAndText) {
  Open(2025, 3, 14);
  for (const ControlRow& row : Design()) {
    SCOPED_TRACE(row.name);
    // Looked up by component name. The assertion on the next line ends the test at a missing
    // control, before the checks that dereference it.
    TControl* control = Find(row.name);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(row.kind(control));
    ASSERT_NE(control->Parent(), nullptr);
    EXPECT_EQ(control->Parent()->Name(), row.parent);
    EXPECT_EQ(control->geometry(), row.place);
    // Qt reports a control as visible only when its ancestors are shown too, so this relies on
    // Open() having shown the window.
    EXPECT_EQ(control->isVisible(), row.shown);
    if (row.caption) {
      EXPECT_EQ(CaptionOf(control), row.caption);
    }
  }
  // The legend text keeps its stored corner; its size follows its text.
  EXPECT_EQ(form_->ThisDate->pos(), QPoint(59, 124));
  EXPECT_EQ(form_->ThisDate->Parent(), form_->Panel1);
}

// Walks the window's own component list, so a control owned by something else would be missing
// from the result and fail the comparison.
TEST_F(MainWindow, ControlsAreCreatedInTheDesignsOrderAndAllOwnedByTheWindow) {
  Open(2025, 3, 14);
  std::vector<std::string> created;
  // Components that are not controls are passed over; they may sit anywhere in the list without
  // upsetting the order compared here.
  for (int i = 0; i < form_->ComponentCount(); ++i)
    if (dynamic_cast<TControl*>(form_->Components(i))) created.push_back(form_->Components(i)->Name());
  std::vector<std::string> expected;
  for (const ControlRow& row : Design()) {
    expected.push_back(row.name);
    // ThisDate is expected directly after DBCal, although Design() leaves it out.
    if (std::string(row.name) == "DBCal") expected.push_back("ThisDate");
  }
  EXPECT_EQ(created, expected);
  // The 30 rows of Design() plus ThisDate. This catches a control dropped from the window and the
  // table together.
  EXPECT_EQ(created.size(), 31u);
}

TEST_F(MainWindow, TheWindowIsAFixedGreyDovekWindowAtItsStoredPlace) {
  Open(2025, 3, 14);
  EXPECT_EQ(form_->Caption(), "Dovek");
  EXPECT_EQ(form_->pos(), QPoint(224, 122));
  EXPECT_EQ(form_->ClientWidth(), 579);
  EXPECT_EQ(form_->ClientHeight(), 432);
  // Equal minimum and maximum sizes are what keep the window from being resized.
  EXPECT_EQ(form_->minimumSize(), form_->maximumSize());
  EXPECT_TRUE(form_->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(form_->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(form_->Color(), clBtnFace);
  const TFont windowFont{"MS Sans Serif", 11, false, clWindowText, TFontCharset::Default};
  EXPECT_EQ(form_->Font(), windowFont);
  EXPECT_TRUE(form_->openbase->ParentFont());
  // With ParentFont on, the button shows the window's font without storing one of its own.
  EXPECT_EQ(form_->openbase->Font(), windowFont);
}

TEST_F(MainWindow, ControlsWithALookOfTheirOwn) {
  Open(2025, 3, 14);
  const TForm1& w = *form_;
  EXPECT_EQ(w.Bevel1->Shape(), TBevelShape::bsFrame);
  EXPECT_EQ(w.Bevel2->Style(), TBevelStyle::bsLowered);
  EXPECT_EQ(w.Panel1->BevelInner(), TPanelBevel::bvRaised);
  EXPECT_EQ(w.Panel1->BevelOuter(), TPanelBevel::bvLowered);
  EXPECT_EQ(w.Panel1->BevelWidth(), 1);
  EXPECT_EQ(w.Panel1->Color(), clBtnFace);
  EXPECT_EQ(w.Shape1->Shape(), TShapeType::stEllipse);
  EXPECT_EQ(w.Shape1->PenColor(), clWhite);
  EXPECT_EQ(w.Shape1->PenWidth(), 2);
  EXPECT_EQ(w.Shape1->BrushStyle(), TShapeBrushStyle::bsClear);
  EXPECT_EQ(w.MonthandYear->Align(), TAlign::alTop);
  EXPECT_EQ(w.MonthandYear->Color(), clNavy);
  EXPECT_EQ(w.MonthandYear->BevelOuter(), TPanelBevel::bvNone);
  // The extra parentheses keep the commas inside the braces from being read as further macro
  // arguments.
  EXPECT_EQ(w.MonthandYear->Font(), (TFont{"MS Sans Serif", 9, true, clWhite, TFontCharset::Default}));
  EXPECT_EQ(w.ThisDate->Font(), (TFont{"MS Sans Serif", 9, true, clWindowText, TFontCharset::Default}));
  // In the symbol font Marlett the characters "3" and "4" are drawn as left and right arrows,
  // which is why the two buttons carry digits as captions.
  const TFont arrows{"Marlett", 9, true, clBlack, TFontCharset::Symbol};
  EXPECT_EQ(w.PrevMonth->Font(), arrows);
  EXPECT_EQ(w.NextMonth->Font(), arrows);
  EXPECT_EQ(w.DBCal->BorderStyle(), TBorderStyle::bsNone);
  EXPECT_EQ(w.DBCal->Color(), clBtnFace);
  // The calendar's font equals the window's but is not inherited, so a later change of the
  // window's font would not be expected to reach it.
  EXPECT_FALSE(w.DBCal->ParentFont());
  EXPECT_EQ(w.DBCal->Font(), w.Font());
  EXPECT_EQ(w.DBCal->NextDaysCol(), clWhite);
  EXPECT_EQ(w.DBCal->PrevDaysCol(), clRed);
  EXPECT_EQ(w.DBCal->DataDaysCol(), clGray);
  EXPECT_EQ(w.DBCal->GridLineWidth(), 1);
  EXPECT_EQ(w.DBCal->DataField(), "Date");
}

TEST_F(MainWindow, TheDayRecordControlsAndTheGridsStartEmpty) {
  Open(2025, 3, 14);
  EXPECT_FALSE(form_->DBCheckBoxMeal->Checked());
  EXPECT_FALSE(form_->DBCheckBoxLodging->Checked());
  EXPECT_EQ(form_->DBLookupComboBox1->Text(), "");
  for (TDBGrid* grid : {form_->DBGrid1, form_->DBGrid2}) {
    EXPECT_EQ(grid->TitleFont(), form_->Font());
  }
}

struct GridColumn {
  const char* title;
  int width;
};

// Returns nothing because ASSERT_EQ needs a void function. A wrong column count leaves only this
// helper, before any index goes out of range; the calling test goes on to its next grid.
void ExpectColumns(const TDBGrid& grid, const std::vector<GridColumn>& expected) {
  ASSERT_EQ(grid.Columns().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].title);
    EXPECT_EQ(grid.Columns()[i].Title, expected[i].title);
    EXPECT_EQ(grid.ColumnWidth(static_cast<int>(i)), expected[i].width);
  }
}

TEST_F(MainWindow, TheGridsCarryTheirColumnTitlesAndWidths) {
  Open(2025, 3, 14);
  ExpectColumns(*form_->DBGrid2, {{"Description", 190},
                                  {"Payee", 172},
                                  {"Amount", TDBGrid::kDefaultColumnWidth},
                                  {"Pmt Method", 120}});
  ExpectColumns(*form_->DBGrid1, {{"Starting Mileage", 82},
                                  {"Ending Mileage", 79},
                                  {"Total Miles", 72},
                                  {"Reason", 186},
                                  {"Vehicle", 126}});
}

std::vector<std::string> Names(const std::vector<TWinControl*>& controls) {
  std::vector<std::string> names;
  for (TWinControl* c : controls) names.push_back(c->Name());
  return names;
}

// The nine controls that take the focus while the lookup list controls are hidden. It does not
// follow the order of creation: DBGrid2 comes before openbase, and DBCal after the two arrow
// buttons it was created before.
const std::vector<std::string> kFocusOrder = {
    "DBGrid2", "openbase", "DBLookupComboBox1", "DBCheckBoxMeal", "DBCheckBoxLodging",
    "DBGrid1", "PrevMonth", "NextMonth", "DBCal"};

TEST_F(MainWindow, TheFocusStartsOnTheExpenseGridAndTabFollowsTheTabPositions) {
  Open(2025, 3, 14);
  form_->activateWindow();
  // Qt has a focus widget only while one of the program's windows is active, so the checks must
  // wait for the activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  // The focus rests on the grid's input widget, not on the grid object itself.
  EXPECT_EQ(QApplication::focusWidget(), form_->DBGrid2->InputWidget());
  EXPECT_EQ(TabCycle(), kFocusOrder);
}

// Compares two views of the order: TabStops() also lists hidden controls, here 9 + 12 = 21 names,
// while TabCycle() gives those reached by pressing Tab, 9 at first and 11 once two more are shown.
TEST_F(MainWindow, ShownLookupListControlsFollowTheCalendarByTheirNumbers) {
  Open(2025, 3, 14);
  std::vector<std::string> all = kFocusOrder;
  for (const char* name : {"save_loc", "cancel_loc", "save_pay", "cancel_pay", "new_pay",
                           "save_veh", "cancel_veh", "new_veh", "new_loc", "new_payEdit",
                           "new_locEdit", "new_vehEdit"})
    all.push_back(name);
  EXPECT_EQ(Names(form_->TabStops()), all);
  // Shown in another order than their numbers, they are still reached by them.
  form_->new_vehEdit->SetVisible(true);
  // Shown after new_vehEdit but expected before it, so an order that merely followed the showing
  // would fail.
  form_->new_pay->SetVisible(true);
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  std::vector<std::string> expected = kFocusOrder;
  expected.push_back("new_pay");
  expected.push_back("new_vehEdit");
  EXPECT_EQ(TabCycle(), expected);
}

TEST_F(MainWindow, CreatingTheWindowLeavesNoBaseOpenAndTodayCurrent) {
  Open(2025, 3, 14);
  EXPECT_FALSE(form_->BaseOpen());
  EXPECT_FALSE(form_->NewDayPending());
  // The day comes from the date source that Open() sets, so the result does not depend on the real
  // clock.
  EXPECT_EQ(form_->CurrentDay(), EncodeDate(2025, 3, 14));
  EXPECT_EQ(form_->OpenDialog->Owner(), form_.get());
  EXPECT_EQ(form_->OpenDialog->Filter(), "MS Access (*.mdb)|*.mdb|MS Access 2007 and later (*.accdb)|*.accdb");
  EXPECT_EQ(form_->OpenDialog->Title(), "Open dovek.mdb");
  EXPECT_FALSE(form_->OpenDialog->Options().FileMustExist);
  EXPECT_TRUE(form_->OpenDialog->Options().Resizable);
  EXPECT_EQ(form_->OpenDialog->FileName(), "");
}

}  // namespace
