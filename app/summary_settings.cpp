// The summary window's settings in the user's settings store.
#include "app/summary_settings.h"

#include <QCoreApplication>
#include <QSettings>

namespace {

constexpr const char* kMileRate = "summary/mileRate";
constexpr const char* kMealRate = "summary/mealRate";
constexpr const char* kLodgingRate = "summary/lodgingRate";
constexpr const char* kRateTable = "summary/rateTable";
constexpr const char* kRateTableName = "summary/rateTableName";
constexpr const char* kTraveller = "summary/traveller";
constexpr const char* kSignatureLine = "summary/signatureLine";

}  // namespace

namespace {

TSummarySettings Read(const QSettings& settings) {
  TSummarySettings s;
  s.mileRate = settings.value(kMileRate).toString();
  s.mealRate = settings.value(kMealRate).toString();
  s.lodgingRate = settings.value(kLodgingRate).toString();
  s.rateTable = settings.value(kRateTable).toString();
  s.rateTableName = settings.value(kRateTableName).toString();
  s.traveller = settings.value(kTraveller).toString();
  s.signatureLine = settings.value(kSignatureLine, false).toBool();
  return s;
}

}  // namespace

TSummarySettings TSummarySettings::Load() {
  const QSettings settings;
#ifndef Q_OS_WIN
  // Earlier versions kept the rates in the platform's own store under Qt's
  // default organisation name; a user's rates are read from there until
  // they are next saved in the program's own file.
  if (!settings.contains(kMileRate)) {
    const QSettings earlier(QSettings::NativeFormat, QSettings::UserScope,
                            QStringLiteral("Unknown Organization"), QCoreApplication::applicationName());
    if (earlier.contains(kMileRate)) return Read(earlier);
  }
#endif
  return Read(settings);
}

void TSummarySettings::Save() const {
  QSettings settings;
  settings.setValue(kMileRate, mileRate.trimmed());
  settings.setValue(kMealRate, mealRate.trimmed());
  settings.setValue(kLodgingRate, lodgingRate.trimmed());
  settings.setValue(kRateTable, rateTable);
  settings.setValue(kRateTableName, rateTableName);
  settings.setValue(kTraveller, traveller.trimmed());
  settings.setValue(kSignatureLine, signatureLine);
}
