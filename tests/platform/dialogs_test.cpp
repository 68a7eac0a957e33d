// The open dialog: its filter, title and options, and what Execute returns.
#include "platform/Dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <functional>
#include <ostream>

namespace {

struct FilterCase {
  const char* filter;
  QStringList expected;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << '"' << c.filter << '"'; }

class NameFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(NameFilters, AreMadeFromTheDescriptionAndPatternPairs) {
  EXPECT_EQ(NameFiltersFromFilter(GetParam().filter), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, NameFilters,
    ::testing::Values(FilterCase{"MS Access (*.mdb)|*.mdb", {"MS Access (*.mdb)"}},
                      FilterCase{"Text files|*.txt", {"Text files (*.txt)"}},
                      FilterCase{"Pictures|*.png;*.bmp|All|*", {"Pictures (*.png *.bmp)", "All (*)"}},
                      FilterCase{"|*.mdb", {"(*.mdb)"}},
                      FilterCase{"No patterns|", {}},
                      FilterCase{"", {}}));

// Runs `act` on the open dialog as soon as it is shown.
void WhenDialogShows(std::function<void(QFileDialog&)> act) {
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    act(*dialog);
  });
}

TEST(OpenDialog, ShowsItsTitleAndFilterAndAcceptsAFileThatDoesNotExist) {
  TOpenDialog dialog(nullptr);
  dialog.SetFilter("MS Access (*.mdb)|*.mdb");
  dialog.SetTitle("Open dovek.mdb");
  const QString missing = QDir::temp().filePath("dovek-no-such-file.mdb");
  ASSERT_FALSE(QFile::exists(missing));
  QString title;
  QStringList filters;
  QFileDialog::FileMode mode{};
  bool sizeGrip = false;
  WhenDialogShows([&](QFileDialog& d) {
    title = d.windowTitle();
    filters = d.nameFilters();
    mode = d.fileMode();
    sizeGrip = d.isSizeGripEnabled();
    d.selectFile(missing);
    QMetaObject::invokeMethod(&d, "accept");
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), missing);
  EXPECT_EQ(title, "Open dovek.mdb");
  EXPECT_EQ(filters, QStringList{"MS Access (*.mdb)"});
  EXPECT_EQ(mode, QFileDialog::AnyFile);
  EXPECT_TRUE(sizeGrip);
}

TEST(OpenDialog, CancellingReturnsFalseAndKeepsTheFileName) {
  TOpenDialog dialog(nullptr);
  dialog.SetFileName("/earlier/choice.mdb");
  WhenDialogShows([](QFileDialog& d) { d.reject(); });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "/earlier/choice.mdb");
}

}  // namespace
