// A date field that takes typing at once: however it gets the focus (a
// click, the Tab key), the part of the date under the cursor is selected, so
// that the digits typed replace it, as they do after a double-click; and
// the date it reports changes only once typing is done (Enter, or the focus
// leaving), not at each digit of a year half typed.
#pragma once

#include <QDateEdit>

class TDateField : public QDateEdit {
 public:
  TDateField(QDate date, QWidget* parent);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SelectSectionAtCursor();
};
