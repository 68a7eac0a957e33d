// The day book's tables and the rules of its days: which record is current,
// how new records get their date, and what is written when.
#include "daybook/DayBook.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <system_error>

#include "daybook/schema.h"
#include "jet/pager/os_file.h"

namespace {

constexpr const char* kDatabaseName = "dovekbase";
// Looked-up names are cut to what a cell shows.
constexpr int kLookupSize = 20;

template <class Component>
Component* Make(TComponent* owner, const char* name) {
  auto* component = new Component(owner);
  component->SetName(name);
  return component;
}

// The field a column of the schema is declared as, named as the window
// names it (the table and the column): the field class of the column's
// type, and for text its size.
TField* DeclareColumn(TComponent* owner, TTable* table, const jet::NewColumn& column) {
  const std::string name = table->TableName() + column.name;
  TField* field = nullptr;
  switch (column.type) {
    case jet::ColumnType::DateTime: field = new TDateTimeField(owner); break;
    case jet::ColumnType::Boolean: field = new TBooleanField(owner); break;
    case jet::ColumnType::Long: field = new TIntegerField(owner); break;
    case jet::ColumnType::Text: {
      auto* text = new TStringField(owner);
      text->SetSize(column.size);
      field = text;
      break;
    }
    default: throw std::logic_error("the day book has no field for column " + name);
  }
  field->SetName(name);
  field->SetFieldName(column.name);
  field->SetDataSet(table);
  return field;
}

// The field declared for `column` of `table`, of the class the day book
// works with.
template <class Field>
Field* Declared(TTable* table, const char* column) {
  auto* field = dynamic_cast<Field*>(table->FindField(column));
  if (!field)
    throw std::logic_error(std::string("the day book's schema gives ") + table->TableName() +
                           " no column " + column + " of the field's type");
  return field;
}

TStringField* DeclareLookup(TComponent* owner, TTable* table, const char* name,
                            const char* fieldName, const char* key, TTable* list,
                            const char* result) {
  auto* field = Make<TStringField>(owner, name);
  field->SetFieldName(fieldName);
  field->SetFieldKind(TFieldKind::fkLookup);
  field->SetSize(kLookupSize);
  field->SetKeyFields(key);
  field->SetLookupDataSet(list);
  field->SetLookupKeyFields(key);
  field->SetLookupResultField(result);
  field->SetDataSet(table);
  return field;
}

}  // namespace

TDayBook::TDayBook(TComponent* owner, TDBACalendar* calendar, TSession* session)
    : TComponent(owner), FCalendar(calendar), FSession(session), FCurrentDay(calendar->Today()) {
  SetName("DayBook");
  CreateTables();
  DeclareFields();
  WireEvents();
  FCalendar->SetDataSource(DataSourceMain);
}

void TDayBook::CreateTables() {
  // Owned by the window, as every component on it.
  TComponent* owner = Owner();
  Database1 = Make<TDatabase>(owner, "Database1");
  Database1->SetSession(FSession);
  Database1->SetDatabaseName(kDatabaseName);
  Database1->SetDriverName(kAccessDriverName);
  Database1->SetLoginPrompt(false);

  const auto table = [this, owner](const char* name, TDataSource*& source, const char* sourceName) {
    auto* t = Make<TTable>(owner, name);
    t->SetSession(FSession);
    t->SetDatabaseName(kDatabaseName);
    t->SetTableName(name);
    source = Make<TDataSource>(owner, sourceName);
    source->SetDataSet(t);
    return t;
  };
  Main = table("Main", DataSourceMain, "DataSourceMain");
  Expenses = table("Expenses", DataSourceExpenses, "DataSourceExpenses");
  Location = table("Location", DataSourceLocation, "DataSourceLocation");
  Payment = table("Payment", DataSourcePayment, "DataSourcePayment");
  Milage = table("Milage", DataSourceMilage, "DataSourceMilage");
  Vehicle = table("Vehicle", DataSourceVehicle, "DataSourceVehicle");

  for (TTable* detail : {Expenses, Milage}) {
    detail->SetMasterSource(DataSourceMain);
    detail->SetMasterFields("Date");
    detail->SetIndexFieldNames("date");
    detail->SetOnMasterValueEmpty([this](TTable*) { return DayOfEmptyMaster(); });
  }
}

void TDayBook::DeclareFields() {
  TComponent* owner = Owner();
  // The tables with a day declare a field for each column the schema gives
  // them, but an auto-numbered key; the members are those fields.
  const std::vector<jet::NewTable> schema = daybook::dayBookTables();
  for (TTable* table : {Main, Expenses, Milage}) {
    const auto described = std::find_if(schema.begin(), schema.end(), [&](const jet::NewTable& t) {
      return t.name == table->TableName();
    });
    for (const jet::NewColumn& column : described->columns)
      if (!column.autoNumber) DeclareColumn(owner, table, column);
  }
  MainDate = Declared<TDateTimeField>(Main, "Date");
  MainMeal = Declared<TBooleanField>(Main, "Meal");
  MainLodging = Declared<TBooleanField>(Main, "Lodging");
  MainLocation = Declared<TIntegerField>(Main, "Location");

  Expensesdescription = Declared<TStringField>(Expenses, "description");
  Expensespayee = Declared<TStringField>(Expenses, "payee");
  Expensesamount = Declared<TIntegerField>(Expenses, "amount");
  Expensesdate = Declared<TDateTimeField>(Expenses, "date");
  Expensespmt_method = Declared<TIntegerField>(Expenses, "pmt_method");
  Expensesmypayment = DeclareLookup(owner, Expenses, "Expensesmypayment", "mypayment",
                                    "pmt_method", Payment, "pmt_method_name");

  Milagestart_milage = Declared<TIntegerField>(Milage, "start_milage");
  Milageend_milage = Declared<TIntegerField>(Milage, "end_milage");
  Milagetotal_milage = Make<TIntegerField>(owner, "Milagetotal_milage");
  Milagetotal_milage->SetFieldName("total_milage");
  Milagetotal_milage->SetFieldKind(TFieldKind::fkCalculated);
  Milagetotal_milage->SetDataSet(Milage);
  Milagereason = Declared<TStringField>(Milage, "reason");
  Milagevehicle = Declared<TIntegerField>(Milage, "vehicle");
  Milagedate = Declared<TDateTimeField>(Milage, "date");
  Milagemyvehicle = DeclareLookup(owner, Milage, "Milagemyvehicle", "myvehicle", "vehicle",
                                  Vehicle, "vehicle_name");
}

void TDayBook::WireEvents() {
  Main->SetBeforePost([this](TDataSet* d) { MainBeforePost(d); });
  Main->SetAfterPost([this](TDataSet* d) { MainAfterPost(d); });
  Main->SetAfterInsert([this](TDataSet*) { ++FMainInserts; });
  Expenses->SetBeforePost([this](TDataSet* d) { ExpensesBeforePost(d); });
  Milage->SetBeforePost([this](TDataSet* d) { MilageBeforePost(d); });
  Milage->SetOnCalcFields([this](TDataSet* d) { MilageCalcFields(d); });
}

// ---- opening a base --------------------------------------------------------------------

namespace {

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return a == b || std::filesystem::equivalent(jet::os::fileSystemPath(a), jet::os::fileSystemPath(b), error);
}

std::vector<std::string> ConnectionParams(const std::string& path, TDayBook::TAccess access) {
  std::vector<std::string> params{"DATABASE NAME=" + path};
  if (access == TDayBook::TAccess::ReadOnly) params.push_back("READ ONLY=TRUE");
  return params;
}

}  // namespace

void TDayBook::Open(const std::string& path, TAccess access) {
  if (Database1->Connected() && !SameFile(path, Database1->ParamValue("DATABASE NAME"))) {
    // Refused files (in use, missing, foreign) are refused here, while the
    // open base is still there to go on with.
    TDatabase trial(nullptr);
    trial.Params() = ConnectionParams(path, access);
    trial.Open();
  }
  Database1->Close();
  Database1->Params() = ConnectionParams(path, access);
  Database1->Open();
  try {
    // Payment and Vehicle open before the details, so that the details'
    // looked-up names show from their first row on.
    for (TTable* table : {Main, Location, Payment, Vehicle, Expenses, Milage}) table->Open();
    FCalendar->LoadDataDays();
    FCalendar->Repaint();
  } catch (...) {
    // Main might otherwise stay open on the new file while the members still
    // describe the previous day, and a later stamp would write that day.
    Database1->Close();
    FNewDayPending = false;
    throw;
  }
  FNewDayPending = false;
  FBaseOpen = true;
  // Every part set notifies, and the last notification leaves Main on
  // today's record with the members describing it; a day search that fails
  // on the way (a damaged page) leaves them describing the record Main is
  // on, and the base open for the days that can be read.
  MoveCalendarTo(*FCalendar, FCalendar->Today());
  CalendarChanged();
}

bool TDayBook::ReadOnly() const { return Database1->Connected() && Database1->ReadOnly(); }

// ---- the current day -------------------------------------------------------------------

namespace {

// Whether `value` is a day the calendar can show: whole, of years 1 to 9999.
bool IsCalendarDay(TDateTime value) {
  return IsDateInRange(value) && value == std::floor(value);
}

std::string DayText(TDateTime day) { return IsCalendarDay(day) ? DateToStr(day) : "no day"; }

}  // namespace

TDateTime TDayBook::ShownDay() const {
  return EncodeDate(FCalendar->GetDatePart(dpYear), FCalendar->GetDatePart(dpMonth),
                    FCalendar->GetDatePart(dpDay));
}

void TDayBook::CalendarChanged() {
  if (!FBaseOpen || FReturning) return;
  try {
    EndShownDayEdits();
  } catch (const std::exception& e) {
    // The edits stay with their day, and so does the screen: an edit made
    // next belongs to the day it shows.
    if (!Main->Active()) throw;
    ReturnCalendarToCurrentDay();
    if (!EditsPending()) throw;
    throw EDatabaseError(std::string(e.what()) + "\n\nThe changes of " + DayText(FCurrentDay) +
                         " are kept, and the calendar is back on that day; pick a day again to "
                         "save them.");
  }
  ShowDay(ShownDay());
}

void TDayBook::ShowDay(TDateTime day) {
  try {
    // Read-only, the file may have had another program's saves since: the
    // day is shown as the file holds it now, and so are the days with data.
    if (Database1->CatchUp()) {
      FCalendar->LoadDataDays();
      FCalendar->Repaint();
    }
    if (Main->Locate("date", TVariant::FromDateTime(day), loCaseInsensitive)) {
      FCurrentDay = day;
      return;
    }
    // The details read both while the new record starts: they show the rows
    // of the day it is for.
    FCurrentDay = day;
    FNewDayPending = true;
    Main->Append();
    FAppendedInsert = FMainInserts;
  } catch (...) {
    KeepStampOnCurrentRecord();
    ReturnCalendarToCurrentDay();
    throw;
  }
}

void TDayBook::KeepStampOnCurrentRecord() {
  FNewDayPending = false;
  try {
    // A new record the append left behind belongs to no day that is shown.
    if (Main->State() == TDataSetState::dsInsert) Main->Cancel();
  } catch (...) {
    // Still inserting: nothing may stay current to be written as a day.
    Database1->Close();
    return;
  }
  if (!Main->Active()) return;
  if (MainDate->IsNull() || !IsCalendarDay(MainDate->AsDateTime())) {
    // A record of no day the calendar can show cannot be the shown day's.
    Database1->Close();
    return;
  }
  FCurrentDay = MainDate->AsDateTime();
}

void TDayBook::ReturnCalendarToCurrentDay() {
  if (!IsCalendarDay(FCurrentDay) || ShownDay() == FCurrentDay) return;
  FReturning = true;
  try {
    MoveCalendarTo(*FCalendar, FCurrentDay);
  } catch (...) {
    // Every part set is a date of years 1 to 9999: nothing to fail on.
  }
  FReturning = false;
}

void TDayBook::EndShownDayEdits() {
  if (ReadOnly())
    DropShownDay();
  else
    Main->CheckBrowseMode();
}

void TDayBook::DropShownDay() {
  for (TTable* table : {Expenses, Milage, Main})
    if (table->Active()) table->Cancel();
}

void TDayBook::WriteShownDay() {
  if (!Main->Active()) return;
  EndShownDayEdits();
  if (FPlanted & kKeepDroppedDay) return;
  // An untouched new record vanished with its edit, and Main fell back on
  // another day's record: the shown day gets its new record again.
  if (Main->Active() && !InvariantBroken().empty()) ShowDay(FCurrentDay);
}

bool TDayBook::EditsPending() const {
  for (const TTable* table : {Main, Expenses, Milage})
    if ((table->State() == TDataSetState::dsEdit || table->State() == TDataSetState::dsInsert) &&
        table->Modified())
      return true;
  return false;
}

std::string TDayBook::InvariantBroken() const {
  if (!FBaseOpen || !Main->Active()) return {};
  const TDateTime shown = ShownDay();
  if (shown != FCurrentDay)
    return "the calendar shows " + DayText(shown) + " but the current day is " + DayText(FCurrentDay);
  if (Main->State() == TDataSetState::dsInsert) {
    if (!AppendedRecordCurrent()) return "Main inserts a record the day book did not append";
    if (!FNewDayPending) return "Main inserts the new day record while no new day is pending";
    return {};
  }
  if (MainDate->IsNull()) return "Main's current record has no date";
  if (MainDate->AsDateTime() != FCurrentDay)
    return "Main's current record is of " + DayText(MainDate->AsDateTime()) + ", not of " +
           DayText(FCurrentDay);
  return {};
}

bool TDayBook::AppendedRecordCurrent() const {
  return Main->State() == TDataSetState::dsInsert && FAppendedInsert != 0 &&
         FAppendedInsert == FMainInserts;
}

TVariant TDayBook::DayOfEmptyMaster() const {
  return FNewDayPending ? TVariant::FromDateTime(FCurrentDay) : TVariant();
}

void TDayBook::AddListEntry(TTable* list, const std::string& nameColumn, const std::string& text) {
  list->Append();
  try {
    list->FieldByName(nameColumn)->SetAsString(text);
    list->Post();
  } catch (...) {
    // A row left pending would be written again by the next save, beside
    // the new one, or block every later save while the cause lasts.
    if (list->Active()) list->Cancel();
    throw;
  }
}

// ---- the tables' events ----------------------------------------------------------------

void TDayBook::StampDate(TTable* table) {
  TField* date = table->FieldByName("date");
  if (FPlanted & kStampByFlags) {
    if (FNewDayPending) date->SetAsDateTime(FCurrentDay);
    return;
  }
  const bool appendedForTheDay =
      FNewDayPending && AppendedRecordCurrent() && table->State() == TDataSetState::dsInsert;
  if (appendedForTheDay) {
    date->SetAsDateTime(FCurrentDay);
    return;
  }
  // Nothing else is stamped, so without a new day pending nothing can move;
  // with one, a record of another day here means the program lost its day.
  if (FNewDayPending && (date->IsNull() || date->AsDateTime() != FCurrentDay))
    throw EDatabaseError("Dovek did not save the record of table " + table->TableName() + ": it is of " +
                         (date->IsNull() ? std::string("no day") : DayText(date->AsDateTime())) +
                         ", not of the day shown (" + DayText(FCurrentDay) + "); nothing was changed");
}

void TDayBook::MainBeforePost(TDataSet*) { StampDate(Main); }
void TDayBook::ExpensesBeforePost(TDataSet*) { StampDate(Expenses); }
void TDayBook::MilageBeforePost(TDataSet*) { StampDate(Milage); }

void TDayBook::MainAfterPost(TDataSet*) {
  if (!FNewDayPending) return;
  FNewDayPending = false;
  try {
    FCalendar->LoadDataDays();
  } catch (...) {
    ReturnToWrittenDay();
    throw;
  }
}

void TDayBook::ReturnToWrittenDay() {
  // The scan stopped on some record of another day; the written record
  // carries CurrentDay, stamped a moment ago.
  try {
    if (Main->Active() && Main->State() == TDataSetState::dsInsert) Main->Cancel();
    if (Main->Active() && Main->Locate("date", TVariant::FromDateTime(FCurrentDay), loCaseInsensitive))
      return;
  } catch (...) {
    // Read or search failed again: closed below like a failed open.
  }
  // Not found again: nothing may stay current to be edited as that day.
  Database1->Close();
}

void TDayBook::MilageCalcFields(TDataSet*) {
  const int end = Milageend_milage->IsNull() ? 0 : Milageend_milage->AsInteger();
  const int start = Milagestart_milage->IsNull() ? 0 : Milagestart_milage->AsInteger();
  Milagetotal_milage->SetAsInteger(MilesBetween(start, end));
}

int MilesBetween(int start, int end) {
  // Unsigned arithmetic wraps by definition; the result converts back
  // modulo 2^32 (C++20), as the original 32-bit subtraction did.
  return static_cast<int>(static_cast<std::uint32_t>(end) - static_cast<std::uint32_t>(start));
}

void MoveCalendarTo(TDBACalendar& calendar, TDateTime day) {
  std::uint16_t year = 0, month = 0, dayOfMonth = 0;
  DecodeDate(day, year, month, dayOfMonth);
  const int shownYear = calendar.GetDatePart(dpYear);
  const int shownMonth = calendar.GetDatePart(dpMonth);
  if (IsValidDate(shownYear, shownMonth, dayOfMonth) && IsValidDate(shownYear, month, dayOfMonth)) {
    calendar.SetDatePart(dpDay, dayOfMonth);
    calendar.SetDatePart(dpMonth, month);
    calendar.SetDatePart(dpYear, year);
    return;
  }
  // Today's day number does not exist in the shown month (or in its month
  // of the shown year): the 1st exists in every month.
  calendar.SetDatePart(dpDay, 1);
  calendar.SetDatePart(dpYear, year);
  calendar.SetDatePart(dpMonth, month);
  calendar.SetDatePart(dpDay, dayOfMonth);
}
