// The tables of the travel day book, as a new base holds them.
//
// dayBookTables() is the day book's schema: "Main" (one row per day,
// primary key "PrimaryKey" on "Date"), "Expenses" (auto-numbered
// "expenses_no" as primary key, index "Expenses_date" on "date"), "Milage"
// (index "Milage_date" on "date") and the three lists "Location", "Payment",
// "Vehicle", each an auto-numbered primary key and a name. Text columns are
// Text(50) with Unicode compression, whole numbers Long Integer, "Meal" and
// "Lodging" Yes/No, dates Date/Time.
//
// It is the application's knowledge, not the engine's, and it needs no Qt:
// the window, `dovekdb newbase` and the benchmarks make their bases from it
// with jet::createDatabase(), and the day book (DayBook.h) declares the
// fields of "Main", "Expenses" and "Milage" from it, one for each column but
// an auto-numbered key, so that a column's type and size are said here only.
#pragma once

#include <vector>

#include "jet/table/table_def_writer.h"

namespace daybook {

std::vector<jet::NewTable> dayBookTables();

}  // namespace daybook
