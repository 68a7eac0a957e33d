// The date field selecting the part of the date it is typed into.
#include "app/date_field.h"

#include <QEvent>
#include <QLineEdit>
#include <QTimer>

TDateField::TDateField(QDate date, QWidget* parent) : QDateEdit(date, parent) {
  setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  setCalendarPopup(true);
  setKeyboardTracking(false);
  // The clicks land on the edit inside the field.
  lineEdit()->installEventFilter(this);
}

void TDateField::SelectSectionAtCursor() {
  // After the event, once the edit has placed its cursor.
  QTimer::singleShot(0, this, [this] {
    if (!hasFocus() || lineEdit()->hasSelectedText()) return;
    const Section section = currentSection();
    setSelectedSection(section == NoSection ? YearSection : section);
  });
}

void TDateField::focusInEvent(QFocusEvent* event) {
  QDateEdit::focusInEvent(event);
  SelectSectionAtCursor();
}

bool TDateField::eventFilter(QObject* watched, QEvent* event) {
  // A selection dragged with the mouse is left as it is (see above).
  if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease) SelectSectionAtCursor();
  return QDateEdit::eventFilter(watched, event);
}
