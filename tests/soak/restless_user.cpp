// The restless user's steps, the window they are played on, and the checks
// after each step (see restless_user.h).
#include "tests/soak/restless_user.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "app/dovek.h"
#include "app/summary_window.h"
#include "jet/db/database.h"
#include "jet/pager/os_file.h"
#include "platform/widgets/Dialogs.h"
#include "tests/support/run_tool.h"

#ifndef DOVEKDB_EXE
#define DOVEKDB_EXE ""  // built without the tool: the files are not checked
#endif

namespace soak {

// ---- steps as text -----------------------------------------------------------------------

namespace {

// Indexed by the number of the Act, in ToText and back again in FromText, so the names must stand
// in the order of the enumerators. A new act needs its name at the same place, or steps are
// written and read as others.
constexpr const char* kActNames[] = {
    "ClickDay",   "ArrowKey",  "MonthStep", "TickMeal", "TickLodging",  "ChooseLocation",
    "TypeExpense", "TypeMileage", "DeleteRow", "ListEntry", "Summary", "OpenOther",
    "OpenSame",   "Reopen",    "RefuseWrites", "AllowWrites", "SecondReader"};

}  // namespace

// One line per step. The text comes last because it may hold spaces, as in "s345n7|payee 5|120"; a
// line break in it would split the step in two.
std::string ToText(const Steps& steps) {
  std::ostringstream out;
  for (const Step& s : steps)
    out << kActNames[static_cast<int>(s.act)] << ' ' << s.a << ' ' << s.b << ' ' << s.text << '\n';
  return out.str();
}

// The reverse of ToText, which also passes over blank lines and lines that start with "#", so that
// a list of steps can carry remarks. An unknown name throws instead of being skipped, as a list
// short of a step would play differently.
Steps FromText(const std::string& text) {
  Steps steps;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string name;
    Step s;
    words >> name >> s.a >> s.b;
    // Blanks before the text are dropped and the rest of the line is taken whole, inner spaces
    // included.
    std::getline(words >> std::ws, s.text);
    const auto* found = std::find(std::begin(kActNames), std::end(kActNames), name);
    if (found == std::end(kActNames)) throw std::runtime_error("no step is called " + name);
    s.act = static_cast<Act>(found - std::begin(kActNames));
    steps.push_back(s);
  }
  return steps;
}

// ---- random steps --------------------------------------------------------------------------

Steps RandomSteps(std::uint64_t seed, int count) {
  // Everything random is drawn from this one generator, step after step, so a seed brings the same
  // steps again, and a smaller count gives the beginning of the same list.
  std::mt19937_64 random(seed);
  // A number from 0 to n - 1; n must be above zero.
  const auto upTo = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
  // How often each act comes, as a user's hands go: mostly days and typing.
  const std::vector<std::pair<Act, int>> weights = {
      {Act::ClickDay, 18},   {Act::ArrowKey, 5},   {Act::MonthStep, 5},   {Act::TickMeal, 8},
      {Act::TickLodging, 6}, {Act::ChooseLocation, 5}, {Act::TypeExpense, 12}, {Act::TypeMileage, 8},
      {Act::DeleteRow, 3},   {Act::ListEntry, 3},  {Act::Summary, 5},     {Act::OpenOther, 1},
      {Act::OpenSame, 1},    {Act::Reopen, 1},     {Act::RefuseWrites, 2}, {Act::AllowWrites, 3},
      {Act::SecondReader, 1}};
  // The weights add up to 87, so ClickDay comes about 18 times in 87. The sum is taken here so
  // that a weight can be changed without touching anything else.
  int total = 0;
  for (const auto& w : weights) total += w.second;
  // Numbers as people type them, now and then one no column takes.
  const auto amount = [&]() -> std::string {
    // Seven of the twelve cases give a plain number from 0 to 499. The first is too large for 32
    // bits, and the empty one makes TypeRow leave the cell untouched.
    switch (upTo(12)) {
      case 0: return "99999999999";
      case 1: return "-" + std::to_string(upTo(50));
      case 2: return "";
      case 3: return std::to_string(upTo(9)) + "x,-" + std::to_string(upTo(9));  // junk
      case 4: return "+-+";
      default: return std::to_string(upTo(500));
    }
  };
  Steps steps;
  for (int i = 0; i < count; ++i) {
    // Walks the weights until the pick falls inside one. A pick of 20 is not below 18, so 18 is
    // taken off, and the 2 left is below 5: ArrowKey. As the pick is below the total, some act is
    // found.
    int pick = upTo(total);
    Act act = weights.front().first;
    for (const auto& w : weights) {
      if (pick < w.second) { act = w.first; break; }
      pick -= w.second;
    }
    Step s;
    s.act = act;
    // Marks the text with the seed and the step: step 7 of seed 12345 types "s345n7". The number
    // differs for each step of a run, so a row in a failure report can be traced to the step that
    // typed it.
    const std::string token = "s" + std::to_string(seed % 1000) + "n" + std::to_string(i);
    switch (act) {
      // May be past the end of a short month; ClickDay brings it down to the last day.
      case Act::ClickDay: s.a = 1 + upTo(31); break;
      case Act::ArrowKey: s.a = upTo(4); break;
      case Act::MonthStep: s.a = upTo(2) ? 1 : -1; break;
      case Act::ChooseLocation: s.a = upTo(8); break;
      case Act::Summary: s.a = upTo(2) ? 0 : 1 + upTo(3); break;
      case Act::TypeExpense:
        // Two choices in one number, taken apart by TypeRow: the low two bits say how the row is
        // started, the next two how it is left.
        s.a = upTo(16);
        s.text = token + "|payee " + std::to_string(upTo(9)) + "|" + amount();
        break;
      case Act::TypeMileage: {
        const int start = upTo(90000);
        s.a = upTo(16);
        // Seven times in eight the end is the start plus 0 to 899, so it is not below it;
        // otherwise it comes from amount and may be junk or empty.
        s.text = std::to_string(start) + "|" + (upTo(8) ? std::to_string(start + upTo(900)) : amount()) +
                 "|" + token;
        break;
      }
      case Act::DeleteRow: s.a = upTo(2); s.b = upTo(4) ? 1 : 0; break;
      case Act::ListEntry: s.a = upTo(3); s.b = upTo(3) ? 1 : 0; s.text = "entry " + token; break;
      default: break;
    }
    steps.push_back(s);
  }
  return steps;
}

// ---- what a file holds, day by day -------------------------------------------------------

namespace {

// Stands for null in the texts of the file and of the screen alike, so that the two compare equal,
// and keeps null apart from an empty text.
constexpr const char* kNull = "-";

// Must give the same text as the screen side in ScreenDay, since the two are compared as strings.
// Types not listed here become "?", so a column of such a type could not be compared, nor used as
// a row key.
std::string ValueText(const jet::Value& v) {
  if (jet::isNull(v)) return kNull;
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "1" : "0";
  if (const auto* i = std::get_if<std::int32_t>(&v)) return std::to_string(*i);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return "?";
}

std::string FieldText(const TField* f) {
  if (f->IsNull()) return kNull;
  return f->AsString();
}

// One day as the file holds it, or as the screen shows it: the day record
// ("Meal|Lodging|Location", empty when there is none) and the rows, sorted.
struct Day {
  std::string main;
  std::vector<std::string> expenses, mileage;
  // Compares the rows in order, which is why both ReadFile and ScreenDay sort them first.
  bool operator==(const Day&) const = default;
  bool Empty() const { return main.empty() && expenses.empty() && mileage.empty(); }
};

std::string Describe(const Day& d) {
  std::string text = "day record [" + d.main + "] expenses [";
  for (const auto& e : d.expenses) text += e + "; ";
  text += "] mileage [";
  for (const auto& m : d.mileage) text += m + "; ";
  return text + "]";
}

// The file: each day's contents, and each row's key with its date.
struct FileState {
  std::map<double, Day> days;
  std::map<std::pair<std::string, std::int64_t>, double> rowDates;
  std::string damage;  // a rule the file itself breaks
};

// Opens the file afresh through the database layer, past the window and its data sets, so the
// result is what has really been written and not what the window believes.
FileState ReadFile(const std::string& path) {
  FileState state;
  auto db = jet::Database::open(path);
  struct Table {
    const char* name;
    const char* key;
    const char* date;
    std::vector<const char*> columns;
  };
  // The key column decides how a row is treated: nullptr marks the day records, of which a date
  // may have one; an empty name marks rows known by their place; any other name is the column that
  // holds the row's number.
  const Table tables[] = {
      {"Main", nullptr, "Date", {"Meal", "Lodging", "Location"}},
      {"Expenses", "expenses_no", "date", {"description", "payee", "amount", "pmt_method"}},
      // No key: a mileage row is known by where it lies in the file.
      {"Milage", "", "date", {"start_milage", "end_milage", "reason", "vehicle"}},
  };
  for (const Table& t : tables) {
    const jet::TableDef& def = db->table(t.name);
    // Finds a column by name without regard to case. A missing one throws, since an index of -1
    // would read outside the row.
    const auto position = [&](const char* column) {
      for (std::size_t i = 0; i < def.columns.size(); ++i)
        if (QString::fromStdString(def.columns[i].name).compare(column, Qt::CaseInsensitive) == 0)
          return static_cast<int>(i);
      throw std::runtime_error(std::string("no column ") + column + " in " + t.name);
    };
    const int date = position(t.date);
    const int key = t.key && *t.key ? position(t.key) : -1;
    std::vector<int> columns;
    for (const char* c : t.columns) columns.push_back(position(c));
    jet::TableCursor cursor = db->scan(def);
    while (cursor.next()) {
      const jet::Row& row = cursor.values();
      const auto* stamp = std::get_if<jet::DateTime>(&row[date]);
      if (!stamp) continue;  // no day: shown nowhere
      std::string text;
      // An empty first text gets no bar after it. ScreenDay joins its rows by the same rule, so a
      // row still has the same text on both sides; change both together.
      for (int c : columns) text += (text.empty() ? "" : "|") + ValueText(row[c]);
      Day& day = state.days[stamp->days];
      if (!t.key) {
        // The text of a day record has bars in it and so is not empty, which makes a filled main
        // the sign of an earlier record for the same date.
        if (!day.main.empty()) state.damage = "two day records of " + DateToStr(stamp->days);
        day.main = text;
        if (stamp->days != std::floor(stamp->days)) state.damage = "a day record with a time of day";
      } else {
        (std::string(t.name) == "Expenses" ? day.expenses : day.mileage).push_back(text);
        // Page and row in one number: page 5, row 3 gives 1283. Places stay distinct while row
        // numbers are below 256. A row that came to lie elsewhere would count as a new one.
        const std::int64_t id = key >= 0 ? std::stoll(ValueText(row[key]))
                                         : std::int64_t{cursor.location().page} * 256 + cursor.location().row;
        state.rowDates[{t.name, id}] = stamp->days;
      }
    }
  }
  // The order of rows in the file need not be that of the grid, so both are sorted before they are
  // compared.
  for (auto& [date, day] : state.days) {
    std::sort(day.expenses.begin(), day.expenses.end());
    std::sort(day.mileage.begin(), day.mileage.end());
  }
  return state;
}

// The shown day as the day book holds it for the screen: what a write now
// would put into the file.
Day ScreenDay(TDayBook& book) {
  // With no table open the day stays empty, which matches a date the file has nothing for.
  Day day;
  TTable* main = book.Main;
  if (!main->Active()) return day;
  // A new day record that nobody has changed is not expected in the file, so main stays empty.
  // Once it is modified it counts, although it may not be written yet.
  if (!(main->State() == TDataSetState::dsInsert && !main->Modified())) {
    // Null counts as "0", the text ValueText gives for false.
    const auto flag = [](TBooleanField* f) { return f->IsNull() || !f->AsBoolean() ? "0" : "1"; };
    day.main = std::string(flag(book.MainMeal)) + "|" + flag(book.MainLodging) + "|" +
               FieldText(book.MainLocation);
  }
  const auto rows = [](TTable* table, std::vector<TField*> fields) {
    std::vector<std::string> texts;
    for (int r = 1; r <= table->RecordCount(); ++r) {
      // Passes over a new row that is still untouched, for the same reason as the day record
      // above. Records are numbered from 1 here.
      if (table->State() == TDataSetState::dsInsert && !table->Modified() && r == table->RecNo()) continue;
      std::string text;
      for (TField* f : fields) {
        const TVariant v = table->ValueAt(r, f);
        text += (text.empty() ? "" : "|") + (v.IsNull() ? std::string(kNull) : v.AsString());
      }
      texts.push_back(text);
    }
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  // The same columns in the same order as the table list in ReadFile. The calculated total and the
  // looked-up names are left out, as they are not compared with the file.
  day.expenses = rows(book.Expenses, {book.Expensesdescription, book.Expensespayee,
                                      book.Expensesamount, book.Expensespmt_method});
  day.mileage = rows(book.Milage, {book.Milagestart_milage, book.Milageend_milage,
                                   book.Milagereason, book.Milagevehicle});
  return day;
}

}  // namespace

// ---- the window and the checks ---------------------------------------------------------------

namespace {

// Plays steps on a real window through mouse and key events, and after each one reads the files
// again and holds them against a model of every day. Between steps it remembers what the screen
// showed, because the next step that leaves the day has to write exactly that.
class Player {
 public:
  explicit Player(const Options& options) : options_(options) {
    for (const char* name : {"sample.mdb", "other.mdb"}) {
      const std::string path = dir_.filePath(name).toStdString();
      std::filesystem::copy_file(std::string(DOVEK_SAMPLES) + "/dovek-sample2000.mdb", path);
      // The copy can take over the mode of a read-only sample, and the window has to write to it.
      std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
      bases_.push_back(path);
      models_[path] = ReadFile(path).days;
    }
    // A fixed today keeps a run independent of the clock. MonthStep counts its distance from this
    // same month, so the two must be changed together.
    const TDateTime today = EncodeDate(2026, 10, 9);
    SetDateSource([today] { return today; });
    Application->SetErrorBoxPresenter([this](QMessageBox& box) { boxes_.push_back(box.text().toStdString()); });
    // Boxes are answered at once, as nobody is there to press a button. Which answer is given
    // depends on the buttons offered and on answerYes_, which a step must set before it triggers
    // the question.
    SetQuestionBoxPresenter([this](QMessageBox& box) {
      questions_.push_back(box.text().toStdString());
      if (box.standardButtons() & QMessageBox::Cancel)
        return static_cast<int>(answerYes_ ? QMessageBox::Ok : QMessageBox::Cancel);
      if (box.standardButtons() & QMessageBox::No)
        return static_cast<int>(answerYes_ ? QMessageBox::Yes : QMessageBox::No);
      return static_cast<int>(QMessageBox::Ok);
    });
    OpenWindow(bases_[0]);
  }

  ~Player() {
    // The fault is lifted first so that the closing window can write, and the window goes while
    // the presenters still stand. They hold a pointer to this object, so they are removed before
    // it ends.
    jet::os::disarmFault();
    form_.reset();
    SetQuestionBoxPresenter(nullptr);
    Application->SetErrorBoxPresenter(nullptr);
    SetDateSource(nullptr);
  }

  const Tally& tally() const { return tally_; }

  // Checks the untouched file before any step. base0_ is still empty, so no day may differ from
  // the model; the first reading also records which rows were there from the start, and the first
  // shown day is noted.
  std::optional<std::string> Start() { return Checked(Act::SecondReader, false); }

  // Plays one step; what it broke, or nothing.
  std::optional<std::string> Do(const Step& step) {
    // The window is the active one when the user acts on it, as after a
    // popup or another window closed.
    if (QApplication::activeWindow() != form_.get()) {
      form_->activateWindow();
      QApplication::setActiveWindow(form_.get());
      windowLost_ |= !QTest::qWaitForWindowActive(form_.get());
    }
    // The day and base as they were before the step: a step that moves on writes the day it
    // leaves, not the one it arrives at.
    day0_ = book().CurrentDay();
    base0_ = open_;
    boxes_.clear();
    questions_.clear();
    bool mayFail = refusing_;
    switch (step.act) {
      case Act::ClickDay: ClickDay(step.a); break;
      case Act::ArrowKey: {
        const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
        form_->DBCal->setFocus();
        QTest::keyClick(form_->DBCal, keys[step.a & 3]);
        break;
      }
      case Act::MonthStep: {
        // Keeps the calendar within three months of October 2026. In January 2027 the offset is 12
        // + 1 - 10 = 3; a step forward would make 4, so the previous month is clicked instead.
        const int offset = (form_->DBCal->GetDatePart(dpYear) - 2026) * 12 + form_->DBCal->GetDatePart(dpMonth) - 10;
        const bool next = std::abs(offset + step.a) <= 3 ? step.a > 0 : offset < 0;
        QTest::mouseClick((next ? form_->NextMonth : form_->PrevMonth)->InputWidget(), Qt::LeftButton);
        break;
      }
      case Act::TickMeal: ClickBox(form_->DBCheckBoxMeal); break;
      case Act::TickLodging: ClickBox(form_->DBCheckBoxLodging); break;
      case Act::ChooseLocation: ChooseLocation(step.a); break;
      case Act::TypeExpense:
      case Act::TypeMileage: mayFail |= TypeRow(step); break;
      case Act::DeleteRow: {
        TDBGrid* grid = step.a ? form_->DBGrid1 : form_->DBGrid2;
        answerYes_ = step.b != 0;
        grid->InputWidget()->setFocus();
        QTest::keyClick(grid->InputWidget(), Qt::Key_Delete, Qt::ControlModifier);
        break;
      }
      case Act::ListEntry: ListEntry(step); break;
      case Act::Summary: Summary(step.a); break;
      case Act::OpenOther: OpenBase(open_ == bases_[0] ? bases_[1] : bases_[0]); break;
      case Act::OpenSame: OpenBase(open_); break;
      case Act::Reopen: Reopen(); break;
      case Act::RefuseWrites:
        // Sticky, so writes go on failing until AllowWrites, Finish or the destructor lifts the
        // fault. Meanwhile refusing_ lets error boxes pass in Checked.
        jet::os::armFault(jet::os::Op::Write, 1, jet::os::FaultAction::NoPermission, /*sticky=*/true);
        refusing_ = true;
        break;
      case Act::AllowWrites:
        jet::os::disarmFault();
        refusing_ = false;
        break;
      case Act::SecondReader: {
        // Another program reads the base while the window has it open. Its success is what counts;
        // the rows it prints are not compared.
        const auto run = dovek::testing::runTool({"mdb-export", open_, "Expenses"});
        if (run.exitCode != 0) return "mdb-export could not read the open base: " + run.err;
        break;
      }
    }
    // Work the step has queued must be done before the file and the screen are read.
    QApplication::processEvents();
    return Checked(step.act, mayFail);
  }

  // The end: the window closed with writes allowed, both files as the model
  // holds them and sound.
  std::optional<std::string> Finish() {
    jet::os::disarmFault();
    refusing_ = false;
    day0_ = book().CurrentDay();
    base0_ = open_;
    boxes_.clear();
    const bool closed = form_->close();
    if (!closed || !boxes_.empty()) return "the window did not close: " + (boxes_.empty() ? "" : boxes_[0]);
    // What the screen showed after the last step, which closing must have written. The window is
    // then destroyed before the files are checked, so that they are read with nobody holding them
    // open.
    const Day shown = shown_;
    form_.reset();
    if (auto broken = CheckFile(base0_, /*written=*/true, shown)) return broken;
    for (const std::string& base : bases_)
      if (auto broken = CheckSound(base)) return broken;
    return std::nullopt;
  }

 private:
  TDayBook& book() const { return *form_->DayBook; }

  void OpenWindow(const std::string& path) {
    form_.reset(new TForm1(Application));
    // Stands in for the user in the open dialog and picks chosen_, which therefore has to be set
    // before the button is clicked.
    form_->SetDialogRunner([this](TOpenDialog& dialog) {
      dialog.SetFileName(QString::fromStdString(chosen_));
      return true;
    });
    form_->show();
    form_->activateWindow();
    windowLost_ |= !QTest::qWaitForWindowActive(form_.get());
    chosen_ = path;
    QTest::mouseClick(form_->openbase->InputWidget(), Qt::LeftButton);
    open_ = path;
    // Belongs to the day book of this window, so it is repeated for each window that Reopen makes.
    book().PlantFault(options_.plantedFaults);
  }

  void ClickDay(int wanted) {
    // A wanted 31 in a month of 30 days clicks the 30th, so that the step still does something.
    const int day = std::min(wanted, MonthDays(form_->DBCal->GetDatePart(dpYear), form_->DBCal->GetDatePart(dpMonth)));
    for (int row = 1; row < 7; ++row)
      for (int col = 0; col < 7; ++col)
        if (form_->DBCal->CellDay(col, row) == day) {
          const TRect r = form_->DBCal->CellRect(col, row);
          QTest::mouseClick(form_->DBCal, Qt::LeftButton, {},
                            QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
          return;
        }
  }

  static void ClickBox(TDBCheckBox* box) {
    QTest::mouseClick(box->InputWidget(), Qt::LeftButton, {}, QPoint(6, 8));
  }

  void ChooseLocation(int down) {
    auto* combo = static_cast<QComboBox*>(form_->DBLookupComboBox1->InputWidget());
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
    // Without an open list the keys below would have no list to act on, so the step ends here.
    if (!form_->DBLookupComboBox1->DroppedDown()) return;
    for (int i = 0; i < down; ++i) QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
  }

  static void Type(const std::string& text) {
    // The focus is looked up again for each character, because a key may move it to another
    // widget.
    for (const char c : text) QTest::keyClick(QApplication::focusWidget(), c);
  }
  static void Key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

  // Types one row: started by Insert, by Down past the last row or over the
  // current row; left with Tab, Return, Down (the row posted) or Esc. Returns
  // whether the error boxes it brought are those of text no column takes.
  bool TypeRow(const Step& step) {
    const bool expense = step.act == Act::TypeExpense;
    TDBGrid* grid = expense ? form_->DBGrid2 : form_->DBGrid1;
    std::vector<std::string> cells;
    std::stringstream parts(step.text);
    // An empty last part is not delivered: "s1n2|payee 3|" gives two cells. The loop below fills
    // up to three, so the cells can be read by index.
    for (std::string cell; std::getline(parts, cell, '|');) cells.push_back(cell);
    while (cells.size() < 3) cells.emplace_back();
    grid->InputWidget()->setFocus();
    if (QApplication::focusWidget() == nullptr) return false;
    // The low two bits of the step: 1 inserts, 2 goes past the last row, 0 and 3 type over the
    // current row from its first cell. With 6, binary 0110, the row is started past the end and
    // left with Return.
    switch (step.a & 3) {
      case 1: Key(Qt::Key_Insert); break;
      case 2:  // past the last row
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
        Key(Qt::Key_Down);
        break;
      default: Key(Qt::Key_Home); break;
    }
    const auto cell = [&](const std::string& text) {
      if (text.empty()) return;
      Type(text);
      Key(Qt::Key_Tab);
    };
    if (expense) {
      cell(cells[0]);
      cell(cells[1]);
      cell(cells[2]);
    } else {
      cell(cells[0]);
      cell(cells[1]);
      Key(Qt::Key_Tab);  // past the calculated total
      cell(cells[2]);
    }
    // Text no integer column takes (junk, or a number out of range) is told
    // in a box; the user then gives the cell up.
    const bool refusedText =
        !boxes_.empty() && std::all_of(boxes_.begin(), boxes_.end(), [](const std::string& box) {
          // A single box of another kind makes the whole result false, and Checked then reports it
          // unless writes are being refused.
          return box.find("is not a valid integer value") != std::string::npos ||
                 box.find("The allowed range is") != std::string::npos;
        });
    if (refusedText) {
      Key(Qt::Key_Escape);
      Key(Qt::Key_Escape);
    }
    // The default leaves the row as it stands, perhaps still being edited, so that a later step
    // has to deal with it.
    switch ((step.a >> 2) & 3) {
      case 1: Key(Qt::Key_Return); break;
      case 2: Key(Qt::Key_Down); break;
      case 3: Key(Qt::Key_Escape); break;
      default: break;
    }
    return refusedText;
  }

  void ListEntry(const Step& step) {
    TButton* news[] = {form_->new_loc, form_->new_pay, form_->new_veh};
    TEdit* edits[] = {form_->new_locEdit, form_->new_payEdit, form_->new_vehEdit};
    TButton* saves[] = {form_->save_loc, form_->save_pay, form_->save_veh};
    TButton* cancels[] = {form_->cancel_loc, form_->cancel_pay, form_->cancel_veh};
    // One index into four parallel arrays, which must keep the order location, payment, vehicle. A
    // button that is hidden makes the step do nothing.
    const int g = step.a % 3;
    if (!news[g]->isVisible()) return;
    QTest::mouseClick(news[g]->InputWidget(), Qt::LeftButton);
    if (!edits[g]->isVisible()) return;
    edits[g]->SetText(QString::fromStdString(step.text));
    QTest::mouseClick((step.b ? saves[g] : cancels[g])->InputWidget(), Qt::LeftButton);
  }

  // F8; with `months`, the summary's period set to that many months back
  // from the shown day; then the window closed.
  void Summary(int months) {
    // An open list takes every key, as on any desktop: the user closes it first.
    if (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
    QWidget* focus = QApplication::focusWidget();
    // The key goes to the focused widget if it lies in the window, as a keyboard would send it,
    // and otherwise to the window itself.
    QTest::keyClick(focus && form_->isAncestorOf(focus) ? focus : form_.get(), Qt::Key_F8);
    summaryShown_ = false;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* summary = dynamic_cast<TSummaryWindow*>(w); summary && summary->isVisible()) {
        summaryShown_ = true;
        // A summary that carries a note is not held to have written the shown day; see the
        // condition in Checked.
        summaryNoted_ = !summary->Note().isEmpty();
        if (months > 0) {
          const QDate shown(form_->DBCal->GetDatePart(dpYear), form_->DBCal->GetDatePart(dpMonth),
                            form_->DBCal->GetDatePart(dpDay));
          summary->SetPeriod(shown.addMonths(-months), shown);
          summaryRead_ = summary->Figures().has_value();
        }
        summary->close();
      }
    QApplication::processEvents();
    form_->activateWindow();
    windowLost_ |= !QTest::qWaitForWindowActive(form_.get());
  }

  void OpenBase(const std::string& path) {
    answerYes_ = false;  // the shown day's changes are never given up
    chosen_ = path;
    QTest::mouseClick(form_->openbase->InputWidget(), Qt::LeftButton);
    // The opening may have been refused, so open_ follows the connection and not the wish. The
    // files are compared, not the spelling of their paths.
    if (book().Database1->Connected() &&
        std::filesystem::equivalent(book().Database1->ParamValue("DATABASE NAME"), path))
      open_ = path;
  }

  void Reopen() {
    answerYes_ = false;
    closedShown_ = shown_;
    // A window that refuses to close stays in use, and as reopened_ is not set, no write is
    // expected of the step.
    if (!form_->close()) return;
    reopened_ = true;
    form_.reset();
    // Nobody has the file open now.
    if (auto broken = CheckSound(open_)) unsound_ = *broken;
    ++tally_.reopens;
    OpenWindow(open_);
  }

  // ---- the checks ----

  std::optional<std::string> Checked(Act act, bool mayFail) {
    // Failures noted during the step come first, then error boxes, the day book's own rule and the
    // files. The new screen is remembered last, since the file checks still need the old one.
    if (!unsound_.empty()) return unsound_;
    if (windowLost_) return "the window did not become active";
    // A key that finds no day to move to notifies nobody, and writes nothing.
    const bool keyMoved = act == Act::ArrowKey && form_ && book().CurrentDay() != day0_;
    // Acts that leave the day, the base or the window, or ask for a summary, must have written the
    // shown day. Typing and ticking need not have, and an error box means that the write may have
    // failed.
    const bool wrote = boxes_.empty() &&
                       (act == Act::ClickDay || keyMoved || act == Act::MonthStep ||
                        (act == Act::Summary && !summaryNoted_) || act == Act::OpenOther ||
                        act == Act::OpenSame || reopened_);
    summaryNoted_ = false;
    if (!boxes_.empty() && !mayFail) return "an error box: " + boxes_[0];
    if (refusing_) tally_.refusedSaves += static_cast<int>(boxes_.size());
    if (wrote) ++tally_.writesChecked;
    if (act == Act::Summary && !summaryShown_) return "F8 showed no summary";
    if (act == Act::Summary && !summaryRead_) return "the summary could not read the open base";
    summaryRead_ = true;
    if (!form_) return "no window";
    if (const std::string broken = book().InvariantBroken(); options_.checkDayBookRule && !broken.empty())
      return "the day book's rule: " + broken;
    // The screen as it was at the end of the previous step, since the present one may already show
    // another day.
    const Day before = reopened_ ? closedShown_ : shown_;
    if (!base0_.empty()) {
      if (auto broken = CheckFile(base0_, wrote && act != Act::SecondReader, before)) return broken;
      if (base0_ != open_)
        if (auto broken = CheckSound(base0_)) return broken;
    }
    // After a change of base the old one was checked with its shown day above; in the new one
    // opening must not have changed anything.
    if (base0_ != open_)
      if (auto broken = CheckFile(open_, false, {})) return broken;
    reopened_ = false;
    shown_ = ScreenDay(book());
    return std::nullopt;
  }

  // The file against the model: only the day shown before the step may have
  // changed, to what the screen showed of it when the step wrote it.
  std::optional<std::string> CheckFile(const std::string& path, bool written, const Day& shown) {
    const FileState file = ReadFile(path);
    if (!file.damage.empty()) return path + ": " + file.damage;
    auto& model = models_[path];
    // In a base that was not open before the step no day may change. This value matches no real
    // date, so every day is held to the model.
    const double day0 = path == base0_ ? day0_ : -1e9;
    std::set<double> days;
    for (const auto& [d, _] : model) days.insert(d);
    for (const auto& [d, _] : file.days) days.insert(d);
    for (const double d : days) {
      // A date missing on one side counts as an empty day, so a day whose last row was deleted
      // equals one that was never there.
      const Day inFile = file.days.count(d) ? file.days.at(d) : Day{};
      const Day inModel = model.count(d) ? model.at(d) : Day{};
      if (d != day0 && !(inFile == inModel))
        return DateToStr(d) + " changed though not shown: was " + Describe(inModel) + ", now " +
               Describe(inFile);
    }
    if (written) {
      const Day inFile = file.days.count(day0) ? file.days.at(day0) : Day{};
      if (!(inFile == shown))
        return DateToStr(day0) + " was written as " + Describe(inFile) + " but the screen showed " +
               Describe(shown);
    }
    // Rows keep their dates; a new row is of the day shown.
    auto& dates = rowDates_[path];
    for (const auto& [row, date] : file.rowDates) {
      const auto was = dates.find(row);
      if (was != dates.end() && was->second != date)
        return row.first + " row " + std::to_string(row.second) + " moved from " + DateToStr(was->second) +
               " to " + DateToStr(date);
      // Rows met at the first reading of a base came with the sample and are not new.
      if (was == dates.end() && firstRead_.count(path)) ++tally_.rowsAdded;
      if (was == dates.end() && firstRead_.count(path) && date != day0)
        return "a new " + row.first + " row " + std::to_string(row.second) + " is of " + DateToStr(date) +
               ", not of the day shown " + DateToStr(day0);
    }
    // Replaced as a whole, so deleted rows are forgotten and a later row that takes the same key
    // or place counts as new.
    dates = file.rowDates;
    firstRead_.insert(path);
    // The model takes over what the file now holds of the shown day, even if the step did not have
    // to write it, so the next step is measured from there. The bound lets real dates through and
    // stops the -1e9 above.
    if (day0 > -1e8) {
      if (file.days.count(day0) && !file.days.at(day0).Empty())
        model[day0] = file.days.at(day0);
      else
        model.erase(day0);
    }
    for (auto it = model.begin(); it != model.end();) it = it->second.Empty() ? model.erase(it) : std::next(it);
    return std::nullopt;
  }

  std::optional<std::string> CheckSound(const std::string& path) {
    if (std::string(DOVEKDB_EXE).empty()) return std::nullopt;
    const auto run = dovek::testing::runTool({DOVEKDB_EXE, "check", path});
    if (run.exitCode != 0) return "dovekdb check " + path + ": " + run.out + run.err;
    return std::nullopt;
  }

  Options options_;
  // Declared before the window, so the folder and its files outlive it when the members are
  // destroyed.
  QTemporaryDir dir_;
  std::vector<std::string> bases_;
  std::string open_, chosen_, base0_;
  std::unique_ptr<TForm1> form_;
  std::vector<std::string> boxes_, questions_;
  bool answerYes_ = false;
  bool refusing_ = false;
  bool summaryNoted_ = false;
  bool summaryShown_ = false;
  bool summaryRead_ = true;
  bool reopened_ = false;
  TDateTime day0_ = 0;
  Day shown_, closedShown_;
  std::map<std::string, std::map<double, Day>> models_;
  std::map<std::string, std::map<std::pair<std::string, std::int64_t>, double>> rowDates_;
  std::set<std::string> firstRead_;
  std::string unsound_;
  // Once set it stays set, and the next check ends the run: keys sent to an inactive window would
  // prove nothing.
  bool windowLost_ = false;
  Tally tally_;
};

}  // namespace

std::optional<Finding> Play(const Steps& steps, const Options& options, Tally* tally) {
  Player player(options);
  // Copies the tally on every way out of Play, early returns included. Declared after the player,
  // it is destroyed before it, so the player still exists when it is read.
  struct Report {
    Player& player;
    Tally* tally;
    ~Report() {
      if (tally) *tally = player.tally();
    }
  } report{player, tally};
  // The number in a finding tells when it broke: -1 before the first step, the step's index, or
  // the number of steps for the closing.
  if (auto broken = player.Start()) return Finding{-1, *broken};
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (auto broken = player.Do(steps[i])) return Finding{static_cast<int>(i), *broken};
  if (auto broken = player.Finish()) return Finding{static_cast<int>(steps.size()), *broken};
  return std::nullopt;
}

// Tries to leave out stretches of steps, halving their length each round: for 8 steps 4, then 2,
// then 1. The list given must fail already; a shorter one is taken only when it fails too. Each
// try calls fails once.
Steps Shrink(Steps steps, const std::function<bool(const Steps&)>& fails) {
  // At least 1, because a length of zero would never reach the end condition for an empty list or
  // a single step.
  for (std::size_t chunk = std::max<std::size_t>(1, steps.size() / 2);; chunk /= 2) {
    for (std::size_t at = 0; at < steps.size();) {
      Steps shorter = steps;
      shorter.erase(shorter.begin() + at, shorter.begin() + std::min(steps.size(), at + chunk));
      // After a removal the position stays, since the following steps have moved up to it.
      if (fails(shorter))
        steps = std::move(shorter);
      else
        at += chunk;
    }
    if (chunk == 1) return steps;
  }
}

}  // namespace soak
