// The calendar's rendered pixels: each kind of cell in its colours, the
// weekday header, and the white ring around today.
#include <gtest/gtest.h>

#include <vector>

#include <QImage>
#include <QLocale>
#include <QPainter>

#include "tests/calendar/calendar_fixture.h"

namespace caltest {
namespace {

constexpr TColor kBackground = 0x00C0FFC0;  // the control's Color: pale green

class FakeDataSet : public TDataSet {
 public:
  FakeDataSet() : TDataSet(nullptr) {}
};

// Shows April 2024 with today the 15th and the 10th selected; the data days
// are 5 April (on or before today), 20 April (after today) and 8 April at
// noon, which is no whole day.
class CalendarPaint : public CalendarFixture {
 protected:
  CalendarPaint() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    GetFormatSettings();
    cal.SetColor(kBackground);
    TFont font;
    font.Name = "DejaVu Sans";
    font.Height = 11;
    font.Color = clBlack;
    cal.SetFont(font);
    source.SetDataSet(&dataSet);
    cal.SetDataSource(&source);
    const std::vector<TDateTime> days{EncodeDate(2024, 4, 5), EncodeDate(2024, 4, 20),
                                      EncodeDate(2024, 4, 8) + 0.5, EncodeDate(2024, 5, 5)};
    cal.SetDataDays(days.data(), static_cast<int>(days.size()));
    Show(2024, 4, 10);
  }
  ~CalendarPaint() override {
    QLocale::setDefault(savedLocale);
    GetFormatSettings();
  }

  static QRgb Rgb(TColor c) { return ColorToQColor(c).rgb(); }

  QImage Grab() const { return cal.grab().toImage().convertToFormat(QImage::Format_RGB32); }

  // The cell as the painter should leave it: the grid's fill, then the text
  // centred on the cell and clipped to its box, which is filled first.
  QImage ExpectedCell(int col, int row, const TRect& box, TColor fill, TColor boxColour,
                      TColor fontColour, const std::string& text) const {
    const TRect cell = cal.CellRect(col, row);
    QImage image(cell.Width(), cell.Height(), QImage::Format_RGB32);
    QPainter painter(&image);
    painter.translate(-cell.Left, -cell.Top);
    TCanvas canvas(painter);
    canvas.Font() = cal.Font();
    canvas.Font().Color = fontColour;
    canvas.Brush().Color = fill;
    canvas.FillRect(cell);
    canvas.Brush().Color = boxColour;
    const int x = cell.Left + (cell.Width() - canvas.TextWidth(text)) / 2;
    const int y = cell.Top + (cell.Height() - canvas.TextHeight(text)) / 2;
    canvas.TextRect(box, x, y, text);
    return image;
  }

  QImage CellOf(const QImage& shot, int col, int row) const {
    const TRect r = cal.CellRect(col, row);
    return shot.copy(r.Left, r.Top, r.Width(), r.Height());
  }

  static TRect DayBox(const TRect& r) { return {r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2}; }

  // Checks a day cell (not today's) pixel for pixel.
  void ExpectDayCell(const QImage& shot, int col, int row, TColor fill, TColor box, TColor font) {
    const int day = cal.CellDay(col, row);
    const std::string text = day == -1 ? "" : std::to_string(day);
    const TRect r = cal.CellRect(col, row);
    EXPECT_EQ(CellOf(shot, col, row), ExpectedCell(col, row, DayBox(r), fill, box, font, text))
        << "cell " << col << "," << row;
  }

  // Pixels of `colour` in the cell, counted inside and outside the columns
  // [left, right) of the cell.
  std::pair<int, int> CountColour(const QImage& shot, int col, int row, TColor colour, int left,
                                  int right) const {
    const TRect r = cal.CellRect(col, row);
    int inside = 0, outside = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        if (shot.pixel(x, y) == Rgb(colour)) ++(x >= left && x < right ? inside : outside);
    return {inside, outside};
  }

  QLocale savedLocale;
  FakeDataSet dataSet;
  TDataSource source{nullptr};
};

// April 2024: day d sits at column d mod 7, row d div 7 + 1.
TEST_F(CalendarPaint, EachKindOfDayCellInItsColours) {
  const QImage shot = Grab();
  ExpectDayCell(shot, 3, 1, kBackground, clRed, clBlack);   // 3 April: past
  ExpectDayCell(shot, 5, 1, kBackground, clGray, clBlack);  // 5 April: data day, past
  ExpectDayCell(shot, 1, 2, kBackground, clRed, clBlack);   // 8 April: stored with a time
  ExpectDayCell(shot, 3, 2, clHighlight, clHighlight, clHighlightText);  // 10 April: selected
  ExpectDayCell(shot, 6, 3, kBackground, clBlue, clBlack);  // 20 April: data day, future
  ExpectDayCell(shot, 1, 4, kBackground, clBlue, clBlack);  // 22 April: future
  ExpectDayCell(shot, 0, 1, kBackground, kBackground, clBlack);  // before the 1st
  ExpectDayCell(shot, 3, 5, kBackground, kBackground, clBlack);  // after the 30th
  // The gap under a day row shows the control's colour.
  const TRect r = cal.CellRect(3, 1);
  EXPECT_EQ(shot.pixel(r.Left + 5, r.Bottom), Rgb(kBackground));
}

TEST_F(CalendarPaint, TheHeaderShowsWeekdayNamesFromSundayOnARaisedStrip) {
  const QImage shot = Grab();
  const std::vector<std::string> names{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  for (int col = 0; col < 7; ++col) {
    const TRect r = cal.CellRect(col, 0);
    const QImage expected = ExpectedCell(col, 0, r, clBtnFace, kBackground, clBlack, names[col]);
    const QImage got = CellOf(shot, col, 0);
    // Between the raised edge's top and bottom lines.
    EXPECT_EQ(got.copy(0, 1, r.Width(), r.Height() - 2), expected.copy(0, 1, r.Width(), r.Height() - 2))
        << names[col];
    EXPECT_EQ(shot.pixel(r.Left + 1, r.Top), Rgb(clBtnHighlight));
    EXPECT_EQ(shot.pixel(r.Left + 1, r.Bottom - 1), Rgb(clBtnShadow));
    EXPECT_EQ(shot.pixel(r.Left + 1, r.Bottom), Rgb(clBlack));  // the line under the header
  }
  const TRect sunday = cal.CellRect(0, 0);
  EXPECT_NE(CellOf(shot, 0, 0),
            ExpectedCell(0, 0, sunday, clBtnFace, kBackground, clBlack, "Mon"));
}

TEST_F(CalendarPaint, TodayGetsAWhiteRingAndItsNumberOnlyInTheNarrowMiddleBox) {
  const QImage shot = Grab();
  const TRect r = cal.CellRect(1, 3);  // the 15th
  const int mid = r.Top + r.Height() / 2;
  EXPECT_EQ(shot.pixel(r.Left, mid), Rgb(kBackground));           // the frame
  EXPECT_EQ(shot.pixel(r.Left + 2, r.Top), Rgb(kBackground));     // outside the ellipse
  EXPECT_EQ(shot.pixel(r.Left + 2, mid), Rgb(clWhite));           // the ring's left side
  EXPECT_EQ(shot.pixel(r.Right - 1, mid), Rgb(clWhite));          // and its right side
  EXPECT_EQ(shot.pixel(r.Left + 6, mid), Rgb(clRed));             // filled: a past day
  // The box is filled too: only the box colour and the text in it.
  for (int y = r.Top + 2; y < r.Bottom - 2; ++y)
    for (int x = r.Left + 20; x < r.Right - 20; ++x)
      EXPECT_TRUE(shot.pixel(x, y) == Rgb(clRed) || shot.pixel(x, y) == Rgb(clBlack)) << x << "," << y;
  // Of "15" only the 5-pixel strip in the middle shows.
  const auto [inStrip, elsewhere] = CountColour(shot, 1, 3, clBlack, r.Left + 20, r.Right - 20);
  EXPECT_GT(inStrip, 0);
  EXPECT_EQ(elsewhere, 0);
}

TEST_F(CalendarPaint, TodaySelectedIsRingedInTheSelectionColours) {
  cal.SetDatePart(dpDay, 15);
  const QImage shot = Grab();
  const TRect r = cal.CellRect(1, 3);
  const int mid = r.Top + r.Height() / 2;
  EXPECT_EQ(shot.pixel(r.Left, mid), Rgb(clHighlight));
  EXPECT_EQ(shot.pixel(r.Left + 2, mid), Rgb(clWhite));
  EXPECT_EQ(shot.pixel(r.Left + 6, mid), Rgb(clHighlight));
  const auto [inStrip, elsewhere] = CountColour(shot, 1, 3, clHighlightText, r.Left + 20, r.Right - 20);
  EXPECT_GT(inStrip, 0);
  EXPECT_GT(elsewhere, 0);  // the white ring, in the highlight text's white
  // The 10th is now an ordinary past day.
  ExpectDayCell(shot, 3, 2, kBackground, clRed, clBlack);
}

TEST_F(CalendarPaint, TodayAsADataDayIsRingedInTheDataColour) {
  const TDateTime today = EncodeDate(2024, 4, 15);
  cal.SetDataDays(&today, 1);
  cal.Repaint();
  const QImage shot = Grab();
  const TRect r = cal.CellRect(1, 3);
  EXPECT_EQ(shot.pixel(r.Left + 6, r.Top + r.Height() / 2), Rgb(clGray));
  ExpectDayCell(shot, 5, 1, kBackground, clRed, clBlack);  // 5 April is no longer listed
}

TEST_F(CalendarPaint, NarrowCellsHideTodaysNumberButKeepTheRing) {
  cal.resize(7 * 40 + 6, 98);  // columns of 40 pixels
  ASSERT_EQ(cal.DefaultColWidth(), 40);
  const QImage shot = Grab();
  const TRect r = cal.CellRect(1, 3);
  const auto [inStrip, elsewhere] = CountColour(shot, 1, 3, clBlack, r.Left, r.Right);
  EXPECT_EQ(inStrip + elsewhere, 0);
  EXPECT_EQ(shot.pixel(r.Left + 2, r.Top + r.Height() / 2), Rgb(clWhite));
}

struct OtherMonth {
  int year, month;
  TColor colour;  // of every unselected day cell without data
};

class CalendarPaintOtherMonths : public CalendarPaint, public ::testing::WithParamInterface<OtherMonth> {};

TEST_P(CalendarPaintOtherMonths, HaveNoRingAndOneColourForAllDays) {
  const OtherMonth m = GetParam();
  Show(m.year, m.month, 10);
  const QImage shot = Grab();
  for (int row = 1; row < 7; ++row)
    for (int col = 0; col < 7; ++col) {
      const int day = cal.CellDay(col, row);
      if (day == 10) continue;
      const TColor box = day == -1 ? kBackground : m.colour;
      ExpectDayCell(shot, col, row, kBackground, box, clBlack);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CalendarPaintOtherMonths,
                         ::testing::Values(OtherMonth{2024, 3, clRed}, OtherMonth{2024, 5, clBlue},
                                           OtherMonth{2023, 4, clRed}, OtherMonth{2025, 4, clBlue},
                                           OtherMonth{2023, 12, clRed}, OtherMonth{2025, 1, clBlue}));

TEST_F(CalendarPaint, WithoutADataSetNoDayIsADataDay) {
  source.SetDataSet(nullptr);
  cal.Repaint();
  ExpectDayCell(Grab(), 5, 1, kBackground, clRed, clBlack);
  cal.SetDataSource(nullptr);
  cal.Repaint();
  ExpectDayCell(Grab(), 5, 1, kBackground, clRed, clBlack);
  cal.SetDataSource(&source);
  source.SetDataSet(&dataSet);
  cal.SetDataDays(nullptr, 0);
  cal.Repaint();
  ExpectDayCell(Grab(), 5, 1, kBackground, clRed, clBlack);
}

TEST_F(CalendarPaint, TheSelectedDayKeepsTheSelectionColoursWhileFocused) {
  cal.setFocus();
  ASSERT_TRUE(cal.hasFocus());
  const QImage shot = Grab();
  const TRect r = cal.CellRect(3, 2);
  EXPECT_EQ(shot.pixel(r.Left + 4, r.Top + 4), Rgb(clHighlight));
  EXPECT_EQ(shot.pixel(r.Left, r.Top), Rgb(clHighlight) ^ 0x00FFFFFF);  // the dotted focus frame
}

TEST_F(CalendarPaint, ColoursFollowTheirProperties) {
  cal.SetPrevDaysCol(clNavy);
  cal.SetNextDaysCol(clWhite);
  cal.SetDataDaysCol(0x00336699);
  const QImage shot = Grab();
  ExpectDayCell(shot, 3, 1, kBackground, clNavy, clBlack);
  ExpectDayCell(shot, 5, 1, kBackground, 0x00336699, clBlack);
  ExpectDayCell(shot, 1, 4, kBackground, clWhite, clBlack);
}

}  // namespace
}  // namespace caltest
