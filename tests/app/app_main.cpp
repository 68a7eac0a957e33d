// Entry point of the main window's tests: the program's application object
// (with its own Qt application), English (United States) names and formats
// unless a test chooses others, then every test. Settings that the window
// remembers between runs (the summary's rates) go to a folder of this run's
// own: tests running side by side never see each other's, nor the user's.
#include <gtest/gtest.h>

#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include "platform/widgets/Forms.h"
#include "platform/data/SysUtils.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication application(argc, argv);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  GetFormatSettings();
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
