// Push button, edit box and check box.
#include "platform/widgets/StdCtrls.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

// ----------------------------------------------------------------- TButton

TButton::TButton(TComponent* owner) : TButton(owner, new QPushButton) {}

TButton::TButton(TComponent* owner, QPushButton* face) : TWinControl(owner), face_(face) {
  // In a Qt dialog a push button is auto-default unless told otherwise, and Enter would then press
  // it whenever it has the focus.
  face_->setAutoDefault(false);
  HostWidget(face_);
  SetTabStop(true);
  // The handler is looked up at each click, so SetOnClick may come later. With the face as
  // context, the connection ends when the face is destroyed.
  QObject::connect(face_, &QPushButton::clicked, face_,
                   [this] { DispatchEvent(onClick_, this); });
}

QString TButton::Caption() const { return face_->text(); }

void TButton::SetCaption(const QString& caption) { face_->setText(caption); }

// Calls the handler directly, not through the face or DispatchEvent, so it runs even while the
// button is disabled; without a handler nothing happens.
void TButton::Click() {
  if (onClick_) onClick_(this);
}

// ------------------------------------------------------------------- TEdit

TEdit::TEdit(TComponent* owner) : TWinControl(owner), edit_(new QLineEdit) {
  SetColor(clWindow);
  HostWidget(edit_);
  SetTabStop(true);
}

QString TEdit::Text() const { return edit_->text(); }

// Replaces the whole text; Qt also drops the selection and the undo history.
void TEdit::SetText(const QString& text) { edit_->setText(text); }

// --------------------------------------------------------------- TCheckBox

TCheckBox::TCheckBox(TComponent* owner) : TCheckBox(owner, new QCheckBox) {}

TCheckBox::TCheckBox(TComponent* owner, QCheckBox* face) : TWinControl(owner), box_(face) {
  HostWidget(box_);
  SetTabStop(true);
}

QString TCheckBox::Caption() const { return box_->text(); }

void TCheckBox::SetCaption(const QString& caption) { box_->setText(caption); }

// Qt counts the greyed (partly ticked) look as checked; it is not ticked.
bool TCheckBox::Checked() const { return box_->checkState() == Qt::Checked; }

// Either value also ends a greyed look, so Checked() then returns exactly what was set.
void TCheckBox::SetChecked(bool value) { box_->setChecked(value); }
