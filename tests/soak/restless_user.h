// A restless user on the real window: random but plausible sequences of
// picks, month steps, ticks, typing into both grids (also numbers out of
// range), deleting rows, the lookup lists, the summary window, opening
// another base or the same one again, closing and reopening, saves the file
// refuses for a while and a second program reading, each checked against a
// model of what the files must hold.
//
// The model comes from the screen, not from the file: whenever the shown day
// is written (a pick, a month step, F8, opening a base, closing), the file's
// rows of that day must be what the screen showed of it just before. Between
// those moments only the shown day's rows may change in the file (a grid row
// posted, a row deleted); every other day stays as the model holds it, no
// row ever changes its date, and a row that appears belongs to the day shown
// when it appeared. After every step the day book's rule holds (the calendar
// shows the current day, and Main is on its record or on the new record for
// it), and no error box shows but those the step may bring (a refused save,
// a number out of range). At every close the file passes `dovekdb check`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "daybook/DayBook.h"

namespace soak {

enum class Act {
  ClickDay,        // a: day of the shown month (cut to its length)
  ArrowKey,        // a: 0 left, 1 right, 2 up, 3 down, on the calendar
  MonthStep,       // a: +1 or -1
  TickMeal,
  TickLodging,
  ChooseLocation,  // a: how many entries down the list
  TypeExpense,     // a: how the row starts and ends; text: "description|payee|amount"
  TypeMileage,     // a: as TypeExpense; text: "start|end|reason"
  DeleteRow,       // a: 0 expenses, 1 mileage; b: 1 answers OK
  ListEntry,       // a: 0 locations, 1 payment methods, 2 vehicles; b: 1 saves; text
  Summary,         // F8, a: months of the period set back from the shown day (0: as
                   // shown), then the summary window closed
  OpenOther,       // the other base, through the open dialog
  OpenSame,        // the open base again
  Reopen,          // the window closed, and a new one opening the same base
  RefuseWrites,    // every write of the file fails from now on
  AllowWrites,
  SecondReader,    // another program reads the open base
};

struct Step {
  Act act = Act::ClickDay;
  int a = 0;
  int b = 0;
  std::string text;
  bool operator==(const Step&) const = default;
};
using Steps = std::vector<Step>;

// One step a line ("TypeExpense 6 0 s3e1|Cab|23"), and back.
std::string ToText(const Steps& steps);
Steps FromText(const std::string& text);

// `count` steps drawn from `seed`; the same seed always gives the same steps.
Steps RandomSteps(std::uint64_t seed, int count);

struct Finding {
  int step = -1;  // index of the step after which it was seen
  std::string what;
};

struct Options {
  unsigned plantedFaults = TDayBook::kNoFault;  // brought back into the day book
  bool checkDayBookRule = true;  // off: the files alone must show a fault
};

// What a play went through, so that a test can tell it did something.
struct Tally {
  int writesChecked = 0;  // steps after which the shown day's rows were compared
  int rowsAdded = 0;      // rows that appeared in the files
  int refusedSaves = 0;   // error boxes while writes were refused
  int reopens = 0;        // closes and opens checked with dovekdb check
};

// Plays `steps` on a new window with two new copies of the sample base;
// the first rule broken, or nothing.
std::optional<Finding> Play(const Steps& steps, const Options& options = {}, Tally* tally = nullptr);

// A shorter sequence that still fails as `fails` tells: chunks, then single
// steps, left out while the failure stays.
Steps Shrink(Steps steps, const std::function<bool(const Steps&)>& fails);

}  // namespace soak
