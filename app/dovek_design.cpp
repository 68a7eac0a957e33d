// The stored design of the main window: every component with its place,
// parent, text, look, visibility and tab position, created in this order (a
// later control lies above an earlier one where they overlap).
#include "app/dovek.h"

#include <utility>

namespace {

// The window's font, used by every control that sets no font of its own.
TFont WindowFont() { return TFont{"MS Sans Serif", 11, false, clWindowText, TFontCharset::Default}; }

// The colour is left to the caller because the same face is used dark for the today legend and
// white on the navy month header.
TFont SmallBoldFont(TColor colour) {
  return TFont{"MS Sans Serif", 9, true, colour, TFontCharset::Default};
}

// The arrows of the month header are glyphs of the symbol font "Marlett".
TFont ArrowFont() { return TFont{"Marlett", 9, true, clBlack, TFontCharset::Symbol}; }

// Creates a control owned by `owner`, named and placed on `parent`.
template <class Control>
Control* Place(TComponent* owner, TWinControl* parent, const char* name, QRect box) {
  // The new control belongs to `owner`, so no caller deletes it; the window's destructor lets go
  // of them through DestroyComponents.
  auto* control = new Control(owner);
  control->SetName(name);
  // The parent is set before the bounds because the box is measured from the parent's corner, not
  // the window's.
  control->SetParent(parent);
  control->SetBounds(box.x(), box.y(), box.width(), box.height());
  return control;
}

// For controls that take part in the Tab order. Positions count within one parent: the window's
// own children run from 0 to 18, while those of Panel1 and of MonthandYear each start again at 0.
template <class Control>
Control* PlaceWindowed(TComponent* owner, TWinControl* parent, const char* name, QRect box,
                       int tabOrder) {
  auto* control = Place<Control>(owner, parent, name, box);
  control->SetTabOrder(tabOrder);
  return control;
}

// The buttons and edit boxes of the lookup lists start hidden.
template <class Control>
Control* PlaceHidden(TComponent* owner, TWinControl* parent, const char* name, QRect box,
                     int tabOrder) {
  // Hidden controls still get their tab position here, so showing them later needs nothing but
  // SetVisible.
  auto* control = PlaceWindowed<Control>(owner, parent, name, box, tabOrder);
  control->SetVisible(false);
  return control;
}

// The "new" buttons made here first appear in ShowOpenedBase, once a base is connected; "save" and
// "cancel" appear in ShowEntering and go again in ShowIdle.
TButton* HiddenButton(TComponent* owner, TWinControl* parent, const char* name, QRect box,
                      const char* caption, int tabOrder) {
  auto* button = PlaceHidden<TButton>(owner, parent, name, box, tabOrder);
  button->SetCaption(caption);
  return button;
}

TLabel* Label(TComponent* owner, TWinControl* parent, const char* name, QRect box,
              const char* caption) {
  auto* label = Place<TLabel>(owner, parent, name, box);
  label->SetCaption(caption);
  return label;
}

TBevel* Frame(TComponent* owner, TWinControl* parent, const char* name, QRect box) {
  auto* bevel = Place<TBevel>(owner, parent, name, box);
  bevel->SetShape(TBevelShape::bsFrame);
  bevel->SetStyle(TBevelStyle::bsLowered);
  return bevel;
}

// `glyph` is an ordinary digit character that looks like an arrow only in the symbol font, so the
// font and the caption belong together.
TBitBtn* Arrow(TComponent* owner, TWinControl* parent, const char* name, QRect box,
               const char* glyph, int tabOrder) {
  auto* arrow = PlaceWindowed<TBitBtn>(owner, parent, name, box, tabOrder);
  arrow->SetFont(ArrowFont());
  arrow->SetCaption(glyph);
  return arrow;
}

// The columns name their fields as plain text; they meet real data only when BindDataControls
// gives the grid its data source.
TDBGrid* Grid(TComponent* owner, TWinControl* parent, const char* name, QRect box, int tabOrder,
              std::vector<TColumn> columns) {
  auto* grid = PlaceWindowed<TDBGrid>(owner, parent, name, box, tabOrder);
  grid->SetTitleFont(WindowFont());
  grid->SetColumns(std::move(columns));
  return grid;
}

}  // namespace

// Runs first in the constructor, since the later steps use the components made here. The order
// matters inside too: the controls come first, then the day book, which is handed the calendar,
// and the handlers last, because wiring them dereferences the controls.
void TForm1::CreateDesign() {
  SetName("Form1");
  SetCaption("Dovek");
  SetPosition(224, 122);
  // The boxes below are fixed positions, so the window is given a border that cannot be dragged
  // and no maximise button.
  SetBorderStyle(TFormBorderStyle::bsSingle);
  SetBorderIcons({.SystemMenu = true, .Minimize = true, .Maximize = false});
  // The lower grid sets the height: it ends at 332 + 95 = 427, which leaves 5 of the 432 below it.
  SetClientSize(579, 432);
  SetColor(clBtnFace);
  SetFont(WindowFont());

  // The frames are created before what they surround, so that they lie beneath it. Bevel1 covers
  // 156 to 228 from the top, just clear of the expense grid at 231.
  Bevel1 = Frame(this, this, "Bevel1", {4, 156, 569, 72});
  Bevel2 = Frame(this, this, "Bevel2", {6, 33, 189, 111});
  Label1 = Label(this, this, "Label1", {14, 37, 41, 13}, "Location");
  Label2 = Label(this, this, "Label2", {225, 163, 79, 13}, "Payment method");
  Label3 = Label(this, this, "Label3", {435, 163, 35, 13}, "Vehicle");
  Label4 = Label(this, this, "Label4", {14, 163, 41, 13}, "Location");
  DBGrid2 = Grid(this, this, "DBGrid2", {3, 231, 570, 95}, 0,
                 {{"description", "Description", 190},
                  {"payee", "Payee", 172},
                  {"amount", "Amount", -1},
                  {"mypayment", "Pmt Method", 120}});
  CreateDayRecordControls();
  // The five column widths add up to 545, within the grid's 570.
  DBGrid1 = Grid(this, this, "DBGrid1", {3, 332, 570, 95}, 5,
                 {{"start_milage", "Starting Mileage", 82},
                  {"end_milage", "Ending Mileage", 79},
                  {"total_milage", "Total Miles", 72},
                  {"reason", "Reason", 186},
                  {"myvehicle", "Vehicle", 126}});
  CreateCalendarGroup();
  CreateLookupListControls();

  // One dialog object serves every click on the open button; ButtonOpenClick runs it and reads its
  // FileName.
  OpenDialog = new TOpenDialog(this);
  OpenDialog->SetName("OpenDialog");
  OpenDialog->SetFilter("MS Access (*.mdb)|*.mdb|MS Access 2007 and later (*.accdb)|*.accdb");
  OpenDialog->SetTitle("Open dovek.mdb");
  // No initial folder: the dialog shows the folder the program started in.
  OpenDialog->SetOptions({.FileMustExist = false, .Resizable = true});

  // DayBook is null until this returns, and DBCalChange goes through it. With the handlers wired
  // afterwards, a calendar change during the day book's construction cannot reach the null
  // pointer.
  CreateDayBook();
  WireHandlers();
}

// These take tab positions 1 to 4, between the two grids at 0 and 5. The open button is visible
// from the start, as it is the way in when no base is open.
void TForm1::CreateDayRecordControls() {
  openbase = PlaceWindowed<TButton>(this, this, "openbase", {7, 5, 186, 22}, 1);
  openbase->SetCaption("Open Dovek Base");
  DBLookupComboBox1 =
      PlaceWindowed<TDBLookupComboBox>(this, this, "DBLookupComboBox1", {14, 57, 136, 21}, 2);
  DBCheckBoxMeal = PlaceWindowed<TDBCheckBox>(this, this, "DBCheckBoxMeal", {14, 85, 121, 17}, 3);
  DBCheckBoxMeal->SetCaption("Std Meal Deduction");
  DBCheckBoxLodging =
      PlaceWindowed<TDBCheckBox>(this, this, "DBCheckBoxLodging", {14, 110, 136, 17}, 4);
  DBCheckBoxLodging->SetCaption("Std Lodging Deduction");
}

// The parents are nested: the arrows sit on MonthandYear, that on Panel1, and Panel1 on the
// window, which still owns them all. Offsets therefore add up: NextMonth lies 208 + 2 + 341 = 551
// from the window's left edge.
void TForm1::CreateCalendarGroup() {
  Panel1 = PlaceWindowed<TPanel>(this, this, "Panel1", {208, 2, 364, 142}, 6);
  Panel1->SetBevelInner(TPanelBevel::bvRaised);
  Panel1->SetBevelOuter(TPanelBevel::bvLowered);
  Panel1->SetColor(clBtnFace);
  Panel1->SetCaption("Panel1");  // lies wholly behind the calendar

  Shape1 = Place<TShape>(this, Panel1, "Shape1", {13, 124, 40, 13});
  Shape1->SetShape(TShapeType::stEllipse);
  Shape1->SetPenColor(clWhite);
  Shape1->SetPenWidth(2);
  // With a clear brush only the white outline is drawn and the panel shows through.
  Shape1->SetBrushStyle(TShapeBrushStyle::bsClear);

  // The calendar has no stored tab position: it comes after the two below.
  DBCal = Place<TDBACalendar>(this, Panel1, "DBCal", {20, 20, 325, 98});
  DBCal->SetBorderStyle(TBorderStyle::bsNone);
  DBCal->SetColor(clBtnFace);
  DBCal->SetFont(WindowFont());
  DBCal->SetNextDaysCol(clWhite);
  DBCal->SetDataField("Date");
  // Its DataSource, DataSourceMain, is set by the day book.

  ThisDate = PlaceWindowed<TStaticText>(this, Panel1, "ThisDate", {59, 124, 40, 17}, 0);
  // The legend has no text yet; FormShow fills it in with the calendar's today.
  ThisDate->SetFont(SmallBoldFont(clWindowText));

  // The panel is both the header's background and its text: UpdateMonthHeader writes the month and
  // year as its caption.
  MonthandYear = PlaceWindowed<TPanel>(this, Panel1, "MonthandYear", {2, 2, 360, 19}, 1);
  MonthandYear->SetAlign(TAlign::alTop);
  MonthandYear->SetColor(clNavy);
  MonthandYear->SetBevelOuter(TPanelBevel::bvNone);
  MonthandYear->SetFont(SmallBoldFont(clWhite));

  PrevMonth = Arrow(this, MonthandYear, "PrevMonth", {4, 4, 16, 12}, "3", 0);
  NextMonth = Arrow(this, MonthandYear, "NextMonth", {341, 4, 16, 12}, "4", 1);
}

// In each group the edit box shares its place with "new": both are 121 wide and end at 200 from
// the top (179 + 21 and 183 + 17). ShowEntering and ShowIdle swap them, so a moved button needs
// its edit box moved as well.
void TForm1::CreateLookupListControls() {
  save_loc = HiddenButton(this, this, "save_loc", {14, 204, 57, 17}, "save", 7);
  cancel_loc = HiddenButton(this, this, "cancel_loc", {77, 204, 58, 17}, "cancel", 8);
  save_pay = HiddenButton(this, this, "save_pay", {223, 205, 57, 17}, "save", 9);
  cancel_pay = HiddenButton(this, this, "cancel_pay", {287, 205, 57, 17}, "cancel", 10);
  new_pay = HiddenButton(this, this, "new_pay", {223, 183, 121, 17}, "new", 11);
  save_veh = HiddenButton(this, this, "save_veh", {436, 205, 58, 17}, "save", 12);
  cancel_veh = HiddenButton(this, this, "cancel_veh", {501, 205, 56, 17}, "cancel", 13);
  new_veh = HiddenButton(this, this, "new_veh", {436, 183, 121, 17}, "new", 14);
  new_loc = HiddenButton(this, this, "new_loc", {14, 183, 121, 17}, "new", 15);
  new_payEdit = PlaceHidden<TEdit>(this, this, "new_payEdit", {223, 179, 121, 21}, 16);
  new_locEdit = PlaceHidden<TEdit>(this, this, "new_locEdit", {14, 179, 121, 21}, 17);
  new_vehEdit = PlaceHidden<TEdit>(this, this, "new_vehEdit", {436, 179, 121, 21}, 18);
}

void TForm1::CreateDayBook() {
  // The data sources bound in the next step are members of this object, so it must exist first.
  DayBook = new TDayBook(this, DBCal);
  BindDataControls();
}

void TForm1::BindDataControls() {
  TDayBook& book = *DayBook;
  DBGrid2->SetDataSource(book.DataSourceExpenses);
  DBGrid1->SetDataSource(book.DataSourceMilage);
  // The box works on two tables. The data source and data field say where the choice is stored, in
  // the day record; the list source supplies the rows, of which the list field is shown and the
  // key field is the value stored.
  DBLookupComboBox1->SetDataSource(book.DataSourceMain);
  DBLookupComboBox1->SetDataField("Location");
  DBLookupComboBox1->SetListSource(book.DataSourceLocation);
  DBLookupComboBox1->SetKeyField("Location");
  DBLookupComboBox1->SetListField("Location_Name");
  // Both boxes share the record and the texts for ticked and unticked; only their fields differ.
  for (TDBCheckBox* box : {DBCheckBoxMeal, DBCheckBoxLodging}) {
    box->SetDataSource(book.DataSourceMain);
    box->SetValueChecked("True");
    box->SetValueUnchecked("False");
  }
  DBCheckBoxMeal->SetDataField("Meal");
  DBCheckBoxLodging->SetDataField("Lodging");
}

void TForm1::WireHandlers() {
  // Must be set before the constructor reaches DoCreate, or FormCreate would not be called.
  SetOnCreate([this](TObject* sender) { FormCreate(sender); });
  SetOnShow([this](TObject* sender) { FormShow(sender); });
  PrevMonth->SetOnClick([this](TObject* sender) { PrevMonthClick(sender); });
  NextMonth->SetOnClick([this](TObject* sender) { NextMonthClick(sender); });
  DBCal->SetOnChange([this](TObject* sender) { DBCalChange(sender); });
  using Handler = void (TForm1::*)(TObject*);
  // The array copies the button pointers as they are now, so a button added here must already have
  // been created.
  const std::pair<TButton*, Handler> clicks[] = {
      {openbase, &TForm1::ButtonOpenClick},  {new_loc, &TForm1::new_locClick},
      {save_loc, &TForm1::save_locClick},    {cancel_loc, &TForm1::cancel_locClick},
      {new_pay, &TForm1::new_payClick},      {save_pay, &TForm1::save_payClick},
      {cancel_pay, &TForm1::cancel_payClick}, {new_veh, &TForm1::new_vehClick},
      {save_veh, &TForm1::save_vehClick},    {cancel_veh, &TForm1::cancel_vehClick},
  };
  // A plain loop variable: clang 14 cannot capture a structured binding.
  for (const auto& click : clicks) {
    const Handler handler = click.second;
    // The lambda keeps its own copy of the member pointer. The array and the loop variable are
    // gone when this function returns, while the buttons go on calling the lambda.
    click.first->SetOnClick([this, handler](TObject* sender) { (this->*handler)(sender); });
  }
  // The tables' events (stamping, the data-day list, the total miles) are
  // wired by the day book.
}
