// The data set's states, moves, edits and posts, its fields' values and the
// notifications it sends; where records come from is the derived class's.
#include "platform/data/DB.h"

#include <algorithm>

#include <QString>

namespace {

// Runs a data set as a state machine around one current record, held as a buffer of values with
// one slot per field. Moves and searches first settle a pending edit, then use the Internal hooks
// to reach the records, refill the buffer and tell the data sources. Field reads go through the
// reading_ pointer, which is turned for a while to another buffer when a search, a lookup, a grid
// or OnCalcFields needs a different record. Slots are handed out during opening, so a field has no
// value before that.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        // Setting bit 0x20 folds ASCII case, so 'D' (0x44) and 'd' (0x64) meet at 0x64; the letter
        // range keeps pairs such as '[' and '{' apart.
        return x == y || ((x | 0x20) == (y | 0x20) && (x | 0x20) >= 'a' && (x | 0x20) <= 'z');
      }))
    return true;
  // The byte comparison has already decided names that are pure ASCII, so the costlier QString
  // comparison runs only when one of them holds other characters.
  const bool ascii = std::all_of(a.begin(), a.end(), [](char c) { return c >= 0; }) &&
                     std::all_of(b.begin(), b.end(), [](char c) { return c >= 0; });
  return !ascii &&
         QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

std::vector<std::string> SplitNames(const std::string& names) {
  std::vector<std::string> out;
  std::string current;
  // The added ';' flushes the last name, which has no separator of its own. "Date; Location;;"
  // gives "Date" and "Location": blank pieces are dropped and spaces inside a name stay.
  for (char c : names + ";") {
    if (c != ';') {
      current += c;
      continue;
    }
    const auto first = current.find_first_not_of(' ');
    if (first != std::string::npos)
      out.push_back(current.substr(first, current.find_last_not_of(' ') - first + 1));
    current.clear();
  }
  return out;
}

// Whether a stored value equals what a search looks for.
bool Matches(const TField* field, const TVariant& stored, const TVariant& wanted,
             TLocateOptions options) {
  // Null equals only null; past this line both sides hold a value.
  if (wanted.IsNull() || stored.IsNull()) return wanted.IsNull() && stored.IsNull();
  if (field->DataType() == TFieldType::ftString) {
    QString have = QString::fromStdString(stored.AsString());
    const QString want = QString::fromStdString(wanted.AsString());
    // Cutting the stored text to the length of the wanted one turns equality into a prefix test:
    // "Ber" matches "Berlin", and an empty wanted text matches any text that is not null.
    if (options & loPartialKey) have = have.left(want.size());
    const auto cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return have.compare(want, cs) == 0;
  }
  try {
    switch (field->DataType()) {
      case TFieldType::ftDateTime: return stored.AsDateTime() == wanted.AsDateTime();
      case TFieldType::ftBoolean: return stored.AsBoolean() == wanted.AsBoolean();
      case TFieldType::ftFloat: return stored.AsFloat() == wanted.AsFloat();
      default: {
        // Integers: a value given as a fraction matches nothing.
        const double want = wanted.AsFloat();
        return static_cast<double>(stored.AsInteger()) == want;
      }
    }
  } catch (const Exception&) {
    return false;  // a value of another kind, such as text that is no number
  }
}

}  // namespace

std::vector<std::string> SplitFieldNames(const std::string& names) { return SplitNames(names); }

bool SameFieldName(const std::string& a, const std::string& b) { return SameName(a, b); }

bool FieldValueMatches(const TField* field, const TVariant& stored, const TVariant& wanted,
                       TLocateOptions options) {
  return Matches(field, stored, wanted, options);
}

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

// By now the derived part is gone and virtual calls would reach only the base hooks, so closing
// cannot be done here.
TDataSet::~TDataSet() {
  // A derived data set has closed itself already; the base only lets go of
  // everyone that points here.
  state_ = TDataSetState::dsInactive;
  while (!sources_.empty()) sources_.back()->DataSetGone();
  for (TField* field : lookupUsers_) field->lookupDataSet_ = nullptr;
  lookupUsers_.clear();
  // The list is emptied and each dataSet_ cleared before any delete, so a field being destroyed
  // finds no way back into this half-destroyed data set.
  const std::vector<TField*> fields = fields_;
  fields_.clear();
  for (TField* field : fields) {
    field->dataSet_ = nullptr;
    if (field->automatic_) delete field;
  }
}

// ---- opening and closing ------------------------------------------------------------

void TDataSet::SetActive(bool active) {
  if (active == Active()) return;
  if (active)
    DoOpen();
  else
    DoClose();
}

void TDataSet::DoOpen() {
  try {
    InternalOpen();
  } catch (...) {
    // InternalOpen may have made some automatic fields before it threw; the state is still
    // inactive, so dropping them is all there is to undo.
    DropAutomaticFields();
    throw;
  }
  // Slots follow the order of fields_ and are given only now, because InternalOpen may have added
  // automatic fields. The buffers below are sized to match.
  for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i]->slot_ = static_cast<int>(i);
  values_.assign(fields_.size(), TVariant());
  changed_.assign(fields_.size(), false);
  modified_ = false;
  current_ = InternalRecordCount() > 0 ? 0 : -1;
  bof_ = true;
  eof_ = current_ < 0;
  // From here the data set counts as open, so an error, even one from AfterOpen, has to go through
  // a full close before it is passed on.
  try {
    SetState(TDataSetState::dsBrowse);
    FetchCurrent();
    DataEvent(TDataEvent::deLayoutChange);
    Fire(afterOpen_);
  } catch (...) {
    DoClose();
    throw;
  }
}

// A pending edit is dropped here without a post. An error from BeforeClose leaves the data set
// open, because nothing has been changed yet.
void TDataSet::DoClose() {
  if (!destroying_) Fire(beforeClose_);
  modified_ = false;
  current_ = -1;
  bof_ = eof_ = true;
  // The state turns inactive before InternalClose runs and the buffers are emptied, so field reads
  // made meanwhile give null instead of touching them.
  SetState(TDataSetState::dsInactive);
  InternalClose();
  values_.clear();
  saved_.clear();
  changed_.clear();
  DropAutomaticFields();
  DataEvent(TDataEvent::deLayoutChange);
}

void TDataSet::DropAutomaticFields() {
  std::vector<TField*> kept;
  for (TField* field : fields_) {
    if (field->automatic_) {
      // With dataSet_ cleared, deleting the field cannot lead back here and alter fields_ while
      // this loop walks it.
      field->dataSet_ = nullptr;
      delete field;
    } else {
      kept.push_back(field);
    }
  }
  fields_ = std::move(kept);
}

// Sets destroying_ so that DoClose skips BeforeClose, and clears the flag on both the normal and
// the error path.
void TDataSet::CloseForDestruction() {
  if (!Active()) return;
  destroying_ = true;
  try {
    DoClose();
  } catch (...) {
    destroying_ = false;
    throw;
  }
  destroying_ = false;
}

void TDataSet::CheckActive(const char* what) const {
  if (!Active())
    throw EDatabaseError("Cannot " + std::string(what) + ": table " + DisplayName() +
                         " is closed");
}

void TDataSet::SetState(TDataSetState state) {
  if (state == state_) return;
  // The new state is stored before the event goes out, so listeners that ask for it see the new
  // one. Setting the same state again tells nobody.
  state_ = state;
  DataEvent(TDataEvent::deUpdateState);
}

// ---- the current record -------------------------------------------------------------

int TDataSet::RecordCount() const {
  if (!Active()) return 0;
  // The record being inserted is not yet among those the derived class counts, hence the extra
  // one.
  return InternalRecordCount() + (state_ == TDataSetState::dsInsert ? 1 : 0);
}

int TDataSet::RecNo() const { return Active() && current_ >= 0 ? current_ + 1 : 0; }

void TDataSet::SetRecNo(int recNo) {
  CheckActive("move");
  CheckBrowseMode();
  // Counted only after the pending edit has ended, since a post can change the number of records.
  // A position out of range is then ignored without an error, though the edit has been ended all
  // the same.
  const int count = InternalRecordCount();
  if (recNo < 1 || recNo > count || recNo - 1 == current_) return;
  bof_ = eof_ = false;
  MoveTo(recNo - 1, true);
}

void TDataSet::FetchCurrent() {
  // Called after every change of the records: what a grid read may be stale.
  otherIndex_ = -1;
  values_.assign(fields_.size(), TVariant());
  // With no current record, or a position beyond the records, the values stay null.
  if (current_ >= 0 && current_ < InternalRecordCount()) InternalReadRecord(current_, values_);
  CalculateFields(values_);
}

// Clears the calculated fields in the given buffer, then lets OnCalcFields fill them. When called
// again from within that handler it only clears, which stops the handler from recursing.
void TDataSet::CalculateFields(std::vector<TVariant>& values) {
  bool any = false;
  for (TField* field : fields_)
    if (field->Calculated()) {
      values[field->slot_] = TVariant();
      any = true;
    }
  if (!any || !onCalcFields_ || calculating_) return;
  std::vector<TVariant>* const savedReading = reading_;
  const TDataSetState savedState = state_;
  // Both the handler's reads and its writes to calculated fields now go to this buffer, whichever
  // record it holds.
  reading_ = &values;
  calculating_ = true;
  // Assigned directly rather than through SetState, so the data sources do not hear of this brief
  // change. The previous state is put back on every way out.
  state_ = TDataSetState::dsCalcFields;
  try {
    onCalcFields_(this);
  } catch (...) {
    state_ = savedState;
    calculating_ = false;
    reading_ = savedReading;
    throw;
  }
  state_ = savedState;
  calculating_ = false;
  reading_ = savedReading;
}

void TDataSet::MoveTo(int index, bool tell) {
  current_ = index;
  FetchCurrent();
  if (!tell) return;
  DataEvent(TDataEvent::deDataSetScroll);
  Fire(afterScroll_);
}

void TDataSet::Resync(std::optional<int> index) {
  const int count = InternalRecordCount();
  // Without an index the first record becomes current. An index past the end falls back to the
  // last one: 4 with four records left becomes 3.
  current_ = count == 0 ? -1 : std::clamp(index.value_or(0), 0, count - 1);
  bof_ = current_ <= 0;
  eof_ = count == 0;
  FetchCurrent();
  DataEvent(TDataEvent::deDataSetChange);
}

// ---- moving --------------------------------------------------------------------------

void TDataSet::First() {
  CheckActive("move to the first record");
  CheckBrowseMode();
  const int count = InternalRecordCount();
  bof_ = true;
  eof_ = count == 0;
  MoveTo(count ? 0 : -1, true);
}

void TDataSet::Last() {
  CheckActive("move to the last record");
  CheckBrowseMode();
  const int count = InternalRecordCount();
  eof_ = true;
  bof_ = count == 0;
  // On an empty data set count - 1 is -1, which is the mark for no current record.
  MoveTo(count - 1, true);
}

int TDataSet::MoveBy(int distance) {
  CheckActive("move");
  CheckBrowseMode();
  const int count = InternalRecordCount();
  if (count == 0) {
    bof_ = eof_ = true;
    return 0;
  }
  // With 10 records and current_ at 8, a distance of 5 gives target 9 and moved 1; as 1 < 5, Eof
  // becomes true. A distance of 1 lands on the same record with Eof false, so a loop of Next calls
  // still visits the last record before it ends.
  const int target = std::clamp(current_ + distance, 0, count - 1);
  const int moved = target - current_;
  if (distance > 0) {
    eof_ = moved < distance;
    bof_ = false;
  } else if (distance < 0) {
    bof_ = moved > distance;
    eof_ = false;
  }
  if (moved != 0) MoveTo(target, true);
  return moved;
}

// ---- editing --------------------------------------------------------------------------

void TDataSet::Edit() {
  CheckActive("edit");
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  // There is no record to edit, so a new one is started and the insert events run in place of the
  // edit events.
  if (InternalRecordCount() == 0) {
    Append();
    return;
  }
  // Runs before anything is changed, so an error thrown by the handler leaves the data set
  // browsing.
  Fire(beforeEdit_);
  saved_ = values_;
  changed_.assign(fields_.size(), false);
  modified_ = false;
  SetState(TDataSetState::dsEdit);
  Fire(afterEdit_);
}

void TDataSet::Append() { StartNewRecord(true); }
void TDataSet::Insert() { StartNewRecord(false); }

void TDataSet::StartNewRecord(bool append) {
  CheckActive(append ? "append" : "insert");
  CheckBrowseMode();
  Fire(beforeInsert_);
  const int count = InternalRecordCount();
  insertedFrom_ = current_;
  // An appended record shows after the last one, an inserted one takes the place of the current
  // record, or position 0 when there is none. insertedFrom_ remembers where to return if it is
  // dropped.
  current_ = append ? count : std::max(current_, 0);
  saved_ = values_;
  values_.assign(fields_.size(), TVariant());
  changed_.assign(fields_.size(), false);
  InitNewRecord(values_);
  bof_ = eof_ = false;
  // Insert state has to be in force before OnNewRecord, because SetFieldValue refuses data fields
  // outside edit and insert.
  SetState(TDataSetState::dsInsert);
  try {
    Fire(onNewRecord_);
    // Setting defaults in the handler has marked the record modified; clearing that here lets
    // CheckBrowseMode drop a new record nobody has filled in.
    modified_ = false;
    CalculateFields(values_);
  } catch (...) {
    DropNewRecord();
    throw;
  }
  DataEvent(TDataEvent::deDataSetChange);
  Fire(afterInsert_);
}

// Abandons the new record and returns to the one that was current before it. It sends no
// deDataSetChange; Cancel does that itself.
void TDataSet::DropNewRecord() {
  const int count = InternalRecordCount();
  current_ = count == 0 ? -1 : std::clamp(insertedFrom_, 0, count - 1);
  modified_ = false;
  SetState(TDataSetState::dsBrowse);
  FetchCurrent();
}

void TDataSet::Post() {
  CheckActive("post");
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  UpdateRecord();
  // The handlers called above may already have posted or cancelled the edit, so the state is
  // tested again.
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  Fire(beforePost_);
  const bool inserting = state_ == TDataSetState::dsInsert;
  std::vector<bool> write = changed_;
  // A new record writes every data field that has a value, whether or not changed_ marks it,
  // because link fields filled by InitNewRecord go straight into values_ without a mark.
  if (inserting)
    for (TField* field : fields_)
      write[field->slot_] = field->FieldKind() == TFieldKind::fkData && !values_[field->slot_].IsNull();
  // State, values and modified_ are untouched until this succeeds, so an error leaves the edit
  // pending and it can be posted again. The returned index may differ from the old one.
  current_ = InternalPost(inserting, current_, values_, write);
  modified_ = false;
  bof_ = eof_ = false;
  SetState(TDataSetState::dsBrowse);
  FetchCurrent();
  DataEvent(TDataEvent::deDataSetChange);
  Fire(afterPost_);
}

void TDataSet::Cancel() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  Fire(beforeCancel_);
  if (state_ == TDataSetState::dsInsert) {
    DropNewRecord();
  } else {
    modified_ = false;
    SetState(TDataSetState::dsBrowse);
    // Reading the record again replaces the edited values and recalculates the calculated fields.
    FetchCurrent();
  }
  DataEvent(TDataEvent::deDataSetChange);
  Fire(afterCancel_);
}

void TDataSet::Delete() {
  CheckActive("delete");
  if (state_ == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  if (InternalRecordCount() == 0)
    throw EDatabaseError("Cannot delete: table " + DisplayName() + " has no records");
  DataEvent(TDataEvent::deCheckBrowseMode);
  Fire(beforeDelete_);
  InternalDelete(current_);
  modified_ = false;
  SetState(TDataSetState::dsBrowse);
  // The same index now names the record that followed the deleted one. Deleting index 2 of five
  // makes the former index 3 current; deleting the last, index 4, is clamped to 3.
  Resync(current_);
  Fire(afterDelete_);
}

// Detail data sets are told first, then the controls hand in their values. Only after that is
// modified_ tested, since a value typed but not yet handed in would otherwise be lost in a cancel.
void TDataSet::CheckBrowseMode() {
  CheckActive("end the pending edit");
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  UpdateRecord();
  if (modified_)
    Post();
  else
    Cancel();
}

void TDataSet::UpdateRecord() {
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
    DataEvent(TDataEvent::deUpdateRecord);
}

void TDataSet::Refresh() {
  CheckActive("refresh");
  CheckBrowseMode();
  // The derived class gets the old index and answers with the new one; if it answers nullopt,
  // Resync goes to the first record.
  Resync(InternalReload(current_ >= 0 ? std::optional<int>(current_) : std::nullopt));
}

// Unlike Refresh this does nothing on a closed data set, and it always asks for the first record.
void TDataSet::Reload() {
  if (!Active()) return;
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) CheckBrowseMode();
  Resync(InternalReload(std::nullopt));
}

// ---- searching ------------------------------------------------------------------------

std::vector<TField*> TDataSet::FieldList(const std::string& names) const {
  std::vector<TField*> fields;
  for (const std::string& name : SplitNames(names)) fields.push_back(FieldByName(name));
  return fields;
}

bool TDataSet::Locate(const std::string& keyFields, const TVariant& keyValue,
                      TLocateOptions options) {
  return Locate(keyFields, std::vector<TVariant>{keyValue}, options);
}

bool TDataSet::Locate(const std::string& keyFields, const std::vector<TVariant>& keyValues,
                      TLocateOptions options) {
  CheckActive("locate");
  CheckBrowseMode();
  const std::vector<TField*> fields = FieldList(keyFields);
  if (fields.size() != keyValues.size())
    throw EDatabaseError("Locate on table " + DisplayName() + ": " +
                         std::to_string(fields.size()) + " fields but " +
                         std::to_string(keyValues.size()) + " values");
  // The hook has three answers: an index is the match, -1 means it searched and found none, and
  // nullopt asks for the record-by-record scan below.
  std::optional<int> found = InternalLocate(fields, keyValues, options);
  if (!found) {
    found = -1;
    const int count = InternalRecordCount();
    for (int i = 0; i < count && *found < 0; ++i)
      if (MatchesAt(i, fields, keyValues, options)) found = i;
  }
  if (*found < 0) return false;
  bof_ = eof_ = false;
  MoveTo(*found, true);
  return true;
}

// Compares one record without moving to it: the record is read into a local buffer and reading_ is
// pointed there, so that GetFieldValue also resolves lookup fields from it.
bool TDataSet::MatchesAt(int index, const std::vector<TField*>& fields,
                         const std::vector<TVariant>& values, TLocateOptions options) {
  std::vector<TVariant> record(fields_.size());
  InternalReadRecord(index, record);
  // OnCalcFields is run only if a searched field is calculated, which spares a handler call per
  // record in other scans.
  if (std::any_of(fields.begin(), fields.end(), [](TField* f) { return f->Calculated(); }))
    CalculateFields(record);
  std::vector<TVariant>* const saved = reading_;
  reading_ = &record;
  bool all = true;
  for (std::size_t i = 0; i < fields.size() && all; ++i)
    all = Matches(fields[i], GetFieldValue(fields[i]), values[i], options);
  reading_ = saved;
  return all;
}

// Takes the first matching record, with letter case ignored. It reads what the derived class
// holds, so values of an unposted edit here are not seen. An unknown field name throws, while a
// differing number of keys and values gives null.
TVariant TDataSet::LookupValue(const std::string& keyFields, const std::vector<TVariant>& keyValues,
                               const std::string& resultField) {
  if (!Active()) return {};
  const std::vector<TField*> fields = FieldList(keyFields);
  TField* result = FieldByName(resultField);
  if (fields.size() != keyValues.size()) return {};
  const int count = InternalRecordCount();
  for (int i = 0; i < count; ++i)
    if (MatchesAt(i, fields, keyValues, loCaseInsensitive)) return ValueOfRecord(i, result);
  return {};
}

// ---- fields ------------------------------------------------------------------------------

TField* TDataSet::FindField(const std::string& name) const {
  for (TField* field : fields_)
    if (SameName(field->FieldName(), name)) return field;
  return nullptr;
}

TField* TDataSet::FieldByName(const std::string& name) const {
  TField* field = FindField(name);
  if (!field) throw EDatabaseError("Field '" + name + "' not found in table " + DisplayName());
  return field;
}

void TDataSet::AddField(TField* field) {
  fields_.push_back(field);
  field->dataSet_ = this;
  // A field added while the data set is open has no slot until the next opening: reading it gives
  // null and setting it throws.
  field->slot_ = -1;
  DataEvent(TDataEvent::deLayoutChange);
}

void TDataSet::RemoveField(TField* field) {
  const auto it = std::find(fields_.begin(), fields_.end(), field);
  if (it == fields_.end()) return;
  const auto slot = static_cast<std::size_t>(it - fields_.begin());
  fields_.erase(it);
  field->dataSet_ = nullptr;
  // The removed field's column leaves each buffer too, so that the new numbering still fits the
  // values. With slots 0, 1 and 2, removing slot 1 moves the third field and its value to slot 1
  // together.
  for (auto* buffer : {&values_, &saved_})
    if (slot < buffer->size()) buffer->erase(buffer->begin() + static_cast<long>(slot));
  if (slot < changed_.size()) changed_.erase(changed_.begin() + static_cast<long>(slot));
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (Active()) fields_[i]->slot_ = static_cast<int>(i);
  DataEvent(TDataEvent::deLayoutChange);
}

void TDataSet::RemoveLookupUser(TField* field) {
  lookupUsers_.erase(std::remove(lookupUsers_.begin(), lookupUsers_.end(), field),
                     lookupUsers_.end());
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

// Creates the field without an owner, so this data set must delete it, as automatic_ records. It
// joins fields_ directly because DoOpen gives out the slots and sends the layout event later. An
// unknown type becomes a float field.
TField* TDataSet::AddAutomaticField(TFieldType type, const std::string& name, int size) {
  TField* field = nullptr;
  switch (type) {
    case TFieldType::ftString: field = new TStringField(nullptr); break;
    case TFieldType::ftInteger: field = new TIntegerField(nullptr); break;
    case TFieldType::ftAutoInc: field = new TAutoIncField(nullptr); break;
    case TFieldType::ftBoolean: field = new TBooleanField(nullptr); break;
    case TFieldType::ftDateTime: field = new TDateTimeField(nullptr); break;
    case TFieldType::ftFloat:
    case TFieldType::ftUnknown: field = new TFloatField(nullptr); break;
  }
  field->SetFieldName(name);
  field->SetSize(size);
  field->automatic_ = true;
  fields_.push_back(field);
  field->dataSet_ = this;
  return field;
}

// Serves a field from whichever record reading_ points to. A lookup field has no stored value: its
// key fields are read from that same record and searched in the other data set.
TVariant TDataSet::GetFieldValue(const TField* field) const {
  if (!Active() || field->slot_ < 0 || static_cast<std::size_t>(field->slot_) >= reading_->size())
    return {};
  if (!field->Lookup()) return (*reading_)[field->slot_];
  TDataSet* list = field->lookupDataSet_;
  if (!list || !list->Active()) return {};
  std::vector<TVariant> keys;
  for (const std::string& name : SplitNames(field->keyFields_)) {
    const TField* key = FindField(name);
    if (!key) return {};
    keys.push_back(GetFieldValue(key));
    // A null key ends the lookup here, because Matches treats two nulls as equal and would
    // otherwise find a list row whose key is empty.
    if (keys.back().IsNull()) return {};
  }
  try {
    const TVariant found = list->LookupValue(field->lookupKeyFields_, keys, field->lookupResultField_);
    return found.IsNull() ? found : field->Converted(found);
  } catch (const Exception&) {
    return {};  // a list without such fields shows nothing, as a missing row does
  }
}

void TDataSet::SetFieldValue(TField* field, const TVariant& value) {
  CheckActive(("set field '" + field->FieldName() + "'").c_str());
  if (field->slot_ < 0) throw EDatabaseError("Field '" + field->FieldName() + "' is not bound");
  const bool editing = state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert;
  if (field->Calculated()) {
    if (!calculating_ && !editing)
      throw EDatabaseError("Cannot set calculated field '" + field->FieldName() +
                           "' outside OnCalcFields");
    (*reading_)[field->slot_] = field->Converted(value);
    if (!calculating_) DataEvent(TDataEvent::deFieldChange, field);
    return;
  }
  if (field->Lookup())
    throw EDatabaseError("Field '" + field->FieldName() + "' is a lookup field and cannot be set");
  if (!editing)
    throw EDatabaseError("Cannot set field '" + field->FieldName() + "': table " + DisplayName() +
                         " is not in edit or insert mode");
  if (field->readOnly_ || field->DataType() == TFieldType::ftAutoInc)
    throw EDatabaseError("Field '" + field->FieldName() + "' cannot be modified");
  // Conversion comes first: text that does not fit the field throws before the value, its mark or
  // modified_ has changed.
  values_[field->slot_] = field->Converted(value);
  changed_[field->slot_] = true;
  modified_ = true;
  // Calculated fields are brought up to date before the event, so that controls repaint with
  // matching values.
  CalculateFields(values_);
  DataEvent(TDataEvent::deFieldChange, field);
}

// ---- other records --------------------------------------------------------------------------

TVariant TDataSet::ValueOfRecord(int index, const TField* field) {
  std::vector<TVariant> record(fields_.size());
  InternalReadRecord(index, record);
  CalculateFields(record);
  std::vector<TVariant>* const saved = reading_;
  reading_ = &record;
  TVariant value = GetFieldValue(field);
  reading_ = saved;
  return value;
}

TVariant TDataSet::ValueAt(int recNo, const TField* field) {
  if (!Active() || !field || field->dataSet_ != this || recNo < 1 || recNo > RecordCount())
    return {};
  const int position = recNo - 1;
  if (position == current_) return GetFieldValue(field);
  const bool inserting = state_ == TDataSetState::dsInsert;
  // The new record takes up a position but has no index yet, so positions after it are one too
  // high. Inserting at position 2, position 3 reads index 2, while positions 0 and 1 read their
  // own index.
  const int index = inserting && position > current_ ? position - 1 : position;
  if (index != otherIndex_ || other_.size() != fields_.size()) {
    // Invalidated first, so that an error while reading or calculating cannot leave a half-filled
    // buffer marked as a valid record.
    otherIndex_ = -1;
    other_.assign(fields_.size(), TVariant());
    InternalReadRecord(index, other_);
    CalculateFields(other_);
    otherIndex_ = index;
  }
  std::vector<TVariant>* const saved = reading_;
  reading_ = &other_;
  TVariant value = GetFieldValue(field);
  reading_ = saved;
  return value;
}

std::string TDataSet::DisplayTextAt(int recNo, const TField* field) {
  return ValueAt(recNo, field).AsString();
}

// ---- controls and notifications ---------------------------------------------------------------

void TDataSet::DisableControls() { ++disableCount_; }

void TDataSet::EnableControls() {
  // A call without a matching DisableControls is ignored, which keeps the count from going below
  // zero; in a nested pair only the outermost call goes on.
  if (disableCount_ == 0 || --disableCount_ > 0) return;
  if (!changedWhileDisabled_) return;
  changedWhileDisabled_ = false;
  DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::DataEvent(TDataEvent event, TField* field) {
  const bool keepsData = event == TDataEvent::deUpdateRecord ||
                         event == TDataEvent::deCheckBrowseMode ||
                         event == TDataEvent::deUpdateState;
  if (disableCount_ > 0 && !keepsData) {
    changedWhileDisabled_ = true;
    return;
  }
  // A handler may add or remove data sources while this runs. The loop walks a copy, and the check
  // against the live list skips a source removed meanwhile, whose pointer may no longer be valid.
  const std::vector<TDataSource*> sources = sources_;
  for (TDataSource* source : sources)
    if (std::find(sources_.begin(), sources_.end(), source) != sources_.end())
      source->Notify(event, field);
}

// ---- a data set without records of its own ----------------------------------------------

int TDataSet::InternalPost(bool, int, const std::vector<TVariant>&, const std::vector<bool>&) {
  // Thrown from within Post, this leaves the edit pending with its values kept.
  throw EDatabaseError("Cannot save the record of " + DisplayName() +
                       ": the data set has no place to write it");
}

void TDataSet::InternalDelete(int) {
  throw EDatabaseError("Cannot delete the record of " + DisplayName() +
                       ": the data set has no records of its own");
}
