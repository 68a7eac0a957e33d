// The file-open dialog as a component: its filter, title and the chosen file.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "platform/data/Classes.h"

class QMessageBox;

// Options of the open dialog. The defaults are the ones the program uses:
// no read-only box (the dialog never has one), a dialog the user may resize,
// and a typed name of a file that does not exist is accepted.
struct TOpenOptions {
  bool FileMustExist = false;
  bool Resizable = true;
};

class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* owner);

  // Pairs of description and patterns, all separated by "|":
  // "MS Access (*.mdb)|*.mdb". Patterns of one entry are separated by ";".
  const QString& Filter() const { return filter_; }
  void SetFilter(const QString& filter) { filter_ = filter; }
  const QString& Title() const { return title_; }
  void SetTitle(const QString& title) { title_ = title; }
  const TOpenOptions& Options() const { return options_; }
  void SetOptions(const TOpenOptions& options) { options_ = options; }
  // The chosen file's full path; kept when the user cancels.
  const QString& FileName() const { return fileName_; }
  void SetFileName(const QString& name) { fileName_ = name; }

  // Shows the dialog modally. True, with FileName set, when the user chose a
  // file; false when the dialog was cancelled.
  bool Execute();

 private:
  QString filter_;
  QString title_;
  QString fileName_;
  TOpenOptions options_;
};

// The Qt name filters for a filter text: each entry shows its description,
// with its patterns in brackets added unless the description already ends
// with them ("MS Access (*.mdb)" stays as it is). Empty entries are dropped.
QStringList NameFiltersFromFilter(const QString& filter);

// A question with OK and Cancel buttons (question icon, titled "Confirm");
// true when the user answered OK. Closing the box counts as Cancel.
bool AskOkCancel(const QString& question);
// A question with Yes and No buttons (question icon, titled `title`); true
// when the user answered Yes. No is the default, and closing the box counts
// as No.
bool AskYesNo(const QString& question, const QString& title);

// An information box (information icon, titled `title`) with an OK button.
void ShowInformation(const QString& text, const QString& title);

// Shows a prepared question or information box and returns the button
// pressed; by default modally. Tests replace it to answer without blocking; nullptr restores the
// default.
using TQuestionBoxPresenter = std::function<int(QMessageBox& box)>;
void SetQuestionBoxPresenter(TQuestionBoxPresenter presenter);
