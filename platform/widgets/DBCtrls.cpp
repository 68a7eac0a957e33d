// The data-aware check box and lookup list on Qt's check box and combo box.
#include "platform/widgets/DBCtrls.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>

#include <utility>

// ------------------------------------------------------------- TDBCheckBox

// Qt's check box with the click handed to the control: the next state is
// the field's business, not the widget's.
class TDBCheckBox::TickBox : public QCheckBox {
 public:
  // Needs the third state because State() reports a null or unmatched field as cbGrayed, drawn as
  // partly checked.
  explicit TickBox(TDBCheckBox* owner) : owner_(owner) { setTristate(true); }

 protected:
  // Qt calls this on a click or the space bar to advance the look. The base version is not called,
  // so the tick changes only when ShowField reads the field again.
  void nextCheckState() override {
    DispatchHandled(owner_, [this] { owner_->Toggle(); });
  }

 private:
  TDBCheckBox* owner_;
};

TDBCheckBox::TDBCheckBox(TComponent* owner)
    : TCheckBox(owner, new TickBox(this)), link_(std::make_unique<TFieldDataLink>()) {
  // Record moves and changes reach the look through this callback. The direct call after it paints
  // the start state, which is clear while no field is bound.
  link_->SetOnDataChange([this](TObject*) { ShowField(); });
  ShowField();
}

TDBCheckBox::~TDBCheckBox() {
  // The link must not call back into a half-destroyed control.
  link_->SetOnDataChange(nullptr);
  link_->SetDataSource(nullptr);
}

// The field's text may match the new value where it did not before, so the look is worked out
// again.
void TDBCheckBox::SetValueChecked(const std::string& value) {
  valueChecked_ = value;
  ShowField();
}

void TDBCheckBox::SetValueUnchecked(const std::string& value) {
  valueUnchecked_ = value;
  ShowField();
}

// Null is tested before the type, so an empty boolean field is greyed and not clear. With
// ValueChecked "Y" and ValueUnchecked "N", the text "y" gives ticked, "n" clear and "x" greyed. If
// both values are the same text, ticked wins because it is compared first.
TCheckBoxState TDBCheckBox::State() const {
  const TField* field = Field();
  if (!field) return TCheckBoxState::cbUnchecked;
  if (field->IsNull()) return TCheckBoxState::cbGrayed;
  if (field->DataType() == TFieldType::ftBoolean)
    return field->AsBoolean() ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked;
  const QString text = QString::fromStdString(field->AsString());
  if (text.compare(QString::fromStdString(valueChecked_), Qt::CaseInsensitive) == 0)
    return TCheckBoxState::cbChecked;
  if (text.compare(QString::fromStdString(valueUnchecked_), Qt::CaseInsensitive) == 0)
    return TCheckBoxState::cbUnchecked;
  return TCheckBoxState::cbGrayed;
}

void TDBCheckBox::ShowField() {
  // Indexed by TCheckBoxState, so the order must follow that enum: 0 clear, 1 ticked, 2 greyed. Qt
  // numbers its states differently (partly checked is 1, checked is 2), so a plain cast would swap
  // two looks.
  static constexpr Qt::CheckState kLook[] = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};
  // Setting the state from code does not go through nextCheckState, so showing a field never
  // writes to it.
  Face()->setCheckState(kLook[static_cast<int>(State())]);
}

void TDBCheckBox::Toggle() {
  TField* field = Field();
  if (!field || !link_->CanModify()) return;
  // Greyed counts as not ticked, so a click on an empty field gives true and stores ValueChecked.
  // Only a ticked box gives false.
  const bool tick = State() != TCheckBoxState::cbChecked;
  if (!link_->Edit()) return;
  if (field->DataType() == TFieldType::ftBoolean)
    field->SetAsBoolean(tick);
  else
    field->SetAsString(tick ? valueChecked_ : valueUnchecked_);
  // A field that refused the value, or a data set that did not tell, still
  // shows what the record holds.
  ShowField();
}

// ------------------------------------------------------- TDBLookupComboBox

// Qt's combo box whose entries are read again just before the user looks
// at them or moves through them.
class TDBLookupComboBox::Box : public QComboBox {
 public:
  explicit Box(TDBLookupComboBox* owner) : owner_(owner) {}

  // The entries must be in place before the base class runs, as it sizes and positions the popup
  // from them.
  void showPopup() override {
    DispatchHandled(owner_, [this] { owner_->FillList(); });
    QComboBox::showPopup();
  }

 protected:
  // ShowField leaves at most one entry in the box, so without this refill the arrow and letter
  // keys would have no other name to move to.
  void keyPressEvent(QKeyEvent* event) override {
    DispatchHandled(owner_, [this] { owner_->FillList(); });
    QComboBox::keyPressEvent(event);
  }
  // A turn of the wheel over the box changes nothing.
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }

 private:
  TDBLookupComboBox* owner_;
};

// Hears the list data set open, close and change, which may change the name
// shown for the record's key.
class TDBLookupComboBox::ListLink : public TDataLink {
 public:
  explicit ListLink(TDBLookupComboBox* owner) : owner_(owner) {}
  void Detach() { owner_ = nullptr; }

 protected:
  void ActiveChanged() override { Show(); }
  void DataSetChanged() override { Show(); }
  void RecordChanged(TField*) override { Show(); }

 private:
  // The owner is null once Detach has run, and a late notice is then dropped.
  void Show() {
    if (owner_) owner_->ShowField();
  }
  TDBLookupComboBox* owner_;
};

TDBLookupComboBox::TDBLookupComboBox(TComponent* owner)
    : TWinControl(owner),
      box_(new Box(this)),
      link_(std::make_unique<TFieldDataLink>()),
      listLink_(std::make_unique<ListLink>(this)) {
  SetColor(clWindow);
  box_->setEditable(false);
  box_->setMaxVisibleItems(8);
  HostWidget(box_);
  SetTabStop(true);
  link_->SetOnDataChange([this](TObject*) { ShowField(); });
  // Qt emits activated only for a choice by the user, not for setCurrentIndex, so filling the box
  // cannot write to the field.
  QObject::connect(box_, &QComboBox::activated, box_,
                   [this](int index) { DispatchHandled(this, [&] { Pick(index); }); });
}

TDBLookupComboBox::~TDBLookupComboBox() {
  link_->SetOnDataChange(nullptr);
  link_->SetDataSource(nullptr);
  // Detach comes before the source is let go, so that a notice raised by the unhooking cannot
  // reach ShowField during destruction.
  listLink_->Detach();
  listLink_->SetDataSource(nullptr);
}

TDataSource* TDBLookupComboBox::ListSource() const { return listLink_->DataSource(); }

void TDBLookupComboBox::SetListSource(TDataSource* source) {
  listLink_->SetDataSource(source);
  ShowField();
}

void TDBLookupComboBox::SetKeyField(const std::string& name) {
  keyField_ = name;
  ShowField();
}

void TDBLookupComboBox::SetListField(const std::string& name) {
  listField_ = name;
  ShowField();
}

QString TDBLookupComboBox::Text() const { return box_->currentText(); }

bool TDBLookupComboBox::DroppedDown() const { return box_->view()->isVisible(); }

QStringList TDBLookupComboBox::Items() {
  std::vector<TVariant> keys;
  QStringList names;
  ReadList(keys, names);
  return names;
}

void ReadLookupList(TDataSet* list, const std::string& keyField, const std::string& listField,
                    std::vector<TVariant>& keys, QStringList& names) {
  const TField* key = list && list->Active() ? list->FindField(keyField) : nullptr;
  const TField* name = list && list->Active() ? list->FindField(listField) : nullptr;
  if (!key || !name) return;
  const int count = list->RecordCount();
  // Zero matches no row, since positions start at 1. With four records and an insert at position
  // 2, rows 1, 3 and 4 are read.
  const int inserting = list->State() == TDataSetState::dsInsert ? list->RecNo() : 0;
  for (int recNo = 1; recNo <= count; ++recNo) {
    if (recNo == inserting) continue;
    // Key and name are added as a pair, so the same index finds both. Both lists are appended to,
    // not cleared, so callers pass them in empty.
    keys.push_back(list->ValueAt(recNo, key));
    names << QString::fromStdString(list->DisplayTextAt(recNo, name));
  }
}

void TDBLookupComboBox::ReadList(std::vector<TVariant>& keys, QStringList& names) const {
  ReadLookupList(listLink_->Active() ? listLink_->DataSet() : nullptr, keyField_, listField_, keys,
                 names);
}

// Shows the record's name as the sole entry, without reading the whole list. Box and keys_ are
// emptied before the first return, so a blank box has no leftover key that Pick could store.
void TDBLookupComboBox::ShowField() {
  const QSignalBlocker quiet(box_);
  box_->clear();
  keys_.clear();
  const TField* field = Field();
  TDataSet* list = listLink_->Active() ? listLink_->DataSet() : nullptr;
  if (!field || !list || field->IsNull()) return;
  const TVariant name = list->LookupValue(keyField_, {field->Value()}, listField_);
  if (name.IsNull()) return;
  keys_.push_back(field->Value());
  box_->addItem(QString::fromStdString(name.AsString()));
  box_->setCurrentIndex(0);
}

void TDBLookupComboBox::FillList() {
  const TField* field = Field();
  if (!field) return;
  std::vector<TVariant> keys;
  QStringList names;
  // Read into locals first: should reading throw, the box and keys_ still belong together.
  ReadList(keys, names);
  const QSignalBlocker quiet(box_);
  box_->clear();
  box_->addItems(names);
  keys_ = std::move(keys);
  // Stays -1, a blank box, when the key is null or not in the list. With keys 10, 20, 30 and a
  // field holding 20 it becomes 1. It must be set even when -1, because Qt selects the first entry
  // added to an empty box.
  int current = -1;
  const TVariant key = field->Value();
  for (std::size_t i = 0; i < keys_.size() && !key.IsNull(); ++i)
    if (keys_[i] == key) {
      current = static_cast<int>(i);
      break;
    }
  box_->setCurrentIndex(current);
}

void TDBLookupComboBox::Pick(int index) {
  TField* field = Field();
  if (!field || index < 0 || index >= static_cast<int>(keys_.size())) return;
  // A copy, not a reference: Edit and SetValue can lead to ShowField through the link, and that
  // clears keys_.
  const TVariant key = keys_[static_cast<std::size_t>(index)];
  // Choosing the name already stored must not put the record into edit.
  if (field->Value() == key) return;
  if (link_->CanModify() && link_->Edit()) field->SetValue(key);
  // Runs whether or not the field took the key, so the box falls back to what the record holds.
  ShowField();
}
