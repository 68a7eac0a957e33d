// The data-aware check box and lookup list on the day-book sample, driven
// by mouse and keys: what they show for each record, what a click or a pick
// stores, and that it reaches the file when the record is posted.
#include "platform/widgets/DBCtrls.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>

#include "data_controls_fixture.h"
#include "platform/widgets/StdCtrls.h"

namespace {

// Two fixtures put a data-aware control on the form that DataControls builds and bind it to Main
// while the tables are still closed; the tests decide when to open and show. A test moves Main, or
// sends Qt mouse and key events to the control's InputWidget, and compares the control with the
// dataset's state and fields. A click or a pick changes only the record held by the dataset. The
// file follows when that record is posted, so checks of changed rows with FileHasRow come after
// Post or CheckBrowseMode.
class CheckBox : public DataControls {
 protected:
  void SetUp() override {
    DataControls::SetUp();
    box_ = Place<TDBCheckBox>(14, 85, 121, 17);
    box_->SetCaption("Std Meal Deduction");
    box_->SetDataSource(DataSourceMain);
    box_->SetDataField("Meal");
  }
  // Reads the Qt widget's own state, so a test can compare it with what the control reports
  // through State(). The cast is unchecked and holds only while InputWidget is a QCheckBox.
  Qt::CheckState Look() const {
    return static_cast<QCheckBox*>(box_->InputWidget())->checkState();
  }
  void Click() { QTest::mouseClick(box_->InputWidget(), Qt::LeftButton, {}, QPoint(6, 8)); }
  TDBCheckBox* box_ = nullptr;
};

TEST_F(CheckBox, ShowsTickedClearAndGreyedForTheCurrentRecord) {
  OpenAll();
  Show();
  Main->First();  // Meal 0 on the first day of the sample
  EXPECT_EQ(box_->State(), TCheckBoxState::cbUnchecked);
  EXPECT_EQ(Look(), Qt::Unchecked);
  ASSERT_TRUE(Main->Locate("Meal", TVariant(true), 0));
  EXPECT_EQ(box_->State(), TCheckBoxState::cbChecked);
  EXPECT_EQ(Look(), Qt::Checked);
  Main->Append();  // a new day: empty flags
  EXPECT_EQ(box_->State(), TCheckBoxState::cbGrayed);
  EXPECT_EQ(Look(), Qt::PartiallyChecked);
  EXPECT_FALSE(box_->Checked());  // greyed is not ticked
  // Cancel drops the appended row and returns Main to the record that Locate found, which is why
  // the box is ticked again.
  Main->Cancel();
  EXPECT_EQ(Look(), Qt::Checked);
}

TEST_F(CheckBox, TheThreeLooksDifferOnTheScreen) {
  OpenAll();
  Show();
  // The box itself, left of the caption.
  const auto boxImage = [this] {
    // RGB32 carries no transparency, so comparing the images and counting white pixels depend on
    // colour alone.
    return box_->grab(QRect(0, 0, 15, 17)).toImage().convertToFormat(QImage::Format_RGB32);
  };
  Main->First();
  const QImage clear = boxImage();
  ASSERT_TRUE(Main->Locate("Meal", TVariant(true), 0));
  const QImage ticked = boxImage();
  Main->Append();
  const QImage greyed = boxImage();
  EXPECT_NE(clear, ticked);
  EXPECT_NE(ticked, greyed);
  EXPECT_NE(clear, greyed);
  // Clear and ticked are white inside; the greyed box is filled grey.
  const auto whiteInside = [](const QImage& image) {
    int white = 0;
    // Covers 9 by 9 pixels, 81 in all, keeping off the edges of the box; a white pixel adds 1. A
    // clear box must have more than 60, while a tick may cover many of them.
    for (int y = 4; y < 13; ++y)
      for (int x = 3; x < 12; ++x) white += image.pixel(x, y) == qRgb(255, 255, 255);
    return white;
  };
  EXPECT_GT(whiteInside(clear), 60);
  EXPECT_GT(whiteInside(ticked), 20);
  EXPECT_LT(whiteInside(greyed), whiteInside(ticked));
}

TEST_F(CheckBox, AClickGoesClearTickedClearAndGreyedToTicked) {
  OpenAll();
  Show();
  // The appended record has no Meal value, so the steps start from greyed. The state after one
  // step is the state the next one expects.
  Main->Append();
  struct Step {
    TCheckBoxState before, after;
  };
  for (const Step step : {Step{TCheckBoxState::cbGrayed, TCheckBoxState::cbChecked},
                          Step{TCheckBoxState::cbChecked, TCheckBoxState::cbUnchecked},
                          Step{TCheckBoxState::cbUnchecked, TCheckBoxState::cbChecked}}) {
    ASSERT_EQ(box_->State(), step.before);
    Click();
    EXPECT_EQ(box_->State(), step.after);
    EXPECT_EQ(Main->State(), TDataSetState::dsInsert);  // kept inserting
    EXPECT_TRUE(Main->Modified());
  }
  // The space bar clicks too.
  box_->InputWidget()->setFocus();
  // The loop left the box ticked, so the space bar must clear it.
  Key(Qt::Key_Space);
  EXPECT_EQ(box_->State(), TCheckBoxState::cbUnchecked);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CheckBox, AClickEditsTheRecordAndItsPostReachesTheFile) {
  OpenAll();
  Show();
  Main->First();
  // In these rows the first number after the day is Meal and the third is Location, so "0,1,3"
  // becomes "1,1,3" when only Meal is ticked.
  const std::string day = "\"09/26/26 00:00:00\",";
  ASSERT_TRUE(FileHasRow("Main", day + "0,1,3"));
  // Nothing calls Main->Edit() beforehand: the click itself has to put the record into edit.
  Click();
  EXPECT_EQ(Main->State(), TDataSetState::dsEdit);
  EXPECT_TRUE(Main->FieldByName("Meal")->AsBoolean());
  Main->CheckBrowseMode();  // what a change of day does
  EXPECT_TRUE(FileHasRow("Main", day + "1,1,3"));
}

TEST_F(CheckBox, WhileClosedItIsClearKeepsItsLookAndAClickChangesNothing) {
  Show();
  EXPECT_EQ(box_->State(), TCheckBoxState::cbUnchecked);
  EXPECT_TRUE(box_->InputWidget()->isEnabled());
  Click();
  EXPECT_EQ(Look(), Qt::Unchecked);
  // The same must hold once a record has been shown and the table closed again.
  OpenAll();
  Main->First();
  Main->Close();
  Click();
  EXPECT_EQ(Look(), Qt::Unchecked);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CheckBox, AFieldOfAnotherKindIsTickedByItsCheckedText) {
  OpenAll();
  Show();
  box_->SetDataSource(DataSourceExpenses);
  box_->SetDataField("payee");
  box_->SetValueChecked("PAYEE 5");  // letter case ignored
  box_->SetValueUnchecked("nobody");
  Expenses->First();  // payee 5
  EXPECT_EQ(box_->State(), TCheckBoxState::cbChecked);
  Expenses->Next();  // payee 6: neither text
  EXPECT_EQ(box_->State(), TCheckBoxState::cbGrayed);
  Click();
  // The text given to SetValueChecked is stored as written, in capitals, although comparing it
  // with the record ignores case.
  EXPECT_EQ(Expenses->FieldByName("payee")->AsString(), "PAYEE 5");
  Click();
  EXPECT_EQ(Expenses->FieldByName("payee")->AsString(), "nobody");
}

// The box edits Main's Location, which holds a key, and shows the Location_Name of the row in the
// Location table with that key: key 3 shows as Chicago.
class LookupBox : public DataControls {
 protected:
  void SetUp() override {
    DataControls::SetUp();
    box_ = Place<TDBLookupComboBox>(14, 57, 136, 21);
    box_->SetDataSource(DataSourceMain);
    box_->SetDataField("Location");
    box_->SetListSource(DataSourceLocation);
    box_->SetKeyField("Location");
    box_->SetListField("Location_Name");
  }
  QComboBox* Combo() const { return static_cast<QComboBox*>(box_->InputWidget()); }
  TDBLookupComboBox* box_ = nullptr;
};

TEST_F(LookupBox, ShowsTheNameOfTheRecordsKeyAndBlankWithoutOne) {
  OpenAll();
  Show();
  Main->First();  // Location 3
  EXPECT_EQ(box_->Text(), "Chicago");
  Main->Next();  // Location 1
  EXPECT_EQ(box_->Text(), "Home office");
  Main->Edit();
  // The text follows the unposted value: 99 blanks it at once, without a Post.
  Main->FieldByName("Location")->SetAsInteger(99);  // no such row
  EXPECT_EQ(box_->Text(), "");
  Main->Cancel();
  Main->Append();
  EXPECT_EQ(box_->Text(), "");
}

TEST_F(LookupBox, ListsEveryNameAndAPickStoresItsKeyWithoutMovingTheList) {
  OpenAll();
  Show();
  Main->First();
  // Parks the list table away from Chicago, so a lookup or pick that moved its cursor would show
  // up in RecNo below.
  Location->Last();
  const int listRecord = Location->RecNo();
  EXPECT_EQ(box_->Items(), QStringList({"Home office", "Boston", "Chicago", "Zürich",
                                        "São Paulo", "Denver"}));
  box_->InputWidget()->setFocus();
  Key(Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(box_->DroppedDown());
  EXPECT_EQ(Combo()->count(), 6);
  EXPECT_EQ(Combo()->currentText(), "Chicago");
  // The open list is on Chicago, third of six, so one Down reaches Zürich, whose key is 4. Keys go
  // straight to the list's view, since Key sends them to the focus widget.
  QTest::keyClick(Combo()->view(), Qt::Key_Down);
  QTest::keyClick(Combo()->view(), Qt::Key_Return);
  EXPECT_FALSE(box_->DroppedDown());
  EXPECT_EQ(box_->Text(), "Zürich");
  EXPECT_EQ(Main->State(), TDataSetState::dsEdit);
  EXPECT_EQ(Main->FieldByName("Location")->AsInteger(), 4);
  EXPECT_EQ(Location->RecNo(), listRecord);
  Main->Post();
  EXPECT_TRUE(FileHasRow("Main", "\"09/26/26 00:00:00\",0,1,4"));
}

TEST_F(LookupBox, KeysMoveThroughTheListAndALetterJumpsToItsFirstName) {
  OpenAll();
  Show();
  Main->First();  // Chicago
  box_->InputWidget()->setFocus();
  // The list stays shut here; the arrow alone picks the name above and stores its key.
  Key(Qt::Key_Up);
  EXPECT_EQ(box_->Text(), "Boston");
  EXPECT_EQ(Main->FieldByName("Location")->AsInteger(), 2);
  Type("z");
  EXPECT_EQ(box_->Text(), "Zürich");
  EXPECT_EQ(Main->FieldByName("Location")->AsInteger(), 4);
  // Esc closes an open list and keeps the name.
  Key(Qt::Key_F4);
  ASSERT_TRUE(box_->DroppedDown());
  QTest::keyClick(Combo()->view(), Qt::Key_Escape);
  EXPECT_FALSE(box_->DroppedDown());
  EXPECT_EQ(box_->Text(), "Zürich");
}

TEST_F(LookupBox, ListsARowAddedAfterTheBoxWasMade) {
  OpenAll();
  Show();
  Main->First();
  ASSERT_EQ(box_->Items().size(), 6);
  Location->Append();
  Location->FieldByName("location_name")->SetAsString("Paris");
  EXPECT_EQ(box_->Items().size(), 6);  // not offered while being entered
  Location->Post();
  // The test never sets a key for Paris, so it reads back the one the row has after the Post.
  const int key = Location->FieldByName("Location")->AsInteger();
  ASSERT_EQ(box_->Items().size(), 7);
  EXPECT_EQ(box_->Items().back(), "Paris");
  box_->InputWidget()->setFocus();
  Type("p");
  EXPECT_EQ(box_->Text(), "Paris");
  EXPECT_EQ(Main->FieldByName("Location")->AsInteger(), key);
}

TEST_F(LookupBox, WhileClosedItIsEmptyAndKeysChangeNothing) {
  Show();
  box_->InputWidget()->setFocus();
  Key(Qt::Key_Down);
  Type("c");
  EXPECT_EQ(box_->Text(), "");
  EXPECT_TRUE(box_->Items().isEmpty());
  OpenAll();
  Main->First();
  // The box fills as soon as the tables open, with no new binding, and empties again when the
  // database closes.
  EXPECT_EQ(box_->Text(), "Chicago");
  database_->Close();
  EXPECT_EQ(box_->Text(), "");
  EXPECT_TRUE(errors_.empty());
}

}  // namespace
