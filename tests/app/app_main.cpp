// Entry point of the main window's tests: the program's application object
// (with its own Qt application), English (United States) names and formats
// unless a test chooses others, then every test.
#include <gtest/gtest.h>

#include <QLocale>

#include "platform/widgets/Forms.h"
#include "platform/data/SysUtils.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication application(argc, argv);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  GetFormatSettings();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
