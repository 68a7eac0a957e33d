// Data sources and data links: who hears what a data set does, and how
// each side lets go of the other when it is destroyed.
#include <algorithm>

#include "platform/data/DB.h"

// ---- TDataSource -----------------------------------------------------------------

TDataSource::~TDataSource() {
  if (dataSet_) dataSet_->RemoveDataSource(this);
  dataSet_ = nullptr;
  // Each link is off the list and cut loose before it hears of the change, so a handler that
  // destroys that link finds no source to unregister from. Taking back() afresh each time keeps
  // the loop right when a handler removes other links.
  while (!links_.empty()) {
    TDataLink* link = links_.back();
    links_.pop_back();
    link->dataSource_ = nullptr;
    link->UpdateActive();
  }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) dataSet_->RemoveDataSource(this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->AddDataSource(this);
  TellActive();
}

void TDataSource::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  TellActive();
}

TDataSetState TDataSource::State() const {
  return dataSet_ && enabled_ ? dataSet_->State() : TDataSetState::dsInactive;
}

void TDataSource::DataSetGone() {
  if (dataSet_) dataSet_->RemoveDataSource(this);
  dataSet_ = nullptr;
  // The pointer is null by now, so links find no set and turn inactive without calling into the
  // old one.
  TellActive();
}

void TDataSource::TellActive() {
  // Handlers may destroy or attach links, so the walk uses a copy and checks each link against the
  // live list first. With links A, B and C, if A's handler destroys B, the copy still holds B's
  // address, but the check skips it and C is still told.
  const std::vector<TDataLink*> links = links_;
  for (TDataLink* link : links)
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->UpdateActive();
  if (onStateChange_) onStateChange_(this);
}

void TDataSource::Notify(TDataEvent event, TField* field) {
  // Events during a disabled spell are dropped, not queued; SetEnabled later makes the links work
  // out their state again.
  if (!enabled_) return;
  const std::vector<TDataLink*> links = links_;
  for (TDataLink* link : links)
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->Receive(event, field);
  switch (event) {
    case TDataEvent::deUpdateState:
      if (onStateChange_) onStateChange_(this);
      break;
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
      if (onDataChange_) onDataChange_(this, event == TDataEvent::deFieldChange ? field : nullptr);
      break;
    case TDataEvent::deUpdateRecord:
      if (onUpdateData_) onUpdateData_(this);
      break;
    case TDataEvent::deCheckBrowseMode: break;
  }
}

// ---- TDataLink ----------------------------------------------------------------------

TDataLink::~TDataLink() {
  // No UpdateActive here: a derived link's part is already destroyed, so its overrides could no
  // longer be reached.
  if (dataSource_) {
    auto& links = dataSource_->links_;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_) {
    auto& links = dataSource_->links_;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
  dataSource_ = source;
  if (dataSource_) dataSource_->links_.push_back(this);
  UpdateActive();
}

TDataSet* TDataLink::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

bool TDataLink::Editing() const {
  const TDataSetState state = dataSource_ ? dataSource_->State() : TDataSetState::dsInactive;
  return active_ && (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert);
}

bool TDataLink::Edit() {
  // active_ is true only if the last UpdateActive found a source with an open set, which is why
  // neither pointer is tested again. The answer comes from the state afterwards, so a set already
  // in edit gives true even with AutoEdit off.
  if (active_ && !Editing() && dataSource_->AutoEdit() && DataSet()->CanModify())
    DataSet()->Edit();
  return Editing();
}

void TDataLink::UpdateRecord() {
  if (active_) UpdateData();
}

int TDataLink::RecordCount() const { return active_ ? DataSet()->RecordCount() : 0; }

int TDataLink::RecNo() const { return active_ ? DataSet()->RecNo() : 0; }

void TDataLink::UpdateActive() {
  const bool active = dataSource_ && dataSource_->Enabled() && dataSource_->DataSet() &&
                      dataSource_->DataSet()->Active();
  // active_ is stored before the call so that handlers see the new state, and before Editing() is
  // asked, which reads it. When a set closes in mid-edit, ActiveChanged comes first and
  // EditingChanged second.
  if (active != active_) {
    active_ = active;
    ActiveChanged();
  }
  const bool editing = Editing();
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::Receive(TDataEvent event, TField* field) {
  // Let through before the active_ test, since this event can wake an inactive link.
  if (event == TDataEvent::deUpdateState) {
    UpdateActive();
    return;
  }
  if (!active_) return;
  switch (event) {
    case TDataEvent::deFieldChange: RecordChanged(field); break;
    case TDataEvent::deRecordChange: RecordChanged(nullptr); break;
    case TDataEvent::deDataSetChange: DataSetChanged(); break;
    case TDataEvent::deDataSetScroll: DataSetScrolled(0); break;
    case TDataEvent::deLayoutChange: LayoutChanged(); break;
    case TDataEvent::deUpdateRecord: UpdateData(); break;
    case TDataEvent::deCheckBrowseMode: CheckBrowseMode(); break;
    case TDataEvent::deUpdateState: break;
  }
}

// ---- TFieldDataLink ---------------------------------------------------------------------

void TFieldDataLink::SetFieldName(const std::string& name) {
  if (name == fieldName_) return;
  fieldName_ = name;
  FindField();
  if (Active()) RecordChanged(nullptr);
}

void TFieldDataLink::FindField() {
  // A closed set may free its fields, so an inactive link keeps no pointer and looks the field up
  // again by name later.
  field_ = Active() && !fieldName_.empty() ? DataSet()->FindField(fieldName_) : nullptr;
}

bool TFieldDataLink::CanModify() const { return Active() && field_ && field_->CanModify(); }

void TFieldDataLink::Reset() { RecordChanged(nullptr); }

void TFieldDataLink::ActiveChanged() {
  FindField();
  modified_ = false;
  if (onActiveChange_) onActiveChange_(this);
  if (onDataChange_) onDataChange_(this);
}

void TFieldDataLink::LayoutChanged() {
  FindField();
  RecordChanged(nullptr);
}

void TFieldDataLink::RecordChanged(TField* field) {
  // Null means the whole record and passes; a change to another field is ignored and leaves an
  // edit pending here untouched.
  if (field && field != field_) return;
  modified_ = false;
  if (onDataChange_) onDataChange_(this);
}

void TFieldDataLink::EditingChanged() {
  if (onEditingChange_) onEditingChange_(this);
}

void TFieldDataLink::UpdateData() {
  if (!modified_) return;
  if (field_ && onUpdateData_) onUpdateData_(this);
  // Not reached when the handler throws, so a value that could not be stored stays pending.
  modified_ = false;
}
