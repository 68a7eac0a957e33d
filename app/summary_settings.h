// What the summary window keeps between runs, in one place: the three rates
// for every day, the rate table (the text of a rates file, as the command's
// --rates reads it, with the name of the file it came from), the
// traveller's name and whether the report closes with a signature line.
// Only this unit knows where and under which keys they are stored.
#pragma once

#include <QString>

struct TSummarySettings {
  QString mileRate;
  QString mealRate;
  QString lodgingRate;
  QString rateTable;      // empty: the three rates
  QString rateTableName;  // the file it was read from, for the window
  QString traveller;
  bool signatureLine = false;

  static TSummarySettings Load();
  void Save() const;
};
