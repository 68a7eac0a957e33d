// The main window of the day book, `Form1`: the open button and the day
// record at the top left, the calendar group (month header with its arrows,
// the calendar, the today legend) at the top right, the three lookup lists
// across the middle, and the expense and mileage grids below.
//
// The window owns every component on it. It builds them, in their places and
// with their looks, in its constructor (dovek_design.cpp), then runs
// FormCreate. The handlers of the month header and the today legend live in
// dovek.cpp; the day book's handlers (opening a base, the day records, the
// grids, the lookup lists) join them with the data layer.
#pragma once

#include "calendar/DBACalendar.h"
#include "platform/Buttons.h"
#include "platform/DBCtrls.h"
#include "platform/DBGrids.h"
#include "platform/Dialogs.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"

class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* owner);
  ~TForm1() override;

  // The visual controls, in the order in which they are created.
  TBevel* Bevel1 = nullptr;
  TBevel* Bevel2 = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label4 = nullptr;
  TDBGrid* DBGrid2 = nullptr;
  TButton* openbase = nullptr;
  TDBLookupComboBox* DBLookupComboBox1 = nullptr;
  TDBCheckBox* DBCheckBoxMeal = nullptr;
  TDBCheckBox* DBCheckBoxLodging = nullptr;
  TDBGrid* DBGrid1 = nullptr;
  TPanel* Panel1 = nullptr;
  TShape* Shape1 = nullptr;
  TDBACalendar* DBCal = nullptr;
  TStaticText* ThisDate = nullptr;
  TPanel* MonthandYear = nullptr;
  TBitBtn* PrevMonth = nullptr;
  TBitBtn* NextMonth = nullptr;
  TButton* save_loc = nullptr;
  TButton* cancel_loc = nullptr;
  TButton* save_pay = nullptr;
  TButton* cancel_pay = nullptr;
  TButton* new_pay = nullptr;
  TButton* save_veh = nullptr;
  TButton* cancel_veh = nullptr;
  TButton* new_veh = nullptr;
  TButton* new_loc = nullptr;
  TEdit* new_payEdit = nullptr;
  TEdit* new_locEdit = nullptr;
  TEdit* new_vehEdit = nullptr;

  // The non-visual components. The connection, the six tables with their
  // data sources and the declared fields join here with the data layer.
  TOpenDialog* OpenDialog = nullptr;

  // Handlers, wired in the design.
  void FormCreate(TObject* Sender);
  // Fills the month header and the today legend, makes today the current day
  // and lets DBCalChange see it.
  void FormShow(TObject* Sender);
  // One month back (forward), then the header follows. An error while the
  // calendar moves ends the handler before the header is rewritten.
  void PrevMonthClick(TObject* Sender);
  void NextMonthClick(TObject* Sender);
  // The calendar's change notification. While no base is open it does
  // nothing; the day book's work on the day records goes here.
  void DBCalChange(TObject* Sender);

  // The window's own state (read by the day book and by tests).
  bool NewDayPending() const { return FNewDayPending; }
  bool BaseOpen() const { return FBaseOpen; }
  TDateTime CurrentDay() const { return FCurrentDay; }

 private:
  // Builds every component of the window with its stored properties.
  void CreateDesign();
  void CreateDayRecordControls();
  void CreateCalendarGroup();
  void CreateLookupListControls();
  void WireHandlers();

  // The header text: the locale's abbreviated name of the shown month, two
  // spaces and the year ("Mar  2025").
  void UpdateMonthHeader();

  bool FNewDayPending = false;
  bool FBaseOpen = false;
  TDateTime FCurrentDay = 0;
};

// The program's main window, set when the application creates it.
extern TForm1* Form1;
