// The day-book sample, copied to a temporary folder and opened through the
// data layer, for tests that drive the data-aware controls as a user does:
// a window with the tables of the day book declared as the main window
// declares them (lookup and calculated fields included), the errors that
// reach the application collected instead of shown, and the "Delete
// record?" question answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/mdbtools.h"
#include "platform/data/DBTables.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/Forms.h"

class DataControls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallClassicLook(); }

  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    path_ = folder_.filePath("dovek.mdb");
    ASSERT_TRUE(QFile::copy(QString(DOVEK_SAMPLES) + "/dovek-sample2000.mdb", path_));
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    SetApplicationExceptionHandler([this](TObject*, std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        errors_.push_back(e.what());
      }
    });
    SetQuestionBoxPresenter([this](QMessageBox& box) {
      questions_.push_back(box.text());
      return static_cast<int>(answer_);
    });

    form_ = std::make_unique<TForm>(nullptr);
    form_->SetClientSize(579, 432);
    database_ = new TDatabase(form_.get());
    database_->SetDatabaseName("dovekbase");
    database_->SetLoginPrompt(false);
    database_->Params().push_back("DATABASE NAME=" + path_.toStdString());
    Location = MakeTable("Location", &DataSourceLocation);
    Payment = MakeTable("Payment", &DataSourcePayment);
    Vehicle = MakeTable("Vehicle", &DataSourceVehicle);
    Main = MakeTable("Main", &DataSourceMain);
    Expenses = MakeTable("Expenses", &DataSourceExpenses);
    Milage = MakeTable("Milage", &DataSourceMilage);
    DeclareExpenses();
    DeclareMilage();
  }

  void TearDown() override {
    form_.reset();
    SetApplicationExceptionHandler(nullptr);
    SetQuestionBoxPresenter(nullptr);
  }

  // Makes the expense and mileage tables details of the day table, as the
  // main window does.
  void LinkDetails() {
    for (TTable* detail : {Expenses, Milage}) {
      detail->SetMasterSource(DataSourceMain);
      detail->SetMasterFields("Date");
      detail->SetIndexFieldNames("date");
    }
  }

  // Connects and opens every table, in the main window's order.
  void OpenAll() {
    database_->Open();
    for (TTable* table : {Main, Location, Payment, Vehicle, Expenses, Milage}) table->Open();
  }

  void Show() {
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }

  // The rows of a table as mdbtools reads them from the file: one line of
  // comma-separated values per row, texts in double quotes.
  std::vector<std::string> FileRows(const char* table) const {
    const dovek::testing::MdbtoolRun run =
        dovek::testing::RunMdbtool("mdb-export", {"-H", dovek::testing::MdbtoolsPath(path_), table});
    std::vector<std::string> rows;
    for (const QByteArray& line : run.out.split('\n'))
      if (!line.isEmpty()) rows.push_back(line.toStdString());
    return rows;
  }
  // Whether a row of the file contains `part` ("\"Lunch\",\"payee 5\",3,25").
  bool FileHasRow(const char* table, const std::string& part) const {
    for (const std::string& line : FileRows(table))
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  // Keys typed at whichever widget has the focus, as the user's keyboard does.
  static QWidget* Focused() { return QApplication::focusWidget(); }
  static void Type(const QString& text) {
    for (const QChar c : text) QTest::keyClick(Focused(), c.toLatin1());
  }
  static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Focused(), key, modifiers);
  }

  QTemporaryDir folder_;
  QString path_;
  std::unique_ptr<TForm> form_;
  TDatabase* database_ = nullptr;
  TTable *Main = nullptr, *Expenses = nullptr, *Milage = nullptr, *Location = nullptr,
         *Payment = nullptr, *Vehicle = nullptr;
  TDataSource *DataSourceMain = nullptr, *DataSourceExpenses = nullptr,
              *DataSourceMilage = nullptr, *DataSourceLocation = nullptr,
              *DataSourcePayment = nullptr, *DataSourceVehicle = nullptr;
  std::vector<std::string> errors_;
  std::vector<QString> questions_;
  QMessageBox::StandardButton answer_ = QMessageBox::Ok;

  // A control of the form, in its place.
  template <class Control>
  Control* Place(int left, int top, int width, int height) {
    auto* control = new Control(form_.get());
    control->SetParent(form_.get());
    control->SetBounds(left, top, width, height);
    return control;
  }

 private:
  TTable* MakeTable(const char* name, TDataSource** source) {
    auto* table = new TTable(form_.get());
    table->SetName(name);
    table->SetDatabaseName("dovekbase");
    table->SetTableName(name);
    *source = new TDataSource(form_.get());
    (*source)->SetDataSet(table);
    return table;
  }

  template <class Field>
  Field* Declare(TTable* table, const char* name, int size = 0) {
    auto* field = new Field(form_.get());
    field->SetFieldName(name);
    if (size) field->SetSize(size);
    field->SetDataSet(table);
    return field;
  }

  TField* DeclareLookup(TTable* table, const char* name, const char* key, TTable* list,
                        const char* shown) {
    auto* field = Declare<TStringField>(table, name, 20);
    field->SetFieldKind(TFieldKind::fkLookup);
    field->SetKeyFields(key);
    field->SetLookupDataSet(list);
    field->SetLookupKeyFields(key);
    field->SetLookupResultField(shown);
    return field;
  }

  void DeclareExpenses() {
    Declare<TStringField>(Expenses, "description", 50);
    Declare<TStringField>(Expenses, "payee", 50);
    Declare<TIntegerField>(Expenses, "amount");
    Declare<TDateTimeField>(Expenses, "date");
    Declare<TIntegerField>(Expenses, "pmt_method");
    DeclareLookup(Expenses, "mypayment", "pmt_method", Payment, "pmt_method_name");
  }

  void DeclareMilage() {
    auto* start = Declare<TIntegerField>(Milage, "start_milage");
    auto* end = Declare<TIntegerField>(Milage, "end_milage");
    auto* total = Declare<TIntegerField>(Milage, "total_milage");
    total->SetFieldKind(TFieldKind::fkCalculated);
    Declare<TStringField>(Milage, "reason", 50);
    Declare<TIntegerField>(Milage, "vehicle");
    Declare<TDateTimeField>(Milage, "date");
    DeclareLookup(Milage, "myvehicle", "vehicle", Vehicle, "vehicle_name");
    Milage->SetOnCalcFields([start, end, total](TDataSet*) {
      total->SetAsInteger(end->AsInteger() - start->AsInteger());
    });
  }
};
