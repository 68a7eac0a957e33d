// A day book as the main window declares it: the connection "dovekbase", the
// six tables with their data sources, the declared fields of Main, Expenses
// and Milage (two lookups and a calculated total), Expenses and Milage
// following Main by date. Shared by the data-layer tests and benchmarks.
#pragma once

#include <string>

#include "platform/data/DBTables.h"

namespace datatest {

class DayBook {
 public:
  // The six tables and their fields on the file at `path` (not yet opened).
  explicit DayBook(const std::string& path) : form(nullptr) {
    Database1 = new TDatabase(&form);
    Database1->SetDatabaseName("dovekbase");
    Database1->SetDriverName("MSACCESS");
    Database1->SetLoginPrompt(false);
    Database1->Params().push_back("DATABASE NAME=" + path);

    Main = MakeTable("Main", DataSourceMain);
    Location = MakeTable("Location", DataSourceLocation);
    Payment = MakeTable("Payment", DataSourcePayment);
    Vehicle = MakeTable("Vehicle", DataSourceVehicle);
    Expenses = MakeTable("Expenses", DataSourceExpenses);
    Milage = MakeTable("Milage", DataSourceMilage);
    for (TTable* detail : {Expenses, Milage}) {
      detail->SetMasterSource(DataSourceMain);
      detail->SetMasterFields("Date");
      detail->SetIndexFieldNames("date");
    }

    MainDate = Declare<TDateTimeField>(Main, "Date");
    MainMeal = Declare<TBooleanField>(Main, "Meal");
    MainLodging = Declare<TBooleanField>(Main, "Lodging");
    MainLocation = Declare<TIntegerField>(Main, "Location");

    Expensesdescription = Declare<TStringField>(Expenses, "description", 50);
    Expensespayee = Declare<TStringField>(Expenses, "payee", 50);
    Expensesamount = Declare<TIntegerField>(Expenses, "amount");
    Expensesdate = Declare<TDateTimeField>(Expenses, "date");
    Expensespmt_method = Declare<TIntegerField>(Expenses, "pmt_method");
    Expensesmypayment = DeclareLookup(Expenses, "mypayment", Payment, "pmt_method", "pmt_method_name");

    Milagestart_milage = Declare<TIntegerField>(Milage, "start_milage");
    Milageend_milage = Declare<TIntegerField>(Milage, "end_milage");
    Milagetotal_milage = Declare<TIntegerField>(Milage, "total_milage");
    Milagetotal_milage->SetFieldKind(TFieldKind::fkCalculated);
    Milagereason = Declare<TStringField>(Milage, "reason", 50);
    Milagevehicle = Declare<TIntegerField>(Milage, "vehicle");
    Milagedate = Declare<TDateTimeField>(Milage, "date");
    Milagemyvehicle = DeclareLookup(Milage, "myvehicle", Vehicle, "vehicle", "vehicle_name");
    Milage->SetOnCalcFields([this](TDataSet*) {
      Milagetotal_milage->SetAsInteger(Milageend_milage->AsInteger() -
                                       Milagestart_milage->AsInteger());
    });
  }

  // Connects and opens the tables in the window's order.
  void Open() {
    Database1->Open();
    for (TTable* t : {Main, Location, Payment, Vehicle, Expenses, Milage}) t->Open();
  }

  TComponent form;
  TDatabase* Database1 = nullptr;
  TTable *Main = nullptr, *Expenses = nullptr, *Milage = nullptr, *Location = nullptr,
         *Payment = nullptr, *Vehicle = nullptr;
  TDataSource *DataSourceMain = nullptr, *DataSourceExpenses = nullptr,
              *DataSourceMilage = nullptr, *DataSourceLocation = nullptr,
              *DataSourcePayment = nullptr, *DataSourceVehicle = nullptr;
  TDateTimeField *MainDate = nullptr, *Expensesdate = nullptr, *Milagedate = nullptr;
  TBooleanField *MainMeal = nullptr, *MainLodging = nullptr;
  TIntegerField *MainLocation = nullptr, *Expensesamount = nullptr, *Expensespmt_method = nullptr,
                *Milagestart_milage = nullptr, *Milageend_milage = nullptr,
                *Milagetotal_milage = nullptr, *Milagevehicle = nullptr;
  TStringField *Expensesdescription = nullptr, *Expensespayee = nullptr,
               *Expensesmypayment = nullptr, *Milagereason = nullptr, *Milagemyvehicle = nullptr;

 private:
  TTable* MakeTable(const std::string& name, TDataSource*& source) {
    auto* table = new TTable(&form);
    table->SetName(name);
    table->SetDatabaseName("dovekbase");
    table->SetTableName(name);
    source = new TDataSource(&form);
    source->SetName("DataSource" + name);
    source->SetDataSet(table);
    return table;
  }
  template <class F>
  F* Declare(TTable* table, const std::string& name, int size = 0) {
    auto* field = new F(&form);
    field->SetName(table->Name() + name);
    field->SetFieldName(name);
    if (size) field->SetSize(size);
    field->SetDataSet(table);
    return field;
  }
  // A looked-up name of 20 characters: the list row whose key equals `key`.
  TStringField* DeclareLookup(TTable* table, const std::string& name, TTable* list,
                              const std::string& key, const std::string& result) {
    TStringField* field = Declare<TStringField>(table, name, 20);
    field->SetFieldKind(TFieldKind::fkLookup);
    field->SetLookupDataSet(list);
    field->SetKeyFields(key);
    field->SetLookupKeyFields(key);
    field->SetLookupResultField(result);
    return field;
  }
};

}  // namespace datatest
