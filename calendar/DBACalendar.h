// TDBACalendar: a month calendar on the cell grid, bound to a date field.
//
// Seven columns (Sunday to Saturday) by seven rows: row 0 names the weekdays,
// rows 1 to 6 hold the weeks of the shown month. The shown date's month is on
// display and its day is selected; that day's cell is always the grid's
// current cell. Every change of the shown date is reported through OnChange,
// once per date part written. Days on or before today, days after today and
// days that have a record in the bound data set are painted in their own
// colours; today's cell gets a white ring.
#pragma once

#include <string>
#include <vector>

#include "platform/data/DB.h"
#include "platform/widgets/Grids.h"
#include "platform/data/SysUtils.h"

// The parts of the shown date, as GetDatePart and SetDatePart number them.
enum TDatePart : int { dpYear = 1, dpMonth = 2, dpDay = 3 };

class TDBACalendar : public TCustomGrid {
 public:
  explicit TDBACalendar(TComponent* owner);
  ~TDBACalendar() override;

  // Year (dpYear), month (dpMonth) or day (dpDay) of the shown date; -1 for
  // any other index.
  int GetDatePart(int index) const;
  // Writes the year, month or day (a TDatePart) of the shown date, lays out the
  // month again, notifies OnChange once and repaints, even when the value is
  // the one already shown. A value below 1 or another index does nothing.
  // Throws EConvertError "Invalid argument to date encode" when the parts form
  // no date; then nothing has changed and nobody is notified.
  void SetDatePart(int index, int value);
  // The day of the shown month in that cell, or -1.
  int CellDay(int col, int row) const;

  // A month forward or back, the day cut to the new month's length. Writes
  // year, day and month in that order, so OnChange fires three times. Throws
  // EConvertError, with nothing changed, past December 9999 or before
  // January of year 1.
  void GoNextMonth();
  void GoPrevMonth();

  // The local date when the control was created; never updated.
  TDateTime Today() const { return FToday; }

  // Reads the bound date field of every record of the bound data set into
  // the data-day list (leaving out values that are no day of years 1 to
  // 9999: not a number, infinite or out of range, as a damaged file holds) (with the data set's controls disabled), then makes
  // the record that was current current again, found by its date; when no
  // record has that date (an empty data set, a new record), appends a new
  // one, left unfilled in insert state. Needs an open data set whose
  // DataField names a field; otherwise throws EDatabaseError. When the scan
  // fails the list stays as it was and the error passes on.
  void LoadDataDays();
  // How many dates the data-day list holds.
  int DataDayCount() const { return FDataDayCount; }
  // Whether `day` equals one of the stored dates exactly (a stored date with
  // a time of day matches no whole day).
  bool IsDataDay(TDateTime day) const;

  std::string DataField() const;
  void SetDataField(const std::string& name);
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);

  TColor PrevDaysCol() const { return FPrevDaysCol; }
  void SetPrevDaysCol(TColor colour) { SetDaysColour(1, colour); }
  TColor NextDaysCol() const { return FNextDaysCol; }
  void SetNextDaysCol(TColor colour) { SetDaysColour(2, colour); }
  TColor DataDaysCol() const { return FDataDaysCol; }
  void SetDataDaysCol(TColor colour) { SetDaysColour(3, colour); }

  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent handler) { FOnChange = std::move(handler); }

 protected:
  // Paints one cell: weekday names in the header, day numbers in coloured
  // boxes, the white ring around today.
  virtual void PaintCell(int col, int row, const TRect& rect, TGridDrawState state);
  // Only cells that hold a day of the shown month may become current.
  virtual bool CanSelectCell(int col, int row);
  // Lays out the shown month and puts the current cell on the shown day,
  // without a pick, then repaints. A zero shown date only repaints.
  virtual void RebuildMonth();
  // Calls OnChange when it is assigned.
  virtual void NotifyChange();
  // Writes colour index 1 (PrevDaysCol), 2 (NextDaysCol) or 3 (DataDaysCol),
  // then notifies and repaints; another index does nothing.
  void SetDaysColour(int index, TColor colour);

  // Stores the dates of the days that have data, as a scan of the bound data
  // set does: every one that is a day of years 1 to 9999.
  void SetDataDays(const TDateTime* days, int count);

  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
  bool SelectCell(int col, int row) override;
  // The pick's reaction: after OnClick, selects the day in the current cell.
  void Click() override;
  // Sizes columns and rows so that seven of each fill the client area.
  void WMSize(int width, int height) override;

 private:
  void StepMonth(int months);
  bool HasDataSet() const;

  TColor FPrevDaysCol = clRed;
  TColor FNextDaysCol = clBlue;
  TColor FDataDaysCol = clGray;
  TFieldDataLink* FDataLink = nullptr;
  TDateTime FShownDate = 0;
  TNotifyEvent FOnChange;
  int FFirstDayOffset = 0;
  // Sorted, so that the painter finds a day without walking the list; a
  // user past three months of records has more days than any fixed array.
  std::vector<TDateTime> FDataDays;
  int FDataDayCount = 0;  // always FDataDays.size()
  TDateTime FToday = 0;
};
