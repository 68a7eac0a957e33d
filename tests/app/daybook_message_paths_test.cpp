// The base as the user knows it: every message and question of the window,
// and the summary window's note, name the file in the system's own form
// (backslashes on Windows), though Qt's dialogs hand over slashes there.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/summary_window.h"
#include "jet/db/database.h"
#include "tests/app/day_book_window.h"

namespace {

using daybooktest::Shown;

class MessagePaths : public DayBookWindow {
 protected:
  // The file as Qt's open dialog gives it: slashes on every system.
  std::string Chosen(const std::string& name) const {
    return QDir::fromNativeSeparators(QString::fromStdString(files_.Path(name))).toStdString();
  }

  // `text` names `chosen` in the system's form, and never in Qt's where
  // the two differ.
  static void ExpectNamedAsShown(const QString& text, const std::string& chosen) {
    EXPECT_TRUE(text.contains(QString::fromStdString(Shown(chosen)))) << text.toStdString();
    if (Shown(chosen) != chosen) {
      EXPECT_FALSE(text.contains(QString::fromStdString(chosen))) << text.toStdString();
    }
  }
};

TEST_F(MessagePaths, AFileThatIsNoBaseIsNamedInTheErrorBox) {
  Start(2026, 10, 9);
  const std::string chosen = Chosen("plain text.mdb");
  QFile file(QString::fromStdString(chosen));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(4096, 'x'));
  file.close();
  OpenBase(chosen);
  ASSERT_EQ(boxes_.size(), 1u);
  ExpectNamedAsShown(boxes_[0].text, chosen);
  EXPECT_FALSE(form_->BaseOpen());
}

TEST_F(MessagePaths, AReadOnlyBaseAndABaseInUseAreNamedInTheirQuestions) {
  Start(2026, 10, 9);
  const std::string readOnly = Chosen("read-only.mdb");
  std::filesystem::copy_file(daybooktest::SamplePath("dovek-sample2000.mdb"), readOnly);
  daybooktest::MakeReadOnly(readOnly);
  OpenBase(readOnly);
  ASSERT_TRUE(boxes_.empty()) << Error();
  ASSERT_EQ(questions_.size(), 1u);
  ExpectNamedAsShown(questions_[0].text, readOnly);
  // The engine has the base as it was named: what it reports names it so.
  EXPECT_EQ(Book().Database1->ParamValue("DATABASE NAME"), Shown(readOnly));

  const std::string inUse = Chosen("in use.mdb");
  std::filesystem::copy_file(daybooktest::SamplePath("dovek-sample2000.mdb"), inUse);
  std::filesystem::permissions(inUse, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  const auto otherWriter = jet::Database::open(inUse, jet::PageStore::Mode::ReadWrite);
  answer_ = false;
  OpenBase(inUse);
  ASSERT_TRUE(boxes_.empty()) << Error();
  ASSERT_EQ(questions_.size(), 2u);
  ExpectNamedAsShown(questions_[1].text, inUse);
}

TEST_F(MessagePaths, TheSummaryWindowNamesTheBaseItCannotRead) {
  const std::string chosen = Chosen("no base.mdb");
  QFile file(QString::fromStdString(chosen));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(4096, 'x'));
  file.close();
  TSummaryWindow window(nullptr, chosen, QDate(2026, 10, 1), QDate(2026, 10, 31), QString());
  ExpectNamedAsShown(window.Note(), chosen);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Summary of no base.mdb"));
}

}  // namespace
