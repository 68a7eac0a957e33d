// The entry groups that add locations, payment methods and vehicles: their
// states, what "save" writes, and what a failed save leaves.
#include <gtest/gtest.h>

#include <QTest>

#include "tests/app/day_book_window.h"

namespace {

using daybooktest::ReadRows;

constexpr const char* kSample = "dovek-sample2000.mdb";

// One group's controls, its table and the columns of its file table.
struct Group {
  const char* name;
  // Members are named here, not controls, because this table is built before any window exists;
  // the EntryGroup accessors bind each pointer to the window of the running test.
  TButton* TForm1::*newButton;
  TEdit* TForm1::*edit;
  TButton* TForm1::*save;
  TButton* TForm1::*cancel;
  // The program's own dataset. The three names after it say where the same rows lie in the file,
  // so a test can compare what the program holds with what was written.
  TTable* TDayBook::*table;
  const char* fileTable;
  const char* keyColumn;
  const char* nameColumn;
};

// googletest finds this overload through the argument's namespace and prints the group's name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const Group& group, std::ostream* out) { *out << group.name; }

const Group kGroups[] = {
    {"locations", &TForm1::new_loc, &TForm1::new_locEdit, &TForm1::save_loc, &TForm1::cancel_loc,
     &TDayBook::Location, "Location", "Location", "Location_Name"},
    {"payment methods", &TForm1::new_pay, &TForm1::new_payEdit, &TForm1::save_pay,
     &TForm1::cancel_pay, &TDayBook::Payment, "Payment", "pmt_method", "pmt_method_name"},
    {"vehicles", &TForm1::new_veh, &TForm1::new_vehEdit, &TForm1::save_veh, &TForm1::cancel_veh,
     &TDayBook::Vehicle, "Vehicle", "vehicle", "vehicle_name"},
};

class EntryGroup : public DayBookWindow, public ::testing::WithParamInterface<Group> {
 protected:
  // A failed ASSERT returns from this helper only: the test is marked as failed, but its body
  // still runs on.
  void OpenSample() {
    Start(2026, 10, 9);
    path_ = files_.CopyOf(kSample);
    OpenBase(path_);
    ASSERT_TRUE(boxes_.empty()) << Error();
  }

  // The ->* operator needs a plain pointer, hence form_.get(); call these accessors only while
  // form_ holds a window.
  TButton* New() const { return form_.get()->*GetParam().newButton; }
  TEdit* Edit() const { return form_.get()->*GetParam().edit; }
  TButton* Save() const { return form_.get()->*GetParam().save; }
  TButton* Cancel() const { return form_.get()->*GetParam().cancel; }
  TTable* Table() const { return Book().*GetParam().table; }

  // Checks all four controls, so a group that switched only in part satisfies neither this nor
  // Idle().
  bool Entering() const {
    return !New()->isVisible() && Edit()->isVisible() && Save()->isVisible() && Cancel()->isVisible();
  }
  bool Idle() const {
    return New()->isVisible() && !Edit()->isVisible() && !Save()->isVisible() && !Cancel()->isVisible();
  }
  // Reads the file anew on each call, so it shows what was really written and not what the dataset
  // holds in memory. The tests count on added rows coming last.
  std::vector<QString> Names() const {
    std::vector<QString> names;
    for (const QJsonObject& row : ReadRows(path_, GetParam().fileTable))
      names.push_back(row[GetParam().nameColumn].toString());
    return names;
  }

  std::string path_;
};

// Idle() would not hold here: before a base is open even the "new" button is hidden.
TEST_P(EntryGroup, IsHiddenUntilABaseIsOpen) {
  Start(2026, 10, 9);
  EXPECT_FALSE(New()->isVisible());
  EXPECT_FALSE(Edit()->isVisible());
  EXPECT_FALSE(Save()->isVisible());
  EXPECT_FALSE(Cancel()->isVisible());
}

TEST_P(EntryGroup, SavesTheTextAsTypedAndGoesBackToNew) {
  OpenSample();
  const std::size_t before = Names().size();
  Click(New());
  EXPECT_TRUE(Entering());
  EXPECT_TRUE(Edit()->Text().isEmpty());
  // Sends key events to the inner input widget as a user would. The outer blanks and the slash
  // show that nothing is trimmed or replaced.
  QTest::keyClicks(Edit()->InputWidget(), QStringLiteral(" Zug 7 / B "));
  Click(Save());
  ASSERT_TRUE(boxes_.empty()) << Error();
  EXPECT_TRUE(Idle());
  EXPECT_EQ(Edit()->Text(), QStringLiteral(" Zug 7 / B "));
  std::vector<QString> names = Names();
  ASSERT_EQ(names.size(), before + 1);
  EXPECT_EQ(names.back(), QStringLiteral(" Zug 7 / B "));
  // The new row is current and got its key from the file.
  EXPECT_EQ(Table()->FieldByName(GetParam().nameColumn)->AsString(), " Zug 7 / B ");
  // The test never sets a key, so the current record must show the one the file's last row
  // carries.
  EXPECT_EQ(Table()->FieldByName(GetParam().keyColumn)->AsInteger(),
            ReadRows(path_, GetParam().fileTable).back()[GetParam().keyColumn].toInt());
  // "new" shows the text again, and "save" adds the same name once more.
  Click(New());
  EXPECT_EQ(Edit()->Text(), QStringLiteral(" Zug 7 / B "));
  Click(Save());
  names = Names();
  ASSERT_EQ(names.size(), before + 2);
  // Rows count from zero, so with 5 rows before the test the two added ones are 5 and 6. Equal
  // names are accepted, each as a row of its own.
  EXPECT_EQ(names[before], names[before + 1]);
}

TEST_P(EntryGroup, SavesAnEmptyNameAndCutsALongOne) {
  OpenSample();
  const std::size_t before = Names().size();
  Click(New());
  // Nothing was typed, so the empty text is saved as it is and brings no error box.
  Click(Save());
  Click(New());
  // One ü is one character but two bytes in UTF-8. Keeping 50 of the 60 shows that the limit
  // counts characters; a limit of 50 bytes would leave 25.
  Edit()->SetText(QString(60, QChar(0x00FC)));  // ü
  Click(Save());
  ASSERT_TRUE(boxes_.empty()) << Error();
  const std::vector<QString> names = Names();
  ASSERT_EQ(names.size(), before + 2);
  EXPECT_EQ(names[before], "");
  EXPECT_EQ(names[before + 1], QString(50, QChar(0x00FC)));
}

TEST_P(EntryGroup, CancelTouchesNoTable) {
  OpenSample();
  // Comparing the whole file also catches a write that would leave every row looking the same.
  const QByteArray file = daybooktest::FileBytes(path_);
  Click(New());
  Edit()->SetText("Nowhere");
  Click(Cancel());
  EXPECT_TRUE(Idle());
  EXPECT_EQ(Edit()->Text(), "Nowhere");
  EXPECT_EQ(Table()->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(daybooktest::FileBytes(path_), file);
}

TEST_P(EntryGroup, AFailedSaveStaysEnteringAndLeavesNoRowPending) {
  Start(2026, 10, 9);
  path_ = files_.CopyOf(kSample);
  OpenBase(path_);
  ASSERT_TRUE(boxes_.empty()) << Error();
  const QByteArray file = daybooktest::FileBytes(path_);
  // Stays in force to the end of the test, so both saves fail; it is declared after the copy and
  // the open, which have to succeed.
  daybooktest::RefusedWrites refused;
  Click(New());
  Edit()->SetText("Lyon");
  Click(Save());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(Error().find(Table()->TableName()), std::string::npos) << Error();
  EXPECT_TRUE(Entering());
  EXPECT_EQ(Edit()->Text(), "Lyon");
  // The row begun by the failed save has been given up. Left in dsInsert, it could still be posted
  // later, or get in the way of the second save.
  EXPECT_EQ(Table()->State(), TDataSetState::dsBrowse);
  // The next save fails the same way, with nothing doubled.
  Click(Save());
  EXPECT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(Table()->State(), TDataSetState::dsBrowse);
  Click(Cancel());
  EXPECT_TRUE(Idle());
  EXPECT_EQ(daybooktest::FileBytes(path_), file);
}

TEST_P(EntryGroup, ASaveAfterAFailedSecondOpenReportsTheClosedTable) {
  OpenSample();
  // The group is put into entering first, so that it is already waiting for a save when the failed
  // open closes its table.
  Click(New());
  OpenBase(files_.NewBase("broken.mdb", [](auto& tables) {
    // None of the three groups uses "Milage", yet their tables end up closed too: one missing
    // table refuses the whole base.
    std::erase_if(tables, [](const auto& t) { return t.name == "Milage"; });
  }));
  ASSERT_EQ(boxes_.size(), 1u);
  Edit()->SetText("Oslo");
  Click(Save());
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_TRUE(Entering());
  EXPECT_FALSE(Table()->Active());
}

INSTANTIATE_TEST_SUITE_P(Table, EntryGroup, ::testing::ValuesIn(kGroups),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           // googletest allows no blanks in test names, so "payment methods"
                           // becomes "payment_methods".
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// Locations and vehicles are entering at the same time while payment methods stay idle; cancelling
// the first must leave the vehicle entry as it was.
TEST_F(DayBookWindow, TheThreeGroupsEnterIndependently) {
  Start(2026, 10, 9);
  OpenBase(files_.CopyOf(kSample));
  Click(form_->new_loc);
  Click(form_->new_veh);
  EXPECT_TRUE(form_->new_locEdit->isVisible());
  EXPECT_TRUE(form_->new_pay->isVisible());
  EXPECT_FALSE(form_->new_payEdit->isVisible());
  EXPECT_TRUE(form_->save_veh->isVisible());
  Click(form_->cancel_loc);
  EXPECT_TRUE(form_->new_loc->isVisible());
  EXPECT_TRUE(form_->new_vehEdit->isVisible());
}

TEST_F(DayBookWindow, ANewPaymentMethodIsLookedUpAtOnce) {
  Start(2026, 10, 9);
  const std::string path = files_.CopyOf(kSample);
  OpenBase(path);
  Click(form_->new_pay);
  form_->new_payEdit->SetText("Voucher");
  Click(form_->save_pay);
  ASSERT_TRUE(boxes_.empty()) << Error();
  // Works because the save leaves the new row current; the key is the one that row was given.
  const int key = Book().Payment->FieldByName("pmt_method")->AsInteger();
  Book().Expenses->Append();
  // This row is never posted. It only drives the lookup of the name, which must find "Voucher"
  // without the base being reopened, and so the file check below finds no expense with the key.
  Book().Expensespmt_method->SetAsInteger(key);
  EXPECT_EQ(Book().Expensesmypayment->AsString(), "Voucher");
  // Adding it changed no expense row.
  EXPECT_EQ(daybooktest::RowsWhere(path, "Expenses", "pmt_method", QString::number(key)).size(), 0u);
}

}  // namespace
