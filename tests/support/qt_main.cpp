// Entry point of the Qt test programs: a QApplication (offscreen under CTest)
// must exist before any widget, then GoogleTest runs every test.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
