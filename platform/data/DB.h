// Data sets, data sources and data links: a set of records with one current
// record and three editing states, and the route by which data-aware
// controls and detail data sets hear of it.
//
// TDataSet keeps the states, the current record's values, the events and
// the notifications; where the records come from is left to a derived class
// (TTable, in DBTables.h), through the protected Internal* hooks. The base
// class on its own is an empty data set.
//
// Record states: inactive (closed), browse, edit (the current record is
// being changed) and insert (a new record not yet in the file). Modified()
// is set as soon as a data field of the edited or inserted record is given a
// value, and cleared when the record is posted or its edit cancelled.
//
// Ending a pending edit (CheckBrowseMode) is the step most of the data set's
// moves begin with: the detail data sets end theirs first, then the bound
// controls hand in what they still hold (UpdateRecord), then a modified
// record is posted and an unmodified one cancelled (a new record vanishes).
//
// Notifications reach every data source of the data set, and through it
// every data link: controls (TFieldDataLink), grids (TDataLink) and detail
// tables (their master link). While DisableControls is in force, moves and
// changes are not told to them; the last EnableControls tells them once that
// everything may have changed. Ending edits (CheckBrowseMode) and handing in
// control values (UpdateRecord) are told even then, since they keep data.
//
// Errors are EDatabaseError (EConvertError for text that is no value of the
// field's kind). An error leaves the data set in the state it was in, its
// record's values kept.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/Classes.h"
#include "platform/data/DBFields.h"
#include "platform/data/SysUtils.h"

class TDataLink;
class TDataSource;

// An error of the data layer: a closed table, a missing field, a value that
// does not fit, a write the file refused.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

// Options of Locate.
enum TLocateOption : unsigned { loCaseInsensitive = 1u, loPartialKey = 2u };
using TLocateOptions = unsigned;

// Field names of a list such as "Date;Location", spaces around each cut.
std::vector<std::string> SplitFieldNames(const std::string& names);
// Whether two field names are the same, letter case ignored.
bool SameFieldName(const std::string& a, const std::string& b);
// Whether `stored`, a value of `field`, equals `wanted` as Locate compares.
bool FieldValueMatches(const TField* field, const TVariant& stored, const TVariant& wanted,
                       TLocateOptions options);

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
using TDataChangeEvent = std::function<void(TObject* sender, TField* field)>;

// What a data set tells its data sources and links.
enum class TDataEvent {
  deFieldChange,      // a field of the current record was set (info: the field)
  deRecordChange,     // the current record's values changed as a whole
  deDataSetChange,    // anything may have changed (open, post, refresh, enable)
  deDataSetScroll,    // another record became current
  deLayoutChange,     // fields were added or removed
  deUpdateRecord,     // controls: hand in what you hold
  deUpdateState,      // the state changed
  deCheckBrowseMode,  // end your pending edits (detail data sets)
};

class TDataSet : public TComponent {
 public:
  ~TDataSet() override;

  // ---- opening and closing ----------------------------------------------
  // Open: binds the fields, reads the records, makes the first current and
  // runs AfterOpen. Opening an open data set does nothing. Closing discards
  // a pending edit without writing it, tells the links, frees the automatic
  // fields. Closing a closed data set does nothing.
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }
  // Whether the records may be edited: while open, and for a table on a
  // read-only connection never. Controls and grids start no edit when it is
  // false; an edit started from code all the same is refused at its post,
  // the edit kept.
  virtual bool CanModify() const { return Active(); }

  // ---- moving -------------------------------------------------------------
  // Every move first ends a pending edit (CheckBrowseMode); a move on a
  // closed data set throws EDatabaseError. Bof is true after First, after a
  // Prior that could not move and on an empty data set; Eof after Last, after
  // a Next that could not move and on an empty data set.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves up to `distance` records (negative: back); returns how many.
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return RecordCount() == 0; }
  // Records of the data set (the details: of the master's record), the new
  // record included while inserting; 0 when closed.
  int RecordCount() const;
  // Position of the current record, 1 to RecordCount; 0 when empty or
  // closed. Setting it moves there (after ending a pending edit).
  int RecNo() const;
  void SetRecNo(int recNo);

  // ---- editing -------------------------------------------------------------
  // Edit: the current record enters edit state (BeforeEdit, AfterEdit);
  // already editing or inserting: nothing. An empty data set appends instead.
  // Throws on a closed data set.
  void Edit();
  // Append / Insert: end a pending edit, then start a new blank record (at
  // the end / before the current one) in insert state with Modified clear:
  // BeforeInsert, the link fields of a detail filled from its master,
  // OnNewRecord (values set there count as defaults, not changes),
  // AfterInsert.
  void Append();
  void Insert();
  // Post: only in edit or insert state (otherwise nothing). The detail data
  // sets end their edits, the controls hand in their values, BeforePost
  // runs, the record is written (one committed transaction of the file),
  // the data set returns to browse with the written record current, found
  // by its place in the file, and AfterPost runs. An error stops the post:
  // the state, the values and Modified stay as they were.
  void Post();
  // Cancel: discards the edit (the record returns to what it was; a new
  // record vanishes), AfterCancel. In browse state nothing happens.
  void Cancel();
  // Delete: cancels an insert; otherwise ends a pending edit, BeforeDelete,
  // removes the current record from the file, the next one (or the last)
  // becomes current, AfterDelete.
  void Delete();
  // Ends a pending edit as described at the top of this file.
  void CheckBrowseMode();
  // Asks the bound controls to hand in the values they still hold.
  void UpdateRecord();
  // Whether a data field of the edited or inserted record was given a value.
  bool Modified() const { return modified_; }
  // Reads the records again from the file, keeping the current record when
  // it still exists (a pending edit is ended first).
  void Refresh();

  // ---- searching -------------------------------------------------------------
  // Locate: ends a pending edit, then makes current the first record (in the
  // data set's order) whose fields (names separated by ';', letter case
  // ignored) equal the values and returns true; returns false with the
  // current record unchanged otherwise. loCaseInsensitive compares text
  // without regard to case; loPartialKey lets text match by its beginning.
  // Dates match only when exactly equal. A derived data set may seek
  // through an index instead of reading every record.
  bool Locate(const std::string& keyFields, const TVariant& keyValue, TLocateOptions options);
  bool Locate(const std::string& keyFields, const std::vector<TVariant>& keyValues,
              TLocateOptions options);
  // The ResultFields value (one field) of the first record whose KeyFields
  // equal the values, without moving the current record, ending an edit or
  // telling anyone; null when none matches or the data set is closed.
  virtual TVariant LookupValue(const std::string& keyFields,
                               const std::vector<TVariant>& keyValues,
                               const std::string& resultField);

  // ---- fields ----------------------------------------------------------------
  const std::vector<TField*>& Fields() const { return fields_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  // The field of that name, letter case ignored; FindField gives nullptr,
  // FieldByName throws EDatabaseError naming the field and the data set.
  TField* FindField(const std::string& name) const;
  TField* FieldByName(const std::string& name) const;

  // ---- reading other records (grids) ------------------------------------------
  // The value / display text of `field` in the record at position `recNo`
  // (1 to RecordCount), calculated and looked-up fields included, read
  // without moving the current record and without telling anyone; the
  // current record (also while it is edited or inserted) gives its present
  // values. OnCalcFields runs for that record on a copy of its values, once
  // for all the fields read of it in a row. Null / empty for a position
  // outside 1..RecordCount or a closed data set.
  TVariant ValueAt(int recNo, const TField* field);
  std::string DisplayTextAt(int recNo, const TField* field);

  // ---- controls ----------------------------------------------------------------
  // Nested: counted. While disabled the data sources' links (controls and
  // details) are not told of moves and changes; the last EnableControls
  // tells them once (deDataSetChange) if anything happened meanwhile.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  // ---- events -------------------------------------------------------------------
  // Each runs with this data set as its argument; an error thrown by a
  // Before* event stops the operation it belongs to.
  const TDataSetNotifyEvent& BeforePost() const { return beforePost_; }
  void SetBeforePost(TDataSetNotifyEvent e) { beforePost_ = std::move(e); }
  const TDataSetNotifyEvent& AfterPost() const { return afterPost_; }
  void SetAfterPost(TDataSetNotifyEvent e) { afterPost_ = std::move(e); }
  const TDataSetNotifyEvent& OnCalcFields() const { return onCalcFields_; }
  void SetOnCalcFields(TDataSetNotifyEvent e) { onCalcFields_ = std::move(e); }
  const TDataSetNotifyEvent& OnNewRecord() const { return onNewRecord_; }
  void SetOnNewRecord(TDataSetNotifyEvent e) { onNewRecord_ = std::move(e); }
  const TDataSetNotifyEvent& BeforeInsert() const { return beforeInsert_; }
  void SetBeforeInsert(TDataSetNotifyEvent e) { beforeInsert_ = std::move(e); }
  const TDataSetNotifyEvent& AfterInsert() const { return afterInsert_; }
  void SetAfterInsert(TDataSetNotifyEvent e) { afterInsert_ = std::move(e); }
  const TDataSetNotifyEvent& BeforeEdit() const { return beforeEdit_; }
  void SetBeforeEdit(TDataSetNotifyEvent e) { beforeEdit_ = std::move(e); }
  const TDataSetNotifyEvent& AfterEdit() const { return afterEdit_; }
  void SetAfterEdit(TDataSetNotifyEvent e) { afterEdit_ = std::move(e); }
  const TDataSetNotifyEvent& BeforeCancel() const { return beforeCancel_; }
  void SetBeforeCancel(TDataSetNotifyEvent e) { beforeCancel_ = std::move(e); }
  const TDataSetNotifyEvent& AfterCancel() const { return afterCancel_; }
  void SetAfterCancel(TDataSetNotifyEvent e) { afterCancel_ = std::move(e); }
  const TDataSetNotifyEvent& BeforeDelete() const { return beforeDelete_; }
  void SetBeforeDelete(TDataSetNotifyEvent e) { beforeDelete_ = std::move(e); }
  const TDataSetNotifyEvent& AfterDelete() const { return afterDelete_; }
  void SetAfterDelete(TDataSetNotifyEvent e) { afterDelete_ = std::move(e); }
  const TDataSetNotifyEvent& AfterScroll() const { return afterScroll_; }
  void SetAfterScroll(TDataSetNotifyEvent e) { afterScroll_ = std::move(e); }
  const TDataSetNotifyEvent& AfterOpen() const { return afterOpen_; }
  void SetAfterOpen(TDataSetNotifyEvent e) { afterOpen_ = std::move(e); }
  const TDataSetNotifyEvent& BeforeClose() const { return beforeClose_; }
  void SetBeforeClose(TDataSetNotifyEvent e) { beforeClose_ = std::move(e); }

  // A name for messages: the table's name, else the component's.
  virtual std::string DisplayName() const { return Name(); }

 protected:
  explicit TDataSet(TComponent* owner);

  // ---- what a derived data set provides ------------------------------------
  // Open: readies the records and binds Fields() (declared ones) to them, or
  // makes the automatic fields with AddAutomaticField. Throws to refuse.
  virtual void InternalOpen() {}
  virtual void InternalClose() {}
  // Number of records of the file the data set holds.
  virtual int InternalRecordCount() const { return 0; }
  // Reads record `index` (0-based) into `values`, one slot per field (only
  // data fields need filling; the rest are null on entry).
  virtual void InternalReadRecord(int index, std::vector<TVariant>& values) { (void)index, (void)values; }
  // Writes `values` (`changed` marks the data fields given a value) as a new
  // record (inserting) or over record `index`; returns the written record's
  // index afterwards. Throws EDatabaseError leaving the file as it was.
  virtual int InternalPost(bool inserting, int index, const std::vector<TVariant>& values,
                           const std::vector<bool>& changed);
  virtual void InternalDelete(int index);
  // The index of the first record whose fields equal the values, or -1;
  // nullopt to let the base class compare every record.
  virtual std::optional<int> InternalLocate(const std::vector<TField*>& fields,
                                            const std::vector<TVariant>& values,
                                            TLocateOptions options) {
    (void)fields, (void)values, (void)options;
    return std::nullopt;
  }
  // Reads the records again (a detail after its master moved); returns the
  // index of the record at `keep` (an index before the reload) if it is
  // still there, else nullopt.
  virtual std::optional<int> InternalReload(std::optional<int> keep) { return keep; }
  // Fills the link fields of a new record of a detail from its master.
  virtual void InitNewRecord(std::vector<TVariant>& values) { (void)values; }

  // Creates, during InternalOpen, one field of this data set freed at close.
  TField* AddAutomaticField(TFieldType type, const std::string& name, int size);
  static void BindField(TField* field, int column) { field->column_ = column; }
  static int FieldColumn(const TField* field) { return field->column_; }
  static void SetFieldRange(TField* field, std::int64_t min, std::int64_t max) {
    field->minValue_ = min;
    field->maxValue_ = max;
  }
  static int FieldSlot(const TField* field) { return field->slot_; }

  // Tells every data source (and so every link) of `event`, unless controls
  // are disabled (see the top of this file).
  void DataEvent(TDataEvent event, TField* field = nullptr);
  // Throws the closed-data-set error for operation `what` when closed.
  void CheckActive(const char* what) const;
  // Reads the current record again and tells the links everything changed,
  // the record at `index` current (clamped to the records there are).
  void Resync(std::optional<int> index);
  // Reads the records again after what they are drawn from changed (a
  // detail's master moved): ends a pending edit, then the first record is
  // current.
  void Reload();
  // Closes without running BeforeClose, whose handler may belong to an
  // owner being destroyed: a derived data set's destructor calls it first,
  // and so does a field's destructor.
  void CloseForDestruction();

 private:
  friend class TField;
  friend class TDataSource;

  // Field access for TField.
  TVariant GetFieldValue(const TField* field) const;
  void SetFieldValue(TField* field, const TVariant& value);
  void AddField(TField* field);
  void RemoveField(TField* field);
  void AddLookupUser(TField* field) { lookupUsers_.push_back(field); }
  void RemoveLookupUser(TField* field);
  void AddDataSource(TDataSource* source) { sources_.push_back(source); }
  void RemoveDataSource(TDataSource* source);

  void DoOpen();
  void DoClose();
  void DropAutomaticFields();
  void SetState(TDataSetState state);
  void FetchCurrent();
  void CalculateFields(std::vector<TVariant>& values);
  void MoveTo(int index, bool tell);
  void StartNewRecord(bool append);
  void DropNewRecord();
  TVariant ValueOfRecord(int index, const TField* field);
  bool MatchesAt(int index, const std::vector<TField*>& fields,
                 const std::vector<TVariant>& values, TLocateOptions options);
  std::vector<TField*> FieldList(const std::string& names) const;
  void Fire(const TDataSetNotifyEvent& event) { if (event) event(this); }

  TDataSetState state_ = TDataSetState::dsInactive;
  std::vector<TField*> fields_;
  std::vector<TField*> lookupUsers_;   // lookup fields of others that list this one
  std::vector<TDataSource*> sources_;
  // The current record: its position among the file's records (-1: none),
  // or, while inserting, where the new record shows.
  int current_ = -1;
  int insertedFrom_ = -1;  // the current record before an insert began
  bool destroying_ = false;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  std::vector<TVariant> values_;      // the current record as shown / edited
  std::vector<TVariant> saved_;       // the record before its edit began
  std::vector<bool> changed_;         // data fields given a value in this edit
  // The record that fields read: values_, or another record a grid asks for.
  std::vector<TVariant>* reading_ = &values_;
  // The last other record a grid read (its index, -1 for none), so that the
  // cells of one row read the file once; forgotten whenever records change.
  int otherIndex_ = -1;
  std::vector<TVariant> other_;
  int disableCount_ = 0;
  bool changedWhileDisabled_ = false;
  bool calculating_ = false;
  TDataSetState stateBeforeCalc_ = TDataSetState::dsInactive;

  TDataSetNotifyEvent beforePost_, afterPost_, onCalcFields_, onNewRecord_, beforeInsert_,
      afterInsert_, beforeEdit_, afterEdit_, beforeCancel_, afterCancel_, beforeDelete_,
      afterDelete_, afterScroll_, afterOpen_, beforeClose_;
};

// Connects data links (controls, grids, detail tables) to one data set.
// Destroying either side never leaves the other pointing at it.
class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner) : TComponent(owner) {}
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  // A disabled source tells its links nothing and shows them no data set
  // (their Active is false).
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Whether a control may put the data set into edit state by itself when
  // the user changes its value.
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
  // The data set's state; dsInactive without an open data set.
  TDataSetState State() const;

  // OnDataChange: the record moved or changed (field: the field set, or
  // nullptr); OnStateChange: the state changed; OnUpdateData: before a
  // post, when the controls hand in their values.
  const TDataChangeEvent& OnDataChange() const { return onDataChange_; }
  void SetOnDataChange(TDataChangeEvent e) { onDataChange_ = std::move(e); }
  const TNotifyEvent& OnStateChange() const { return onStateChange_; }
  void SetOnStateChange(TNotifyEvent e) { onStateChange_ = std::move(e); }
  const TNotifyEvent& OnUpdateData() const { return onUpdateData_; }
  void SetOnUpdateData(TNotifyEvent e) { onUpdateData_ = std::move(e); }

  const std::vector<TDataLink*>& DataLinks() const { return links_; }

 private:
  friend class TDataSet;
  friend class TDataLink;
  void Notify(TDataEvent event, TField* field);
  void DataSetGone();
  void TellActive();

  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  bool autoEdit_ = true;
  std::vector<TDataLink*> links_;
  TDataChangeEvent onDataChange_;
  TNotifyEvent onStateChange_;
  TNotifyEvent onUpdateData_;
};

// The tie of one consumer (a control, a grid, a detail table) to a data
// source. A derived link overrides the reactions it needs; each runs
// synchronously inside the data set operation that caused it.
class TDataLink : public TObject {
 public:
  TDataLink() = default;
  ~TDataLink() override;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  // The data set behind the source, or nullptr.
  TDataSet* DataSet() const;
  // A source, enabled, with an open data set.
  bool Active() const { return active_; }
  // The data set is in edit or insert state.
  bool Editing() const;
  // Puts the data set into edit state when the source allows it (AutoEdit)
  // and the data set can be changed; returns Editing().
  bool Edit();
  // Hands in the control's value now (UpdateData), as before a post.
  void UpdateRecord();
  // Record count / current position of the data set (grids); 0 when not
  // active.
  int RecordCount() const;
  int RecNo() const;

 protected:
  // The link became active or inactive (data set opened or closed, source
  // set, enabled or disabled).
  virtual void ActiveChanged() {}
  // Anything may have changed: repaint everything.
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  // Another record became current; `distance` records from the last one (0
  // when unknown).
  virtual void DataSetScrolled(int distance) { (void)distance; DataSetChanged(); }
  // The current record changed: `field` was set, or nullptr for all.
  virtual void RecordChanged(TField* field) { (void)field; }
  // The data set entered or left edit / insert state.
  virtual void EditingChanged() {}
  // Hand in the value the control holds (called before a post).
  virtual void UpdateData() {}
  // End the pending edit you hold (detail data sets).
  virtual void CheckBrowseMode() {}
  // Fields were added or removed (open, close).
  virtual void LayoutChanged() { DataSetChanged(); }

 private:
  friend class TDataSource;
  void Receive(TDataEvent event, TField* field);
  void UpdateActive();

  TDataSource* dataSource_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
};

// The link of a control that shows one field. The field is found by name
// (letter case ignored) when the data set opens or the name changes.
class TFieldDataLink : public TDataLink {
 public:
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& name);
  // The bound field, or nullptr (no name, no such field, not active).
  TField* Field() const { return field_; }
  // Whether the control may change the field now: active, the field found
  // and modifiable.
  bool CanModify() const;
  // The control tells that its value differs from the field's; the next
  // UpdateData then calls OnUpdateData. Reset forgets it (and tells
  // OnDataChange so the control shows the field again).
  void Modified() { modified_ = true; }
  void Reset();
  bool IsModified() const { return modified_; }

  // OnDataChange: show the field's value (record moved or changed, or the
  // field set). OnUpdateData: store the control's value into Field() (only
  // called when the control said Modified). OnEditingChange: the data set
  // entered or left editing. OnActiveChange: the data set opened or closed.
  const TNotifyEvent& OnDataChange() const { return onDataChange_; }
  void SetOnDataChange(TNotifyEvent handler) { onDataChange_ = std::move(handler); }
  const TNotifyEvent& OnUpdateData() const { return onUpdateData_; }
  void SetOnUpdateData(TNotifyEvent handler) { onUpdateData_ = std::move(handler); }
  const TNotifyEvent& OnEditingChange() const { return onEditingChange_; }
  void SetOnEditingChange(TNotifyEvent handler) { onEditingChange_ = std::move(handler); }
  const TNotifyEvent& OnActiveChange() const { return onActiveChange_; }
  void SetOnActiveChange(TNotifyEvent handler) { onActiveChange_ = std::move(handler); }

 protected:
  void ActiveChanged() override;
  void RecordChanged(TField* field) override;
  void EditingChanged() override;
  void UpdateData() override;
  void LayoutChanged() override;

 private:
  void FindField();

  std::string fieldName_;
  TField* field_ = nullptr;
  bool modified_ = false;
  TNotifyEvent onDataChange_, onUpdateData_, onEditingChange_, onActiveChange_;
};
