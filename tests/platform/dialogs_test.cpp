// The open dialog: its filter, title and options, and what Execute returns.
#include "platform/widgets/Dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLineEdit>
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

// Runs `act` once on the open dialog as soon as it is shown, for as long as
// the driver lives. Should no file dialog show within a few seconds, or the
// dialog still be open then, the test fails, and every modal dialog from
// then on is rejected, so that Execute() returns instead of waiting for the
// test's timeout.
class WhenDialogShows {
 public:
  explicit WhenDialogShows(std::function<void(QFileDialog&)> act) : act_(std::move(act)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { look(); });
    poll_.start(10);
  }

 private:
  static constexpr int kPatienceMs = 5000;

  void look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!gaveUp_) {
      if (!acted_) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
          acted_ = true;
          act_(*dialog);
          return;
        }
      } else if (!modal) {
        poll_.stop();  // the dialog closed
        return;
      }
      if (!deadline_.hasExpired()) return;
      gaveUp_ = true;
      ADD_FAILURE() << (acted_ ? "the file dialog was still open after " : "no file dialog showed within ")
                    << kPatienceMs << " ms";
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  }

  std::function<void(QFileDialog&)> act_;
  QDeadlineTimer deadline_{kPatienceMs};
  bool acted_ = false;
  bool gaveUp_ = false;
  QTimer poll_;
};

// Types `path` into the dialog's file name box, as a user would. (The
// dialog's selectFile() leaves the box as it is while the box has the
// focus, which it gets as the dialog shows, sooner or later.)
void TypeFileName(QFileDialog& dialog, const QString& path) {
  auto* box = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(box, nullptr) << "the dialog has no file name box";
  box->setText(path);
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
  WhenDialogShows driver([&](QFileDialog& d) {
    title = d.windowTitle();
    filters = d.nameFilters();
    mode = d.fileMode();
    sizeGrip = d.isSizeGripEnabled();
    TypeFileName(d, missing);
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
  WhenDialogShows driver([](QFileDialog& d) { d.reject(); });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "/earlier/choice.mdb");
}

}  // namespace
