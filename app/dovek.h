// The main window of the day book, `Form1`: the open button and the day
// record at the top left, the calendar group (month header with its arrows,
// the calendar, the today legend) at the top right, the three lookup lists
// across the middle, and the expense and mileage grids below.
//
// The window owns every component on it. It builds them, in their places and
// with their looks, in its constructor (dovek_design.cpp), then runs
// FormCreate. The handlers of the month header and the today legend live in
// dovek.cpp, opening a base, the day records and closing in
// dovek_daybook.cpp, the entry groups of the lookup lists in
// dovek_entries.cpp. The day book's data and its rules are a TDayBook
// (daybook/) that the window owns and forwards to.
#pragma once

#include <QString>

class QAction;
class TSummaryWindow;

#include <functional>
#include <string>

#include "calendar/DBACalendar.h"
#include "daybook/DayBook.h"
#include "platform/widgets/Buttons.h"
#include "platform/widgets/DBCtrls.h"
#include "platform/widgets/DBGrids.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/StdCtrls.h"
#include "platform/data/SysUtils.h"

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

  // The non-visual components: the file dialog, and the day book with the
  // connection, the six tables, their data sources and declared fields
  // (DayBook->Main, ...), all owned by the window.
  TOpenDialog* OpenDialog = nullptr;
  TDayBook* DayBook = nullptr;

  // Handlers, wired in the design.
  void FormCreate(TObject* Sender);
  // Fills the month header and the today legend and lets DBCalChange see the
  // shown day (the day book's current day is today until a base is open).
  void FormShow(TObject* Sender);
  // One month back (forward), then the header follows. An error while the
  // calendar moves ends the handler before the header is rewritten.
  void PrevMonthClick(TObject* Sender);
  void NextMonthClick(TObject* Sender);
  // The calendar's change notification: writes the shown day's changes and
  // makes the calendar's day current (TDayBook::CalendarChanged). While no
  // base is open it does nothing.
  void DBCalChange(TObject* Sender);
  // Asks for an Access file and opens it with OpenBasePath. A cancelled
  // dialog changes nothing.
  void ButtonOpenClick(TObject* Sender);
  // Opens the Access file at `path` as a file chosen in the open dialog is
  // opened (also the program's way with a file named on its command line):
  // the shown day's changes are written first (or, when that fails, given up
  // only if the user says so), then the day book opens the base
  // (TDayBook::Open: the calendar moved to today, today's record current),
  // the header follows and the three "new" buttons show. A file in use by
  // another program (named where its lock file says who) is opened
  // read-only if the user says so (Yes/No; No changes nothing); a file that
  // cannot be written opens read-only with an information box saying so,
  // and why when the engine says (its folder, its lock file). A read-only
  // base takes no edit from any control. The base is named in the system's
  // own form (backslashes on Windows, whatever form `path` has) in every
  // message and question, and to the engine, so in its errors too. Throws
  // what opening throws.
  void OpenBasePath(const QString& path);

  // The entry groups of the three lookup lists: "new" shows the edit box
  // with "save" and "cancel" (nothing on a read-only base); "save" adds a row with the box's text and goes
  // back to "new"; "cancel" goes back without touching the table. A failed
  // save shows its error and leaves the group entering, with its text.
  void new_locClick(TObject* Sender);
  void save_locClick(TObject* Sender);
  void cancel_locClick(TObject* Sender);
  void new_payClick(TObject* Sender);
  void save_payClick(TObject* Sender);
  void cancel_payClick(TObject* Sender);
  void new_vehClick(TObject* Sender);
  void save_vehClick(TObject* Sender);
  void cancel_vehClick(TObject* Sender);

  // The summary of the month the calendar shows, for the open base: the
  // shown day's changes are written first (the window says so when they
  // cannot be), then a summary window opens, reading the file as it is on
  // disk. Nothing while no base is open. Offered by the calendar's context
  // menu and the key F8 (SummaryAction). Returns the window shown.
  TSummaryWindow* ShowSummary();
  QAction* SummaryAction = nullptr;

  // The window's own state (kept by the day book; read by tests).
  bool NewDayPending() const { return DayBook->NewDayPending(); }
  bool BaseOpen() const { return DayBook->BaseOpen(); }
  TDateTime CurrentDay() const { return DayBook->CurrentDay(); }

  // A seam for tests and benchmarks, which cannot answer a modal dialog:
  // the runner shows the open dialog and returns true with its FileName set
  // when a file was chosen (by default TOpenDialog::Execute; an empty
  // function restores it). The Yes/No question after a failed write is a
  // question box of the platform (Dialogs.h), answered in tests through its
  // presenter.
  using TDialogRunner = std::function<bool(TOpenDialog& dialog)>;
  void SetDialogRunner(TDialogRunner runner) { FDialogRunner = std::move(runner); }

 protected:
  // Writes the shown day's unsaved changes before the window closes; when
  // that fails, the window stays open unless the user gives them up.
  void closeEvent(QCloseEvent* event) override;

 private:
  // Builds every component of the window with its stored properties.
  void CreateDesign();
  void CreateDayRecordControls();
  void CreateCalendarGroup();
  void CreateLookupListControls();
  void CreateDayBook();
  // The grids, the location box and the two check boxes on the day book's
  // data sources.
  void BindDataControls();
  void WireHandlers();
  // The calendar's context menu and the key of the summary window.
  void CreateSummaryEntries();

  // The header text: the locale's abbreviated name of the shown month, two
  // spaces and the year ("Mar  2025").
  void UpdateMonthHeader();

  // After an open, whole or failed part-way: the header follows the
  // calendar and, with a base connected, the "new" buttons show (idle on a
  // read-only base).
  void ShowOpenedBase();

  // Writes the shown day's unsaved changes. When the write fails, shows the
  // error and asks `question` (Yes/No); true when written or given up.
  bool WriteShownDayOrAsk(const QString& question);

  // One entry group of a lookup list: its controls, its table and the
  // column that receives the name.
  struct TEntryGroup {
    TButton* New;
    TEdit* Edit;
    TButton* Save;
    TButton* Cancel;
    TTable* Table;
    const char* NameColumn;
  };
  TEntryGroup LocationGroup() const;
  TEntryGroup PaymentGroup() const;
  TEntryGroup VehicleGroup() const;
  static void ShowEntering(const TEntryGroup& group);
  static void ShowIdle(const TEntryGroup& group);
  void SaveEntry(const TEntryGroup& group);

  TDialogRunner FDialogRunner;
};

// The program's main window, set when the application creates it.
extern TForm1* Form1;
