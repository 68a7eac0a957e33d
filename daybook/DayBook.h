// The day book's data, as the main window uses it: the connection to the
// user's Access file, its six tables with their data sources and declared
// fields, the three members that say which day is current, and the rules by
// which day records and their rows get their date.
//
// The window owns one TDayBook (created with the window as owner) and
// forwards the calendar's change notification and the chosen file to it;
// the whole open sequence, and every rule of which day is current, is here. It
// needs no window of its own: the calendar it is given is the only control
// it touches (its data-day list and its shown date).
//
// Dates: every day the day book writes is a whole day. A record is found for
// a day only by exact equality, so a stored date carrying a time of day is
// never found, and choosing that day starts a new record.
//
// Writing: nothing is written while the user edits. The shown day's changes
// (its day record and a grid row being edited) are written when the
// calendar next notifies (CalendarChanged) or when WriteShownDay is called
// (the window closes, another base is opened, the summary is shown).
//
// The rule that keeps every record on its day. After every public call
// returns, also one that failed, while a base is open and Main is open:
//  - the calendar shows CurrentDay;
//  - Main's current record is CurrentDay's record, or the new record the
//    day book appended for CurrentDay (then NewDayPending is true).
// Stamps follow from it, by identity and never by the flags alone: only the
// record the day book appended for CurrentDay, and detail rows started
// while it is the current record, are stamped with CurrentDay. Every other
// post keeps its record's date; one made while a new day is pending whose
// record is not CurrentDay's is refused with EDatabaseError (nothing
// written): the program has lost its day, and a stamp by the flags would
// have moved that record.
//
// A write that fails when the calendar moves to another day leaves the
// edits pending and the calendar back on the day they belong to; the error
// says so.
#pragma once

#include <string>

#include "calendar/DBACalendar.h"
#include "platform/data/DBTables.h"

class TDayBook : public TComponent {
 public:
  // Creates the connection "dovekbase", the tables (closed) and their data
  // sources, declared fields and events, and binds `calendar` to "Date" of
  // Main. Every component is owned by `owner` (the window). The connection
  // and the tables belong to `session` (nullptr: the Default session), which
  // must outlive them; a second day book in one process needs one of its own.
  TDayBook(TComponent* owner, TDBACalendar* calendar, TSession* session = nullptr);

  // ---- the components, named as the window names them -------------------------
  TDatabase* Database1 = nullptr;
  TTable* Main = nullptr;
  TTable* Expenses = nullptr;
  TTable* Location = nullptr;
  TTable* Payment = nullptr;
  TTable* Milage = nullptr;
  TTable* Vehicle = nullptr;
  TDataSource* DataSourceMain = nullptr;
  TDataSource* DataSourceExpenses = nullptr;
  TDataSource* DataSourceLocation = nullptr;
  TDataSource* DataSourcePayment = nullptr;
  TDataSource* DataSourceMilage = nullptr;
  TDataSource* DataSourceVehicle = nullptr;

  TDateTimeField* MainDate = nullptr;
  TBooleanField* MainMeal = nullptr;
  TBooleanField* MainLodging = nullptr;
  TIntegerField* MainLocation = nullptr;

  TStringField* Expensesdescription = nullptr;
  TStringField* Expensespayee = nullptr;
  TIntegerField* Expensesamount = nullptr;
  TDateTimeField* Expensesdate = nullptr;
  TIntegerField* Expensespmt_method = nullptr;
  TStringField* Expensesmypayment = nullptr;  // looked up in Payment

  TIntegerField* Milagestart_milage = nullptr;
  TIntegerField* Milageend_milage = nullptr;
  TIntegerField* Milagetotal_milage = nullptr;  // calculated
  TStringField* Milagereason = nullptr;
  TIntegerField* Milagevehicle = nullptr;
  TDateTimeField* Milagedate = nullptr;
  TStringField* Milagemyvehicle = nullptr;  // looked up in Vehicle

  // ---- opening a base ----------------------------------------------------------
  // Opens the Access file at `path` and makes today's record current:
  //  1. when another file is open, `path` is first tried on a connection of
  //     its own, so that a file that cannot be opened leaves the open one
  //     as it was;
  //  2. disconnects (discarding what is pending), connects (read-only when
  //     `access` says so, or when the file cannot be written) and opens the
  //     tables in the order Main, Location, Payment, Vehicle, Expenses,
  //     Milage; loads the calendar's data-day list and repaints it;
  //  3. clears NewDayPending, sets BaseOpen, moves the calendar to today
  //     (each part set notifies CalendarChanged) and makes today's record
  //     current once more.
  // Throws EDatabaseInUse when another program writes the file (nothing
  // changed), else EDatabaseError. When connecting fails every table is
  // closed and the members keep their values; when a table or the data days
  // fail once connected, the connection is closed again (every table
  // closed) and NewDayPending cleared, so that no later post can stamp the
  // previous day into the new file; BaseOpen keeps its value either way.
  // A failing day search in step 3 leaves the base open (CalendarChanged).
  enum class TAccess { ReadWrite, ReadOnly };
  void Open(const std::string& path, TAccess access = TAccess::ReadWrite);
  // True while the open base is read-only: no table can be modified, and a
  // day change writes nothing (the shown day's edits are dropped).
  bool ReadOnly() const;

  // ---- the current day -----------------------------------------------------------
  // The calendar's change notification. Without an open base: nothing.
  // Otherwise ends the pending edits (details first), then locates the
  // calendar's shown day in Main, or appends a blank record for it and marks
  // a new day pending. The shown day becomes CurrentDay only with its record
  // current: when the search or the append fails, CurrentDay and the flag
  // are made to describe the record Main stays on (the flag cleared), so
  // that no stamp moves a record to another day; the error passes on.
  void CalendarChanged();
  // Ends the pending edits of the shown day as CalendarChanged does, without
  // moving to another day: afterwards Main is on the shown day's record, or
  // on a new record for it again when its untouched new one vanished.
  // Nothing when Main is closed. Throws what the write throws, the edits
  // then still pending.
  void WriteShownDay();

  // What breaks the rule above, in words, or empty while it holds.
  std::string InvariantBroken() const;

  // For the tests that show their driver finds faults: brings an old fault
  // back. Never used by the program.
  enum TPlantedFault : unsigned {
    kNoFault = 0,
    kKeepDroppedDay = 1,  // WriteShownDay leaves Main where a vanished new record left it
    kStampByFlags = 2,    // every post while NewDayPending is stamped, unchecked
  };
  void PlantFault(unsigned faults) { FPlanted = faults; }

  // Adds a row to a list table with `text` in `nameColumn` (cut to the
  // column's size) and posts it; the file gives its key. When this fails the
  // row is cancelled, so that nothing half-made stays pending, and the error
  // passes on.
  void AddListEntry(TTable* list, const std::string& nameColumn, const std::string& text);

  // ---- the three members ---------------------------------------------------------
  // They decide what a stamp writes, and only the day book sets them.
  // True from the append of a new day record until a post of Main.
  bool NewDayPending() const { return FNewDayPending; }
  // True once a base has been opened.
  bool BaseOpen() const { return FBaseOpen; }
  // The day whose records are current; what a stamp writes. The calendar's
  // today until a base is open.
  TDateTime CurrentDay() const { return FCurrentDay; }

  // ---- the tables' events ----------------------------------------------------------
  // The record the day book appended for CurrentDay, or a detail row
  // started while that record is current: "date" := CurrentDay. Any other
  // record, while NewDayPending: refused unless its "date" is CurrentDay.
  void MainBeforePost(TDataSet* DataSet);
  void ExpensesBeforePost(TDataSet* DataSet);
  void MilageBeforePost(TDataSet* DataSet);
  // After a new day record is written: clears NewDayPending and reloads the
  // calendar's data-day list. When the reload fails, Main is put back on the
  // written record (or, failing that, every table is closed) and the error
  // passes on, so that the next edit cannot go into another day's record.
  void MainAfterPost(TDataSet* DataSet);
  // total_milage := end_milage - start_milage (an empty reading counts 0).
  void MilageCalcFields(TDataSet* DataSet);

 private:
  void CreateTables();
  void DeclareFields();
  void WireEvents();
  // What a detail shows while Main's new record has no date yet: the rows of
  // the day it was started for, so that rows typed for it stay in sight.
  TVariant DayOfEmptyMaster() const;
  void StampDate(TTable* table);
  // Whether Main's current record is the new record the day book appended
  // (by the count of Main's inserts, not by the flags).
  bool AppendedRecordCurrent() const;
  // The day the calendar shows.
  TDateTime ShownDay() const;
  // Writes the shown day's edits, or drops them on a read-only base.
  void EndShownDayEdits();
  // Drops the shown day's edits (a read-only base takes none).
  void DropShownDay();
  // Whether a record of the shown day holds changes not yet written.
  bool EditsPending() const;
  // Makes `day` CurrentDay with its record current: found, or appended new.
  // When that fails the members are made to describe the record Main stays
  // on and the calendar returns to it; the error passes on.
  void ShowDay(TDateTime day);
  // After a failed search or append: Main's current record and the members
  // made to agree again.
  void KeepStampOnCurrentRecord();
  // Moves the calendar back to CurrentDay without taking its notifications.
  void ReturnCalendarToCurrentDay();
  void ReturnToWrittenDay();

  TDBACalendar* FCalendar;
  TSession* FSession;
  bool FNewDayPending = false;
  bool FBaseOpen = false;
  TDateTime FCurrentDay = 0;
  // Main's inserts so far, and which of them the day book's own append was
  // (0: none).
  unsigned long FMainInserts = 0;
  unsigned long FAppendedInsert = 0;
  bool FReturning = false;  // the calendar is moved back: its notifications are ours
  unsigned FPlanted = kNoFault;
};

// 32-bit end - start, wrapping as two's complement arithmetic does.
int MilesBetween(int start, int end);

// Moves `calendar` to `day` through its date-part setter in an order that
// never passes an impossible date: day, month, year when every step is a
// date, else through the 1st of the month. Each part set notifies.
void MoveCalendarTo(TDBACalendar& calendar, TDateTime day);
