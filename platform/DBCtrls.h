// The data-aware controls of a day record: a check box for a yes/no field and
// a drop-down list that shows a looked-up name.
//
// For now they show no data: the check box is unticked and the list empty
// until the data layer binds them to a data source and a field.
#pragma once

#include "platform/StdCtrls.h"

class QComboBox;

// A check box that will show and set a yes/no field.
class TDBCheckBox : public TCheckBox {
 public:
  explicit TDBCheckBox(TComponent* owner);
};

// A drop-down list that will show, for a key field, the matching name of a
// list table and offer that table's names to choose from.
class TDBLookupComboBox : public TWinControl {
 public:
  explicit TDBLookupComboBox(TComponent* owner);

  // The text shown in the box; empty while no record is bound.
  QString Text() const;

 private:
  QComboBox* box_;
};
