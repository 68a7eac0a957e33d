// The summary's settings: kept in the program's own file, and the rates an
// earlier version kept in the platform's store found again until saved.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>

#include "app/summary_settings.h"

namespace {

// Checks that settings saved through TSummarySettings load back unchanged, and that Load falls
// back to values in a second, native-format store. Both stores persist outside the process, so
// each test clears them before and after itself; a leftover value in either could otherwise
// satisfy a later Load.
class SummarySettings : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  // Returned as an unnamed temporary because QSettings cannot be copied or moved.
  static QSettings Earlier() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Unknown Organization"),
                     QCoreApplication::applicationName());
  }
  static void Clear() {
    QSettings().clear();
    Earlier().clear();
  }
};

TEST_F(SummarySettings, ARoundTripKeepsEveryValue) {
  TSummarySettings saved;
  saved.mileRate = "0.655";
  saved.mealRate = "9.5";
  // The commas and line breaks must survive storage inside one value.
  saved.rateTable = "kind,location,from,rate\nmile,,,0.5\n";
  saved.rateTableName = "rates.csv";
  saved.traveller = "Anna Berg";
  saved.signatureLine = true;
  saved.Save();
  const TSummarySettings read = TSummarySettings::Load();
  EXPECT_EQ(read.mileRate, "0.655");
  EXPECT_EQ(read.mealRate, "9.5");
  // Never set above, so it must come back empty.
  EXPECT_EQ(read.lodgingRate, "");
  EXPECT_EQ(read.rateTable, saved.rateTable);
  EXPECT_EQ(read.rateTableName, "rates.csv");
  EXPECT_EQ(read.traveller, "Anna Berg");
  EXPECT_TRUE(read.signatureLine);
}

#ifndef Q_OS_WIN
TEST_F(SummarySettings, RatesOfAnEarlierVersionAreReadUntilSavedAnew) {
  {
    // The block ends this object before Load runs, and its destructor writes out pending changes.
    QSettings earlier = Earlier();
    earlier.setValue("summary/mileRate", "0.58");
    earlier.setValue("summary/mealRate", "12");
  }
  TSummarySettings read = TSummarySettings::Load();
  EXPECT_EQ(read.mileRate, "0.58");
  EXPECT_EQ(read.mealRate, "12");
  read.mileRate = "0.6";
  read.Save();
  EXPECT_EQ(TSummarySettings::Load().mileRate, "0.6");
  // Only the mile rate was changed, yet Save also carries the loaded meal rate into the program's
  // own store.
  EXPECT_EQ(QSettings().value("summary/mealRate").toString(), "12");
}
#endif

}  // namespace
