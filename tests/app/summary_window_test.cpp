// The summary window, driven from the main window offscreen: reached by F8
// and the calendar's context menu only with a base open, showing the month
// the calendar shows with the same figures as `dovekdb summary`, the shown
// day's pending change included, and saving CSV and PDF.
#include <QApplication>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSettings>

#include "app/summary_window.h"
#include "tests/app/day_book_window.h"
#include "tests/support/run_tool.h"

#ifndef DOVEKDB_EXE
#define DOVEKDB_EXE ""  // built without the tool: the comparisons are skipped
#endif

namespace {

class Summary : public DayBookWindow {
 protected:
  // Searches the application's top-level widgets by type, as the tests hold no pointer to the
  // window. Hidden ones are passed over, so a summary that was closed but still exists does not
  // count as shown. Gives null when there is none.
  TSummaryWindow* Shown() const {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* s = dynamic_cast<TSummaryWindow*>(w); s && s->isVisible()) return s;
    return nullptr;
  }
  void PressF8() { QTest::keyClick(form_.get(), Qt::Key_F8); }
  // The calendar's context menu, as a right click opens it.
  QMenu* CalendarMenu() {
    // The event carries the same point twice, in the calendar's own coordinates and in the
    // screen's.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 40), form_->DBCal->mapToGlobal(QPoint(20, 40)));
    QApplication::sendEvent(form_->DBCal, &event);
    // sendEvent returns after the handler has run, so the menu can be looked up at once by its
    // object name among the form's descendants. Callers check for null.
    return form_->findChild<QMenu*>(QStringLiteral("CalendarMenu"));
  }
  // The tool is a separate process that reads the base from disk, so it counts only what has been
  // written to the file. The two rates are fixed here and must equal those the window uses, or the
  // deductions differ. Without the tool the object is empty.
  QJsonObject Command(const std::string& path, const QDate& from, const QDate& to) {
    if (std::string(DOVEKDB_EXE).empty()) return {};
    const std::string out = dovek::testing::toolOutput(
        {DOVEKDB_EXE, "summary", path, "--from", from.toString(Qt::ISODate).toStdString(), "--to",
         to.toString(Qt::ISODate).toStdString(), "--format", "json", "--mile-rate", "0.655", "--meal-rate", "9.5"});
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
  }
  // Every figure the window shows against the command's JSON.
  void ExpectSameFigures(TSummaryWindow& w, const QJsonObject& json) {
    // The rows of "days" are, in order, days, meal days, lodging days, expenses and mileage. The
    // last two also have a sum in column 2: the expense total and the miles.
    EXPECT_EQ(w.Cell("days", 0, 1), QString::number(json["days"].toInt()));
    EXPECT_EQ(w.Cell("days", 1, 1), QString::number(json["meal_days"].toInt()));
    EXPECT_EQ(w.Cell("days", 2, 1), QString::number(json["lodging_days"].toInt()));
    EXPECT_EQ(w.Cell("days", 3, 1), QString::number(json["expenses"]["count"].toInt()));
    EXPECT_EQ(w.Cell("days", 3, 2), QString::number(json["expenses"]["total"].toInt()));
    EXPECT_EQ(w.Cell("days", 4, 1), QString::number(json["mileage"]["trips"].toInt()));
    EXPECT_EQ(w.Cell("days", 4, 2), QString::number(json["mileage"]["miles"].toInt()));
    // Row i is held against entry i, so the order of the names must agree as well as the figures.
    const QJsonArray locations = json["locations"].toArray();
    for (int i = 0; i < locations.size(); ++i) {
      EXPECT_EQ(w.Cell("locations", i, 0), locations[i]["name"].toString());
      EXPECT_EQ(w.Cell("locations", i, 1), QString::number(locations[i]["days"].toInt()));
    }
    // The row after the last location must be blank, which catches a window listing more locations
    // than the command.
    EXPECT_EQ(w.Cell("locations", int(locations.size()), 0), QString());
    const QJsonArray methods = json["expenses"]["by_method"].toArray();
    for (int i = 0; i < methods.size(); ++i) {
      EXPECT_EQ(w.Cell("methods", i, 0), methods[i]["name"].toString());
      EXPECT_EQ(w.Cell("methods", i, 2), QString::number(methods[i]["total"].toInt()));
    }
    const QJsonArray vehicles = json["mileage"]["by_vehicle"].toArray();
    for (int i = 0; i < vehicles.size(); ++i) {
      EXPECT_EQ(w.Cell("vehicles", i, 0), vehicles[i]["name"].toString());
      EXPECT_EQ(w.Cell("vehicles", i, 2), QString::number(vehicles[i]["miles"].toInt()));
    }
    // The total is compared as text with two decimals, so 12.5 in the JSON must appear as "12.50".
    EXPECT_EQ(w.Cell("deductions", 3, 2), QString::number(json["deductions"]["total"].toDouble(), 'f', 2));
  }

  // Each test has its own folder of files, so a change written to the copied base does not reach
  // another test.
  daybooktest::Files files_;
};

TEST_F(Summary, NothingBeforeABaseIsOpen) {
  Start(2026, 10, 15);
  PressF8();
  EXPECT_EQ(Shown(), nullptr);
  // The menu opens even with no base; its single action is there but disabled.
  QMenu* menu = CalendarMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_FALSE(menu->actions()[0]->isEnabled());
  menu->close();
}

TEST_F(Summary, F8ShowsTheShownMonthWithTheCommandsFiguresAndThePendingChange) {
  if (std::string(DOVEKDB_EXE).empty()) GTEST_SKIP() << "built without dovekdb";
  // Stored before the summary is opened, with the same rates that Command passes. The lodging rate
  // is left empty because the command is given none.
  QSettings().setValue("summary/mileRate", "0.655");
  QSettings().setValue("summary/mealRate", "9.5");
  QSettings().setValue("summary/lodgingRate", "");
  const std::string path = files_.CopyOf("dovek-sample2000.mdb");
  Start(2026, 10, 15);
  OpenBase(path);
  ASSERT_TRUE(form_->BaseOpen());
  const QDate first(2026, 10, 1), last(2026, 10, 31);
  // The baseline, taken before the tick, against which the change of one meal day is measured.
  const QJsonObject before = Command(path, first, last);

  // A meal deduction ticked on the shown day and not yet written: the
  // summary writes it first and counts it.
  GoTo(2026, 10, 5);
  // The click toggles the box, so the expected change depends on how the day stood: one meal day
  // fewer if it was ticked, one more if not.
  const bool hadMeal = form_->DBCheckBoxMeal->State() == TCheckBoxState::cbChecked;
  QTest::mouseClick(form_->DBCheckBoxMeal->InputWidget(), Qt::LeftButton, {}, QPoint(6, 8));
  PressF8();
  TSummaryWindow* window = Shown();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Note(), QString());
  // Run only after F8. The tool sees the new tick only if opening the summary has already written
  // it to the file.
  const QJsonObject after = Command(path, first, last);
  EXPECT_EQ(after["meal_days"].toInt(), before["meal_days"].toInt() + (hadMeal ? -1 : 1));
  ExpectSameFigures(*window, after);

  // A period far wider than the shown month checks that the figures are worked out again for the
  // dates given.
  const QDate from(2000, 1, 1), to(2030, 12, 31);
  window->SetPeriod(from, to);
  ExpectSameFigures(*window, Command(path, from, to));
  window->close();
}

TEST_F(Summary, TheContextMenuOpensItAndItSavesCsvAndPdf) {
  const std::string path = files_.CopyOf("dovek-sample2000.mdb");
  Start(2026, 10, 15);
  OpenBase(path);
  QMenu* menu = CalendarMenu();
  ASSERT_NE(menu, nullptr);
  // Triggering a disabled action does nothing, so this is checked first; otherwise the failure
  // would appear only as a missing window.
  ASSERT_TRUE(menu->actions()[0]->isEnabled());
  menu->actions()[0]->trigger();
  TSummaryWindow* window = Shown();
  ASSERT_NE(window, nullptr);
  window->SetRates("0.5", "", "10");
  // Read through a new QSettings object, so the rate must have been stored by SetRates itself and
  // not when the window closes.
  EXPECT_EQ(QSettings().value("summary/mileRate").toString(), "0.5");
  ASSERT_TRUE(window->SaveCsvTo(QString::fromStdString(files_.Path("s.csv"))));
  const std::string csv = dovek::testing::fileText(files_.Path("s.csv"));
  // The CSV row has an empty second field, and its count must be the one the window displays.
  EXPECT_NE(csv.find("days,," + window->Cell("days", 0, 1).toStdString()), std::string::npos) << csv;
  ASSERT_TRUE(window->SavePdfTo(QString::fromStdString(files_.Path("s.pdf"))));
  // The PDF is checked by the text pdftotext extracts from it. The period must be the whole month
  // of the starting date, 15 October 2026, hence the 1st to the 31st.
  const std::string text = dovek::testing::toolOutput({"pdftotext", files_.Path("s.pdf"), "-"});
  EXPECT_NE(text.find("2026-10-01 to 2026-10-31"), std::string::npos);
  // The folder "missing" is never created, so the file cannot be opened, and the failure must come
  // back as false.
  EXPECT_FALSE(window->SaveCsvTo(QString::fromStdString(files_.Path("missing/s.csv"))));
  window->close();
}

}  // namespace
