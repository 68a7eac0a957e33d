// The file-open dialog on Qt's own file dialog, the same on every system.
#include "platform/widgets/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <utility>

namespace {

TQuestionBoxPresenter& QuestionBoxPresenter() {
  // Created on first use, so it can be set before main without depending on the order of static
  // initialisation. It starts empty, which means that boxes are shown modally.
  static TQuestionBoxPresenter presenter;
  return presenter;
}

}  // namespace

TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner) {}

bool TOpenDialog::Execute() {
  QFileDialog dialog(QApplication::activeWindow(), title_);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(options_.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setSizeGripEnabled(options_.Resizable);
  // The size hint is taken after the options above are set, as they may affect the layout.
  if (!options_.Resizable) dialog.setFixedSize(dialog.sizeHint());
  const QStringList filters = NameFiltersFromFilter(filter_);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  // Returning here leaves `fileName_` with its earlier value.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName_ = dialog.selectedFiles().front();
  return true;
}

QStringList NameFiltersFromFilter(const QString& filter) {
  QStringList result;
  const QStringList parts = filter.split('|');
  // Takes the parts in pairs; a last description without patterns is dropped. "A|*.a|B" has three
  // parts: i = 0 gives a pair, and i = 2 fails the test 3 < 3.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    // Qt separates patterns by spaces: "*.mdb;*.db" becomes "*.mdb *.db". A description "Data"
    // then yields "Data (*.mdb *.db)".
    const QString patterns = parts[i + 1].split(';', Qt::SkipEmptyParts).join(' ').trimmed();
    if (patterns.isEmpty()) continue;
    const QString bracketed = '(' + patterns + ')';
    if (description.endsWith(bracketed))
      result << description;
    else if (description.isEmpty())
      result << bracketed;
    else
      result << description + ' ' + bracketed;
  }
  return result;
}

void SetQuestionBoxPresenter(TQuestionBoxPresenter presenter) {
  QuestionBoxPresenter() = std::move(presenter);
}

namespace {

// Shows a question box with two buttons; true for `yes`.
bool Ask(const QString& title, const QString& question, QMessageBox::StandardButton yes,
         QMessageBox::StandardButton no, QMessageBox::StandardButton defaultButton) {
  QMessageBox box(QMessageBox::Question, title, question, yes | no, QApplication::activeWindow());
  box.setDefaultButton(defaultButton);
  box.setEscapeButton(no);
  // Copied: the presenter may replace itself while the box is up.
  const TQuestionBoxPresenter presenter = QuestionBoxPresenter();
  // Any result other than `yes` counts as a refusal, including a value a presenter returns for
  // neither button.
  const int answer = presenter ? presenter(box) : box.exec();
  return answer == yes;
}

}  // namespace

bool AskOkCancel(const QString& question) {
  // OK is the default button, so Enter confirms, whereas in AskYesNo Enter declines.
  return Ask("Confirm", question, QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Ok);
}

bool AskYesNo(const QString& question, const QString& title) {
  return Ask(title, question, QMessageBox::Yes, QMessageBox::No, QMessageBox::No);
}

void ShowInformation(const QString& text, const QString& title) {
  QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok,
                  QApplication::activeWindow());
  // Copied for the same reason as in Ask. The result is ignored, as there is only one button.
  const TQuestionBoxPresenter presenter = QuestionBoxPresenter();
  if (presenter)
    presenter(box);
  else
    box.exec();
}
