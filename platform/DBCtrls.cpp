// The data-aware check box and lookup list.
#include "platform/DBCtrls.h"

#include <QComboBox>

// Builds the check box on TCheckBox unchanged, and the lookup list around a hosted, non-editable
// combo box that supplies its text.
TDBCheckBox::TDBCheckBox(TComponent* owner) : TCheckBox(owner) {}

TDBLookupComboBox::TDBLookupComboBox(TComponent* owner)
    : TWinControl(owner), box_(new QComboBox) {
  SetColor(clWindow);
  box_->setEditable(false);
  HostWidget(box_);
  SetTabStop(true);
}

QString TDBLookupComboBox::Text() const { return box_->currentText(); }
