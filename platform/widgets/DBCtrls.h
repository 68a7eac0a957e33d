// The data-aware controls of a day record: a check box for a yes/no field and
// a drop-down list that shows, for a key field, a looked-up name.
//
// Both show the current record of the data set behind their DataSource and
// follow every move and change of it. A change the user makes puts the record
// into edit (or keeps it inserting) and reaches the field at once, so it is in
// the record before any post or end of the edit. While the data set is closed
// (or no source is set) they show nothing, keep their normal look, and the
// user's clicks and keys change nothing.
#pragma once

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "platform/data/DB.h"
#include "platform/widgets/StdCtrls.h"

class QComboBox;

// The key and the shown text of every row of `list` (open), in its order,
// read by position so that its current record never moves; a row it is
// still inserting is left out. Nothing when a field is missing.
void ReadLookupList(TDataSet* list, const std::string& keyField, const std::string& listField,
                    std::vector<TVariant>& keys, QStringList& names);

// The three looks of a check box.
enum class TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// A check box showing and setting one field. A boolean field is shown and set
// directly; a field of another kind holds ValueChecked for ticked and
// ValueUnchecked for clear (compared without regard to letter case). Any
// other value, the empty one included, shows the greyed look. A click goes
// clear -> ticked, ticked -> clear and greyed -> ticked: it never makes the
// field empty again.
class TDBCheckBox : public TCheckBox {
 public:
  explicit TDBCheckBox(TComponent* owner);
  ~TDBCheckBox() override;

  TDataSource* DataSource() const { return link_->DataSource(); }
  void SetDataSource(TDataSource* source) { link_->SetDataSource(source); }
  const std::string& DataField() const { return link_->FieldName(); }
  void SetDataField(const std::string& name) { link_->SetFieldName(name); }
  const std::string& ValueChecked() const { return valueChecked_; }
  void SetValueChecked(const std::string& value);
  const std::string& ValueUnchecked() const { return valueUnchecked_; }
  void SetValueUnchecked(const std::string& value);

  // The bound field, or nullptr while the data set is closed.
  TField* Field() const { return link_->Field(); }
  TCheckBoxState State() const;

 private:
  class TickBox;

  void ShowField();
  // The user's click or space bar.
  void Toggle();

  std::unique_ptr<TFieldDataLink> link_;
  std::string valueChecked_ = "True";
  std::string valueUnchecked_ = "False";
};

// A drop-down list for a key field (DataField of DataSource) that shows the
// ListField of the row of ListSource's data set whose KeyField equals the
// record's key, blank when none does. Its list is read afresh from the list
// data set each time the user opens it or moves through it with the keyboard,
// without moving that data set's current record or ending its edit; a row
// the list data set is still inserting is not offered. Choosing a name stores
// that row's key in the field.
//
// Keys: Alt+Down and F4 open the list; Up and Down pick the name before or
// after (also while closed); Enter picks and Esc closes the open list; a
// letter jumps to the first name that begins with it.
class TDBLookupComboBox : public TWinControl {
 public:
  explicit TDBLookupComboBox(TComponent* owner);
  ~TDBLookupComboBox() override;

  TDataSource* DataSource() const { return link_->DataSource(); }
  void SetDataSource(TDataSource* source) { link_->SetDataSource(source); }
  const std::string& DataField() const { return link_->FieldName(); }
  void SetDataField(const std::string& name) { link_->SetFieldName(name); }
  TDataSource* ListSource() const;
  void SetListSource(TDataSource* source);
  const std::string& KeyField() const { return keyField_; }
  void SetKeyField(const std::string& name);
  const std::string& ListField() const { return listField_; }
  void SetListField(const std::string& name);

  // The bound field, or nullptr while the data set is closed.
  TField* Field() const { return link_->Field(); }
  // The text shown in the box; empty while no record is bound.
  QString Text() const;
  // The names the list offers now (read afresh), in the list's order.
  QStringList Items();
  // Whether the drop-down list is open.
  bool DroppedDown() const;

 private:
  class Box;
  class ListLink;

  void ShowField();
  // Reads the list again and selects the record's key in it.
  void FillList();
  // The user chose entry `index` of the list.
  void Pick(int index);
  void ReadList(std::vector<TVariant>& keys, QStringList& names) const;

  Box* box_;
  std::unique_ptr<TFieldDataLink> link_;
  std::unique_ptr<ListLink> listLink_;
  std::string keyField_;
  std::string listField_;
  std::vector<TVariant> keys_;  // the key of each entry of the box
};
