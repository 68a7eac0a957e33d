// The month calendar's date model, navigation, picks and cell painting.
#include "calendar/DBACalendar.h"

#include <algorithm>
#include <cmath>

#include "platform/widgets/Graphics.h"

namespace {


constexpr int kDays = 7;  // columns, and rows with the header

}  // namespace

TDBACalendar::TDBACalendar(TComponent* owner) : TCustomGrid(owner), FDataLink(new TFieldDataLink) {
  SetDefaultColWidth(50);
  resize(400, 120);
  SetColCount(kDays);
  SetRowCount(kDays);
  SetFixedCols(0);
  SetFixedRows(1);
  FPrevDaysCol = clRed;
  FNextDaysCol = clBlue;
  FDataDaysCol = clGray;
  // Lines only under the header; the single current cell is painted selected
  // also while the control has the focus.
  SetOptions((Options() & ~(goRangeSelect | goVertLine | goHorzLine | goFixedVertLine)) |
             goDrawFocusSelected);
  // Set before RebuildMonth, which lays out the month from FShownDate and would only repaint if it
  // were still zero.
  FShownDate = Date();
  FToday = Date();
  // Inside a constructor a virtual call stays in this class, so an override of RebuildMonth in a
  // subclass does not run here.
  RebuildMonth();
}

TDBACalendar::~TDBACalendar() {
  // Detached first, so that the link has no handler left to call while it is being destroyed.
  FDataLink->SetOnDataChange(nullptr);
  delete FDataLink;
  FDataLink = nullptr;
}

// ---- the shown date ---------------------------------------------------------

int TDBACalendar::GetDatePart(int index) const {
  std::uint16_t year = 0, month = 0, day = 0;
  DecodeDate(FShownDate, year, month, day);
  switch (index) {
    case dpYear: return year;
    case dpMonth: return month;
    case dpDay: return day;
    default: return -1;
  }
}

void TDBACalendar::SetDatePart(int index, int value) {
  if (value < 1) return;
  std::uint16_t y = 0, m = 0, d = 0;
  DecodeDate(FShownDate, y, m, d);
  int year = y, month = m, day = d;
  switch (index) {
    case dpYear: year = value; break;
    case dpMonth: month = value; break;
    case dpDay: day = value; break;
    default: return;
  }
  // EncodeDate throws before the assignment, so a failed write keeps the old date and skips the
  // layout and the notification below.
  FShownDate = EncodeDate(year, month, day);
  RebuildMonth();
  NotifyChange();
  Repaint();
}

void TDBACalendar::RebuildMonth() {
  if (FShownDate != 0) {
    std::uint16_t year = 0, month = 0, day = 0;
    DecodeDate(FShownDate, year, month, day);
    // The day number that column 0 of row 1 would hold: 1 when the month starts on a Sunday
    // (DayOfWeek 1), down to -5 for a Saturday (7). A month starting on Wednesday (4) gives -2,
    // which puts day 1 in column 3.
    FFirstDayOffset = 2 - DayOfWeek(EncodeDate(year, month, 1));
    // Cells counted from column 0 of row 1. With offset -2, day 15 is slot 17: column 3, row 3.
    // The largest slot is 31 + 5 = 36, in row 6, so six week rows hold any month.
    const int slot = day - FFirstDayOffset;  // never negative
    MoveColRow(slot % kDays, slot / kDays + 1);
  }
  Repaint();
}

int TDBACalendar::CellDay(int col, int row) const {
  // Inverse of the slot sum in RebuildMonth: offset -2, column 3, row 3 gives -2 + 3 + 14 = 15. In
  // the header row the sum is at most 1 + 6 - 7 = 0, so those cells come out as -1 as well.
  const int day = FFirstDayOffset + col + kDays * (row - 1);
  if (day < 1) return -1;
  if (day > MonthDays(GetDatePart(dpYear), GetDatePart(dpMonth))) return -1;
  return day;
}

void TDBACalendar::GoNextMonth() { StepMonth(+1); }
void TDBACalendar::GoPrevMonth() { StepMonth(-1); }

void TDBACalendar::StepMonth(int months) {
  // IncMonth cuts the day to the target month, and it runs before the first write, so a target out
  // of range changes nothing.
  const TDateTime target = IncMonth(FShownDate, months);
  std::uint16_t year = 0, month = 0, day = 0;
  DecodeDate(target, year, month, day);
  // Year first, day second, month last: no step passes an impossible date.
  SetDatePart(dpYear, year);
  // From 31 January to 28 February the date passes through 28 January; writing the month first
  // would ask for 31 February. The year differs only between December and January, which both have
  // 31 days. OnChange handlers see these in-between dates.
  SetDatePart(dpDay, day);
  SetDatePart(dpMonth, month);
}

// ---- picks and notifications ------------------------------------------------

bool TDBACalendar::SelectCell(int col, int row) { return CanSelectCell(col, row); }

bool TDBACalendar::CanSelectCell(int col, int row) {
  if (CellDay(col, row) == -1) return false;
  // Qualified on purpose: a plain SelectCell call would come back here through the override above
  // and never end.
  return TCustomGrid::SelectCell(col, row);
}

void TDBACalendar::Click() {
  TCustomGrid::Click();
  const int day = CellDay(Col(), Row());
  // Picking the day already shown still writes it and fires OnChange; the day book counts on this
  // when it asks the user to pick a day again to save kept edits.
  if (day != -1) SetDatePart(dpDay, day);
}

void TDBACalendar::NotifyChange() {
  if (FOnChange) FOnChange(this);
}

void TDBACalendar::SetDaysColour(int index, TColor colour) {
  TColor* field = nullptr;
  switch (index) {
    case 1: field = &FPrevDaysCol; break;
    case 2: field = &FNextDaysCol; break;
    case 3: field = &FDataDaysCol; break;
    default: return;
  }
  if (*field != colour) *field = colour;
  // OnChange fires here too, even for an unchanged colour, so a handler cannot take it as proof
  // that the date moved.
  NotifyChange();
  Repaint();
}

std::string TDBACalendar::DataField() const { return FDataLink->FieldName(); }

void TDBACalendar::SetDataField(const std::string& name) {
  FDataLink->SetFieldName(name);
  NotifyChange();
  Repaint();
}

TDataSource* TDBACalendar::DataSource() const { return FDataLink->DataSource(); }

// Neither notifies nor reads any dates; the data-day list stays as it is until LoadDataDays runs.
void TDBACalendar::SetDataSource(TDataSource* source) { FDataLink->SetDataSource(source); }

namespace {

// A stored value outside the years 1..9999 (or not a number) is no day to
// paint, and a NaN would break the order the painter's search relies on.
bool IsPaintableDay(TDateTime value) { return IsDateInRange(value); }

}  // namespace

void TDBACalendar::SetDataDays(const TDateTime* days, int count) {
  std::vector<TDateTime> sorted;
  sorted.reserve(static_cast<std::size_t>(std::max(count, 0)));
  // A count of zero or less never touches the pointer, which may then be null, and leaves an empty
  // list. Duplicate dates are kept and counted.
  for (int i = 0; i < count; ++i)
    if (IsPaintableDay(days[i])) sorted.push_back(days[i]);
  std::sort(sorted.begin(), sorted.end());
  FDataDays = std::move(sorted);
  FDataDayCount = static_cast<int>(FDataDays.size());
}

void TDBACalendar::LoadDataDays() {
  TDataSet* dataSet = HasDataSet() ? FDataLink->DataSource()->DataSet() : nullptr;
  if (!dataSet || !dataSet->Active())
    throw EDatabaseError("Cannot load the data days: the calendar's data set is not open");
  TField* field = dataSet->FieldByName(DataField());
  // Read before the scan, which moves the data set off this record.
  const TDateTime saved = field->AsDateTime();
  std::vector<TDateTime> days;
  days.reserve(static_cast<std::size_t>(std::max(dataSet->RecordCount(), 0)));
  dataSet->DisableControls();
  try {
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) days.push_back(field->AsDateTime());
  } catch (...) {
    dataSet->EnableControls();
    throw;
  }
  dataSet->EnableControls();
  // The list is replaced only after a complete scan.
  SetDataDays(days.data(), static_cast<int>(days.size()));
  if (!dataSet->Locate(DataField(), TVariant::FromDateTime(saved), loCaseInsensitive))
    dataSet->Append();
}

bool TDBACalendar::IsDataDay(TDateTime day) const {
  return std::binary_search(FDataDays.begin(), FDataDays.end(), day);
}

bool TDBACalendar::HasDataSet() const {
  return FDataLink->DataSource() != nullptr && FDataLink->DataSource()->DataSet() != nullptr;
}

// ---- size and paint ---------------------------------------------------------

void TDBACalendar::WMSize(int width, int height) {
  // Seven columns have six lines between them. At line width 1, a width of 360 gives 354 / 7 = 50,
  // and the 4 pixels left over stay unused.
  SetDefaultColWidth((width - 6 * GridLineWidth()) / kDays);
  SetDefaultRowHeight((height - 6 * GridLineWidth()) / kDays);
}

void TDBACalendar::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  PaintCell(col, row, rect, state);
}

void TDBACalendar::PaintCell(int col, int row, const TRect& rect, TGridDrawState) {
  TCanvas& canvas = *Canvas();
  std::uint16_t todayYear = 0, todayMonth = 0, todayDay = 0;
  DecodeDate(FToday, todayYear, todayMonth, todayDay);
  const TRect dayTextRect{rect.Left + 2, rect.Top + 2, rect.Right - 2, rect.Bottom - 2};
  const TRect todayTextRect{rect.Left + 20, rect.Top + 2, rect.Right - 20, rect.Bottom - 2};
  // Centred against the whole cell, also when a narrower box clips the text.
  const auto drawCentred = [&](const TRect& box, const std::string& text) {
    const int x = rect.Left + (rect.Width() - canvas.TextWidth(text)) / 2;
    const int y = rect.Top + (rect.Height() - canvas.TextHeight(text)) / 2;
    canvas.TextRect(box, x, y, text);
  };

  if (row == 0) {
    canvas.Brush().Color = Color();
    canvas.Font().Color = Font().Color;
    // Day names count from 1 for Sunday, columns from 0.
    drawCentred(rect, ShortDayName(col + 1));
    return;
  }

  const int cellDay = CellDay(col, row);
  const std::string cellText = cellDay == -1 ? std::string() : std::to_string(cellDay);
  const std::string shownDayText = std::to_string(GetDatePart(dpDay));
  const int shownYear = GetDatePart(dpYear);
  const int shownMonth = GetDatePart(dpMonth);

  // The shown day gets none of the three colours, so it keeps the brush the grid handed over.
  // Blank cells must stay out, because EncodeDate below would throw on day -1.
  if (!cellText.empty() && cellText != shownDayText) {
    const bool pastOrToday =
        (shownYear == todayYear && shownMonth == todayMonth && cellDay <= todayDay) ||
        (shownYear == todayYear && shownMonth < todayMonth) || shownYear < todayYear;
    if (pastOrToday) canvas.Brush().Color = FPrevDaysCol;
    // The list can outlive its data set; without one its days are not marked.
    if (HasDataSet()) {
      if (IsDataDay(EncodeDate(shownYear, shownMonth, cellDay))) canvas.Brush().Color = FDataDaysCol;
    }
    const bool future =
        (shownYear == todayYear && shownMonth == todayMonth && cellDay > todayDay) ||
        (shownYear == todayYear && shownMonth > todayMonth) || shownYear > todayYear;
    // The order of these choices sets the precedence: data beats past, future beats data. With
    // today the 10th, a record on the 5th shows FDataDaysCol, one on the 12th FNextDaysCol.
    if (future) canvas.Brush().Color = FNextDaysCol;
  }

  // Outside the block above, so today keeps its ring when it is also the shown day. The ellipse is
  // filled with the brush chosen so far.
  if (shownMonth == todayMonth && shownYear == todayYear && cellText == std::to_string(todayDay)) {
    canvas.Pen().Width = 2;
    canvas.Pen().Color = clWhite;
    canvas.Pen().Mode = TPenMode::pmCopy;
    canvas.Ellipse(rect.Left + 2, rect.Top, rect.Right, rect.Bottom);
    drawCentred(todayTextRect, cellText);
    return;
  }
  drawCentred(dayTextRect, cellText);
}
