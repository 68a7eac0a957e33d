// The day book the window uses (TDayBook, with the six tables, their data
// sources and declared fields), on a file of the test's choosing and in a
// session of its own, for the data-layer tests and benchmarks. It needs a
// QApplication (the day book binds a calendar control); tests run offscreen.
//
// Open() connects and opens the tables in the window's order and stops
// there, without moving to a day: the tests start from Main's first record.
#pragma once

#include <string>

#include "daybook/DayBook.h"

namespace datatest {

class DayBook {
 public:
  explicit DayBook(const std::string& path)
      : form(nullptr),
        session(new TSession(&form)),
        calendar(new TDBACalendar(&form)),
        book(new TDayBook(&form, calendar, session)) {
    Database1->Params().push_back("DATABASE NAME=" + path);
  }

  // Connects and opens the tables in the window's order.
  void Open() {
    Database1->Open();
    for (TTable* t : {Main, Location, Payment, Vehicle, Expenses, Milage}) t->Open();
  }

  TComponent form;
  TSession* session;
  TDBACalendar* calendar;
  TDayBook* book;
  TDatabase* const Database1 = book->Database1;
  TTable *const Main = book->Main, *const Expenses = book->Expenses, *const Milage = book->Milage,
         *const Location = book->Location, *const Payment = book->Payment,
         *const Vehicle = book->Vehicle;
  TDataSource *const DataSourceMain = book->DataSourceMain,
              *const DataSourceExpenses = book->DataSourceExpenses,
              *const DataSourceMilage = book->DataSourceMilage,
              *const DataSourceLocation = book->DataSourceLocation,
              *const DataSourcePayment = book->DataSourcePayment,
              *const DataSourceVehicle = book->DataSourceVehicle;
  TDateTimeField *const MainDate = book->MainDate, *const Expensesdate = book->Expensesdate,
                 *const Milagedate = book->Milagedate;
  TBooleanField *const MainMeal = book->MainMeal, *const MainLodging = book->MainLodging;
  TIntegerField *const MainLocation = book->MainLocation,
                *const Expensesamount = book->Expensesamount,
                *const Expensespmt_method = book->Expensespmt_method,
                *const Milagestart_milage = book->Milagestart_milage,
                *const Milageend_milage = book->Milageend_milage,
                *const Milagetotal_milage = book->Milagetotal_milage,
                *const Milagevehicle = book->Milagevehicle;
  TStringField *const Expensesdescription = book->Expensesdescription,
               *const Expensespayee = book->Expensespayee,
               *const Expensesmypayment = book->Expensesmypayment,
               *const Milagereason = book->Milagereason,
               *const Milagemyvehicle = book->Milagemyvehicle;
};

}  // namespace datatest
