// The connection to an Access file and the tables on it: binding declared
// fields to columns, reading records in their order, following a master,
// and writing each post as one committed transaction of the engine.
#include "platform/data/DBTables.h"

#include <algorithm>
#include <regex>

#include "jet/db/database.h"
#include "jet/base/error.h"
#include "jet/db/table_writer.h"
#include "jet/db/transaction.h"
#include "jet/pager/lock_file.h"
#include "platform/data/DBTableRows.h"

namespace {

std::string FileName(const jet::Database& db) { return db.path(); }

// Pages the engine keeps in memory (4 KiB each in Access 2000 files): a day
// book moves between days at random, and each day's rows lie on pages of
// their own, so a large cache is what keeps a day switch off the disk. It
// fills only as pages are read, so a small file costs only its own size.
constexpr std::size_t kCachePages = 32768;

}  // namespace

// ---- TDatabase -------------------------------------------------------------------------

// ---- TSession ----------------------------------------------------------------------------

TSession::TSession(TComponent* owner) : TComponent(owner) {}

// The loop runs over a copy, so the session's list may change while connections close. Clearing
// session_ matters because a connection can outlive its session, and its destructor would
// otherwise reach into the freed list.
TSession::~TSession() {
  const std::vector<TDatabase*> databases = databases_;
  for (TDatabase* db : databases) {
    db->Close();
    db->session_ = nullptr;
  }
}

TSession& TSession::Default() {
  // Never freed: connections made by static objects may outlive any order
  // of destruction at exit.
  static TSession* session = [] {
    auto* s = new TSession(nullptr);
    s->SetSessionName("Default");
    return s;
  }();
  return *session;
}

TDatabase* TSession::FindDatabase(const std::string& name) const {
  // An unnamed connection cannot be found, which also lets several of them share a session: the
  // duplicate checks in SetSession and SetDatabaseName find nothing for an empty name.
  if (name.empty()) return nullptr;
  for (TDatabase* db : databases_)
    if (SameFieldName(db->databaseName_, name)) return db;
  return nullptr;
}

TDatabase::TDatabase(TComponent* owner) : TComponent(owner) { SetSession(nullptr); }

// Closes first, so that the tables let go of the engine while it still exists. session_ is null
// here when the session was destroyed earlier.
TDatabase::~TDatabase() {
  Close();
  if (session_) std::erase(session_->databases_, this);
}

// Null means the default session, which is how the constructor puts a new connection on a list.
// Every check comes before the first change, so a refused move leaves both sessions' lists as they
// were.
void TDatabase::SetSession(TSession* session) {
  if (!session) session = &TSession::Default();
  if (session == session_) return;
  if (Connected())
    throw EDatabaseError("Cannot move database " + databaseName_ +
                         " to another session while it is connected");
  TDatabase* other = session->FindDatabase(databaseName_);
  if (other)
    throw EDatabaseError("Another connection of session " + session->SessionName() +
                         " is already named " + databaseName_);
  if (session_) std::erase(session_->databases_, this);
  session_ = session;
  session_->databases_.push_back(this);
}

void TDatabase::SetDatabaseName(const std::string& name) {
  if (Connected())
    throw EDatabaseError("Cannot rename database " + databaseName_ + " while it is connected");
  TDatabase* other = session_ ? session_->FindDatabase(name) : nullptr;
  // Finding itself is no conflict: that allows a new name that differs from the present one only
  // in letter case.
  if (other && other != this)
    throw EDatabaseError("Another connection is already named " + name);
  databaseName_ = name;
}

void TDatabase::SetDriverName(const std::string& name) {
  if (Connected())
    throw EDatabaseError("Cannot change the driver of database " + databaseName_ +
                         " while it is connected");
  driverName_ = name;
}

// Splits at the first '=', so a value may contain more of them: "DATABASE NAME=a=b.mdb" gives
// "a=b.mdb". The first entry with the name wins, entries without '=' are passed over, and nothing
// is trimmed. An absent parameter and an empty one look the same to the caller.
std::string TDatabase::ParamValue(const std::string& name) const {
  for (const std::string& entry : params_) {
    const auto equals = entry.find('=');
    if (equals != std::string::npos && SameFieldName(entry.substr(0, equals), name))
      return entry.substr(equals + 1);
  }
  return {};
}

// Closing goes through the tables before the engine, because each open table's row list holds a
// reference to that engine. The tables are walked in a copy, since each one that closes removes
// itself from tables_.
void TDatabase::SetConnected(bool connected) {
  if (connected == Connected()) return;
  if (!connected) {
    // Closing a table takes it off the list; a table whose BeforeClose
    // fails stays open, and so does the connection.
    const std::vector<TTable*> tables = tables_;
    for (TTable* table : tables) table->Close();
    engine_.reset();
    readOnly_ = false;
    readOnlyReason_.clear();
    return;
  }
  if (!SameFieldName(driverName_, kAccessDriverName))
    throw EDatabaseError("Database " + databaseName_ + ": the driver " + driverName_ +
                         " is not known; the only driver is " + kAccessDriverName);
  const std::string path = ParamValue("DATABASE NAME");
  if (path.empty())
    throw EDatabaseError("Database " + databaseName_ +
                         ": no DATABASE NAME parameter names the file to open");
  const std::string readOnly = ParamValue("READ ONLY");
  // Only TRUE asks for read-only; other values, or no entry at all, lead to the attempt to open
  // for writing.
  const bool readOnlyAsked = SameFieldName(readOnly, "TRUE");
  try {
    if (readOnlyAsked) {
      engine_ = jet::Database::open(path, jet::PageStore::Mode::ReadOnly, kCachePages);
      readOnly_ = true;
      return;
    }
    // A file that refuses writing is opened again for reading, and only that refusal is treated
    // so; other errors go on to the outer handler. The second open stands inside the outer try as
    // well, so its own failure is worded there too.
    try {
      engine_ = jet::Database::open(path, jet::PageStore::Mode::ReadWrite, kCachePages);
      readOnly_ = false;
    } catch (const jet::Error& e) {
      if (e.code() != jet::ErrorCode::ReadOnly) throw;
      engine_ = jet::Database::open(path, jet::PageStore::Mode::ReadOnly, kCachePages);
      readOnly_ = true;
      // The engine words every such refusal "PATH is read-only[: why]".
      const std::string& detail = e.detail();
      const std::string said = " is read-only: ";
      const std::size_t why = detail.find(said);
      // From "PATH is read-only: why" this keeps "why"; a refusal without a reason leaves the text
      // empty. The text is also empty when read-only was asked for, which returns earlier.
      readOnlyReason_ = why == std::string::npos ? std::string() : detail.substr(why + said.size());
    }
  } catch (const jet::Error& e) {
    // Connected state must not survive a failed open, whichever attempt failed. A file in use gets
    // an exception type of its own that carries who holds it, so that callers can tell this case
    // from the rest.
    engine_.reset();
    switch (e.code()) {
      case jet::ErrorCode::InUse:
        throw EDatabaseInUse("Cannot open " + path + ": " + e.detail(), jet::inUseWho(e.detail()));
      case jet::ErrorCode::Password:
        throw EDatabaseError("Cannot open " + path +
                             ": the file is protected by a password, which this program "
                             "does not open");
      case jet::ErrorCode::NotAccess:
      case jet::ErrorCode::Accdb:
        throw EDatabaseError("Cannot open " + path +
                             ": it is not a Microsoft Access database (.mdb) this program reads");
      default: throw EDatabaseError("Cannot open the database: " + std::string(e.what()));
    }
  }
}

// Only a read-only connection is brought up to date here. False means that nothing new was found
// and no table was touched; true means that the open tables were refreshed.
bool TDatabase::CatchUp() {
  if (!engine_ || !readOnly_) return false;
  try {
    if (!engine_->catchUp()) return false;
  } catch (const jet::Error& e) {
    throw EDatabaseError("Cannot read the database again: " + std::string(e.what()));
  }
  // Masters before their details, which a master's reload reloads too.
  const std::vector<TTable*> tables = tables_;
  // The list is a copy and Active is asked at each step, because refreshing one table may close
  // another.
  for (TTable* table : tables)
    if (table->Active()) table->Refresh();
  return true;
}

// Called from InternalClose while the owner may be walking its own copy of the list. A table that
// is not on the list changes nothing.
void TDatabase::TableClosed(TTable* table) {
  tables_.erase(std::remove(tables_.begin(), tables_.end(), table), tables_.end());
}

// ---- TTable: settings --------------------------------------------------------------------

// Tells the detail of every move and change of its master's record, and
// ends the detail's edits before the master ends its own.
class TTable::MasterLink : public TDataLink {
 public:
  // Keeps a reference to the table that owns it. The overrides need no test of their own for a
  // real change: MasterChanged compares the link values and returns early when they are the same.
  explicit MasterLink(TTable& detail) : detail_(detail) {}

 protected:
  void ActiveChanged() override { detail_.MasterChanged(); }
  void DataSetChanged() override { detail_.MasterChanged(); }
  void DataSetScrolled(int) override { detail_.MasterChanged(); }
  void RecordChanged(TField* field) override {
    if (!field) {
      detail_.MasterChanged();
      return;
    }
    // A change to a master field that is not a link cannot alter the detail's rows, so only the
    // names in masterFields_ lead on. A null field names no single one and is treated as a
    // possible change to all.
    for (const std::string& name : SplitFieldNames(detail_.masterFields_))
      if (SameFieldName(name, field->FieldName())) {
        detail_.MasterChanged();
        return;
      }
  }
  void CheckBrowseMode() override {
    if (detail_.Active()) detail_.CheckBrowseMode();
  }

 private:
  TTable& detail_;
};

TTable::TTable(TComponent* owner) : TDataSet(owner), masterLink_(std::make_unique<MasterLink>(*this)) {}

// Closing has to happen here and not in the base destructor, where virtual calls would no longer
// reach this class's overrides. The link goes next, while the members its notifications use still
// exist.
TTable::~TTable() {
  CloseForDestruction();
  masterLink_.reset();
}

void TTable::CheckClosed(const char* what) const {
  if (Active())
    throw EDatabaseError("Cannot change the " + std::string(what) + " of table " + DisplayName() +
                         " while it is open");
}

// Only stores the pointer. Session and database name are resolved together in InternalOpen, so
// they can be set in either order before that.
void TTable::SetSession(TSession* session) {
  CheckClosed("session");
  session_ = session;
}

void TTable::SetDatabaseName(const std::string& name) {
  CheckClosed("database");
  databaseName_ = name;
}

void TTable::SetTableName(const std::string& name) {
  CheckClosed("table name");
  tableName_ = name;
}

// May change while the table is open, unlike the table name: the rows are listed again and the
// first one becomes current. In a detail these names also choose the columns linked to the master,
// see LinkFields.
void TTable::SetIndexFieldNames(const std::string& names) {
  if (names == indexFieldNames_) return;
  indexFieldNames_ = names;
  if (Active()) {
    LoadRows();
    Resync(0);
  }
}

TDataSource* TTable::MasterSource() const { return masterLink_->DataSource(); }

// A table following itself would reload on its own notifications, so that is refused before the
// link changes. MasterChanged then brings an open detail in line with the new source.
void TTable::SetMasterSource(TDataSource* source) {
  if (source && source->DataSet() == this)
    throw EDatabaseError("Table " + DisplayName() + " cannot be its own master");
  masterLink_->SetDataSource(source);
  MasterChanged();
}

void TTable::SetMasterFields(const std::string& names) {
  if (names == masterFields_) return;
  masterFields_ = names;
  MasterChanged();
}

void TTable::SetOnMasterValueEmpty(TMasterValueEvent handler) {
  onMasterValueEmpty_ = std::move(handler);
}

std::string TTable::DisplayName() const { return tableName_.empty() ? Name() : tableName_; }

// Being open is not enough: a connection that fell back to read-only makes its tables read-only
// too.
bool TTable::CanModify() const {
  return Active() && database_ && !database_->ReadOnly();
}

// ---- TTable: opening -------------------------------------------------------------------

void TTable::InternalOpen() {
  database_ = (session_ ? *session_ : TSession::Default()).FindDatabase(databaseName_);
  if (!database_)
    throw EDatabaseError("Cannot open table " + DisplayName() + ": no database is named '" +
                         databaseName_ + "'");
  // Opening a table opens its connection as needed. Fields are bound before rows are loaded,
  // because LoadRows looks up the columns of order and link fields through that binding.
  database_->Open();
  if (tableName_.empty()) throw EDatabaseError("Cannot open a table without a TableName");
  try {
    rows_ = std::make_unique<TTableRows>(*database_->Engine(), tableName_);
    BindFields();
    LoadRows();
  } catch (const jet::Error& e) {
    // rows_ is dropped on every failure, since other methods take a non-null rows_ to mean that
    // rows can be read.
    rows_.reset();
    if (e.code() == jet::ErrorCode::NotFound)
      throw EDatabaseError("Cannot open table " + tableName_ + ": the file " +
                           database_->Engine()->path() + " has no such table");
    throw Translated(e, "open table");
  } catch (...) {
    rows_.reset();
    throw;
  }
  // Comes last, so the connection lists only tables whose opening succeeded.
  database_->TableOpened(this);
}

// Leaves the connection's list while database_ still points to it, then frees the rows, which
// refer to the engine. The connection itself stays open.
void TTable::InternalClose() {
  if (database_) database_->TableClosed(this);
  database_ = nullptr;
  rows_.reset();
  loadedFor_.clear();
}

void TTable::BindFields() {
  const jet::TableDef& table = rows_->Table();
  // Only data fields count as declared. A table with nothing but calculated or looked-up fields
  // still gets one automatic field per column beside them.
  const bool declared = std::any_of(Fields().begin(), Fields().end(), [](TField* f) {
    return f->FieldKind() == TFieldKind::fkData;
  });
  if (!declared) {
    const jet::JetVersion version = rows_->Database().format().version;
    for (const jet::ColumnDef& column : table.columns) {
      // Text is the starting point, so memo columns and kinds without a field class of their own,
      // such as GUIDs, are shown as the text FromJetValue makes of them.
      TFieldType type = TFieldType::ftString;
      switch (column.type()) {
        case jet::ColumnType::Boolean: type = TFieldType::ftBoolean; break;
        case jet::ColumnType::Byte:
        case jet::ColumnType::Integer:
        case jet::ColumnType::Long:
          type = column.isAutoNumber() ? TFieldType::ftAutoInc : TFieldType::ftInteger;
          break;
        case jet::ColumnType::Currency:
        case jet::ColumnType::Single:
        case jet::ColumnType::Double: type = TFieldType::ftFloat; break;
        case jet::ColumnType::DateTime: type = TFieldType::ftDateTime; break;
        default: break;
      }
      const int size = column.type() == jet::ColumnType::Text
                           ? static_cast<int>(column.displaySize(version))
                           : 0;
      TField* field = AddAutomaticField(type, column.name, size);
      // Columns this layer cannot write (binary, GUID, decimal) are shown only.
      if (type == TFieldType::ftString && !jet::isTextType(column.typeCode))
        field->SetReadOnly(true);
      // Has to follow SetReadOnly: BindToColumn accepts a string field on a column that is not
      // text only when the field is read-only.
      BindToColumn(field, column);
    }
    return;
  }
  // Columns without a declared field are left out, but a declared data field without a column
  // stops the opening. Calculated and looked-up fields have no column and are passed over.
  for (TField* field : Fields()) {
    if (field->FieldKind() != TFieldKind::fkData) continue;
    const jet::ColumnDef* column = table.findColumn(field->FieldName());
    if (!column)
      throw EDatabaseError("Cannot open table " + table.name + ": field " + field->FieldName() +
                           " has no column in the file");
    BindToColumn(field, *column);
  }
}

// Checks that field and column are of matching kinds, then records the column's place in a row and
// the range a value may have. A mismatch is reported at opening, before a record is read or
// written through the field.
void TTable::BindToColumn(TField* field, const jet::ColumnDef& column) {
  const jet::TableDef& table = rows_->Table();
  const jet::ColumnType type = column.type();
  bool fits = false;
  std::int64_t min = INT32_MIN, max = INT32_MAX;
  switch (field->DataType()) {
    case TFieldType::ftString: fits = jet::isTextType(column.typeCode) || field->ReadOnly(); break;
    case TFieldType::ftAutoInc: fits = type == jet::ColumnType::Long && column.isAutoNumber(); break;
    case TFieldType::ftInteger:
      fits = type == jet::ColumnType::Long || type == jet::ColumnType::Integer ||
             type == jet::ColumnType::Byte;
      // The field class is the same for all three widths, so the narrower columns set the bounds:
      // -32768 to 32767 for Integer, 0 to 255 for Byte. Long keeps the 32-bit range set above.
      if (type == jet::ColumnType::Integer) min = INT16_MIN, max = INT16_MAX;
      if (type == jet::ColumnType::Byte) min = 0, max = 255;
      break;
    case TFieldType::ftBoolean: fits = type == jet::ColumnType::Boolean; break;
    case TFieldType::ftDateTime: fits = type == jet::ColumnType::DateTime; break;
    case TFieldType::ftFloat:
      fits = type == jet::ColumnType::Double || type == jet::ColumnType::Single ||
             type == jet::ColumnType::Currency;
      break;
    case TFieldType::ftUnknown: break;
  }
  if (!fits)
    throw EDatabaseError("Cannot open table " + table.name + ": field " + field->FieldName() +
                         " is of type " + FieldTypeName(field->DataType()) + " but column " +
                         column.name + " is of type " + jet::columnTypeName(column.typeCode));
  if (type == jet::ColumnType::Text && field->DataType() == TFieldType::ftString) {
    const int size = static_cast<int>(column.displaySize(rows_->Database().format().version));
    // The sizes must be equal, not merely large enough: a field of 20 characters on a column of 50
    // is refused, and so is the reverse. Memo columns are not compared.
    if (field->Size() != size)
      throw EDatabaseError("Cannot open table " + table.name + ": field " + field->FieldName() +
                           " holds " + std::to_string(field->Size()) + " characters but column " +
                           column.name + " holds " + std::to_string(size));
  }
  // The field stores a position in the row's values, which is what row reads and column masks are
  // indexed by, not the column's number in the file.
  TDataSet::BindField(field, table.columnPosition(column.number));
  SetFieldRange(field, min, max);
  // The file numbers these rows itself.
  if (column.isAutoNumber()) field->SetReadOnly(true);
}

// ---- TTable: the rows ------------------------------------------------------------------

bool TTable::IsDetail() const { return MasterSource() && !masterFields_.empty(); }

// Pairs the master's names with this table's fields by position. With master fields "Id" and index
// fields "OwnerId;Line", OwnerId is linked to Id. When there are fewer index names than master
// names, the master's names are used for all of them, so both tables must then use the same ones.
std::vector<TField*> TTable::LinkFields() const {
  const std::vector<std::string> master = SplitFieldNames(masterFields_);
  std::vector<std::string> own = SplitFieldNames(indexFieldNames_);
  if (own.size() < master.size()) own = master;
  std::vector<TField*> fields;
  for (std::size_t i = 0; i < master.size(); ++i) fields.push_back(FieldByName(own[i]));
  return fields;
}

std::vector<TVariant> TTable::MasterValues() const {
  TDataSet* master = masterLink_->Active() ? masterLink_->DataSet() : nullptr;
  // An empty list says that there is no open master, which differs from a list holding nulls: the
  // first has no values at all, the second one per master field.
  if (!master) return {};
  std::vector<TVariant> values;
  for (const std::string& name : SplitFieldNames(masterFields_)) {
    // A master field gone (destroyed with its owner) counts as empty.
    const TField* field = master->FindField(name);
    TVariant value = field ? field->Value() : TVariant();
    // The handler may supply a value in place of the null. It is asked on each call, also when
    // MasterChanged only compares, so an answer that varies causes reloads.
    if (value.IsNull() && onMasterValueEmpty_)
      value = onMasterValueEmpty_(const_cast<TTable*>(this));
    values.push_back(std::move(value));
  }
  return values;
}

// Lists the rows anew, either the whole table or those that match the master. The order is set
// first because it also influences which index a search by link value picks. Needs bound fields,
// and leaves the values used in loadedFor_ for MasterChanged to compare with.
void TTable::LoadRows() {
  const jet::TableDef& table = rows_->Table();
  std::vector<int> order;
  for (const std::string& name : SplitFieldNames(indexFieldNames_)) {
    const TField* field = FieldByName(name);
    // Calculated and looked-up fields have no column, so the file cannot be ordered by them.
    if (FieldColumn(field) < 0)
      throw EDatabaseError("Table " + table.name + ": field " + name +
                           " in IndexFieldNames is not a column of the file");
    order.push_back(FieldColumn(field));
  }
  rows_->SetOrder(order);
  if (!IsDetail()) {
    rows_->LoadAll();
    lastReloadUsedIndex_ = rows_->UsedIndex();
    return;
  }
  const std::vector<TField*> links = LinkFields();
  if (TDataSet* master = masterLink_->DataSet())
    for (const std::string& name : SplitFieldNames(masterFields_))
      if (master->Active()) master->FieldByName(name);  // a misspelt name is an error here
  // Kept even when the outcome is an empty list, so that further notifications with the same
  // values do not load again.
  loadedFor_ = MasterValues();
  const bool anyEmpty = loadedFor_.empty() ||
                        std::any_of(loadedFor_.begin(), loadedFor_.end(),
                                    [](const TVariant& v) { return v.IsNull(); });
  if (anyEmpty) {
    // Nothing matches an empty link value: the detail shows no rows.
    rows_->Clear();
    lastReloadUsedIndex_ = true;  // nothing was read
    return;
  }
  std::vector<int> columns;
  for (const TField* field : links) {
    if (FieldColumn(field) < 0)
      throw EDatabaseError("Table " + table.name + ": link field " + field->FieldName() +
                           " is not a column of the file");
    columns.push_back(FieldColumn(field));
  }
  jet::Value first;
  try {
    // Index 0 exists here: links and loadedFor_ both have one entry per master name, and an empty
    // loadedFor_ has already returned. Only this first value is turned into the file's form, since
    // it alone is used for the seek; the others are compared in `equal`.
    first = ToJetValue(table.columns.at(static_cast<std::size_t>(columns[0])), loadedFor_[0]);
  } catch (const Exception&) {
    rows_->Clear();  // a master value of another kind matches no row
    lastReloadUsedIndex_ = true;
    return;
  }
  // Tests every link column, the first included, because rows from a full scan arrive without any
  // check. The comparison ignores the case of text.
  const auto equal = [&](const jet::Row& row) {
    for (std::size_t i = 0; i < columns.size(); ++i)
      if (!FieldValueMatches(links[i], FromJetValue(row.at(static_cast<std::size_t>(columns[i]))),
                             loadedFor_[i], loCaseInsensitive))
        return false;
    return true;
  };
  // The last argument says that the first column is the only link, in which case index entries are
  // accepted without reading their rows.
  rows_->LoadMatching(columns[0], first, equal, columns.size() == 1);
  lastReloadUsedIndex_ = rows_->UsedIndex();
}

void TTable::MasterChanged() {
  // Notifications also arrive while the table is closed or still opening. Nothing needs doing
  // then, because LoadRows fetches the master's values itself.
  if (!Active() || !rows_) return;
  if (!IsDetail()) return;
  // Several notifications may come for one move of the master. Stopping here when the link values
  // are the same spares the reads and leaves the detail's current record and its edits alone.
  if (MasterValues() == loadedFor_) return;
  ++masterReloads_;
  if (!masterLink_->Active()) {
    // The master closed (or went away): a pending change of the detail is
    // discarded with it, as closing discards, never written.
    Cancel();
    // With no active master MasterValues is empty, so this reload leaves the detail without rows.
    Resync(InternalReload(std::nullopt));
    return;
  }
  Reload();
}

// Positions do not survive a reload but places do, so the place of the row to keep is taken before
// LoadRows and searched for afterwards. If a row ahead of it has gone, a row kept from position 5
// comes back as 4. No value is returned when it is no longer listed or none was asked for.
std::optional<int> TTable::InternalReload(std::optional<int> keep) {
  std::optional<jet::RowLocation> place;
  if (keep && *keep >= 0 && *keep < rows_->Count()) place = rows_->At(*keep);
  BeforeRead("reload");
  try {
    LoadRows();
  } catch (const jet::Error& e) {
    throw Translated(e, "read table");
  }
  if (!place) return std::nullopt;
  const int found = rows_->Find(*place);
  return found >= 0 ? std::optional<int>(found) : std::nullopt;
}

int TTable::InternalRecordCount() const { return rows_ ? rows_->Count() : 0; }

void TTable::InternalReadRecord(int index, std::vector<TVariant>& values) {
  // Only the columns the fields show are decoded.
  std::vector<bool>& only = readMask_;
  // Clears the mask but keeps its room from one record to the next. It then grows to the highest
  // column shown: fields on columns 0 and 5 give a mask of six entries.
  only.assign(only.size(), false);
  bool columnShownTwice = false;
  for (TField* field : Fields()) {
    const int column = FieldColumn(field);
    if (field->FieldKind() != TFieldKind::fkData || column < 0) continue;
    if (only.size() <= static_cast<std::size_t>(column)) only.resize(static_cast<std::size_t>(column) + 1);
    // Noticing a second field on the same column matters below: moving the text out for the first
    // would leave the second with nothing.
    columnShownTwice = columnShownTwice || only[static_cast<std::size_t>(column)];
    only[static_cast<std::size_t>(column)] = true;
  }
  jet::Row* row = nullptr;
  BeforeRead("read");
  try {
    row = rows_->Read(index, &only);
  } catch (const jet::Error& e) {
    throw Translated(e, "read table");
  }
  // `values` is left as the caller passed it.
  if (!row) return;  // deleted by another program since the list was read
  for (TField* field : Fields()) {
    const int column = FieldColumn(field);
    if (field->FieldKind() == TFieldKind::fkData && column >= 0) {
      // Moving out of the row is allowed because it is the list's scratch row, filled again by the
      // next Read.
      jet::Value& value = row->at(static_cast<std::size_t>(column));
      // A text is handed over rather than copied, unless a second field shows it.
      values[static_cast<std::size_t>(FieldSlot(field))] =
          columnShownTwice ? FromJetValue(value) : FromJetValue(std::move(value));
    }
  }
}

// Gives a new detail record the master's link values, so that it belongs to the rows shown. They
// come straight from the master's fields without asking OnMasterValueEmpty, so a null stays null.
void TTable::InitNewRecord(std::vector<TVariant>& values) {
  if (!IsDetail()) return;
  TDataSet* master = masterLink_->Active() ? masterLink_->DataSet() : nullptr;
  if (!master) return;
  const std::vector<TField*> links = LinkFields();
  const std::vector<std::string> names = SplitFieldNames(masterFields_);
  for (std::size_t i = 0; i < links.size(); ++i)
    values[static_cast<std::size_t>(FieldSlot(links[i]))] = master->FieldByName(names[i])->Value();
}

// ---- TTable: writing ---------------------------------------------------------------------

EDatabaseError TTable::Translated(const jet::Error& error, const std::string& what) const {
  const std::string where = what + " " + DisplayName();
  const std::string file = database_ && database_->Engine() ? FileName(*database_->Engine()) : "";
  switch (error.code()) {
    case jet::ErrorCode::Constraint: {
      // The engine's message is the only source for index and table names, so these patterns
      // depend on its wording. When they do not match, the constraint is still reported, with the
      // engine's own detail. The expression is built once, on first use.
      static const std::regex label("index \"([^\"]*)\" of table \"([^\"]*)\"");
      std::smatch m;
      const std::string message = error.what();
      if (std::regex_search(message, m, label)) {
        if (message.find("already has a row") != std::string::npos)
          return EDatabaseError("Key violation in index " + m[1].str() + " of table " + m[2].str());
        // The searched text is 16 characters long, so the name starts at column + 16 and runs up
        // to the ';': "value in column Day; ..." gives "Day". Without a ';' the length is huge and
        // substr stops at the end of the message.
        const auto column = message.find("value in column ");
        if (column != std::string::npos)
          return EDatabaseError("Index " + m[1].str() + " of table " + m[2].str() +
                                " needs a value in column " +
                                message.substr(column + 16, message.find(';', column) - column - 16));
      }
      // The open base's own file needs no naming in a refusal of its record.
      return EDatabaseError("Cannot " + where + ": " + error.detail());
    }
    case jet::ErrorCode::ReadOnly:
      return EDatabaseError("Cannot " + where + ": the file " + file + " is read-only");
    case jet::ErrorCode::InUse:
      return EDatabaseError("Cannot " + where + ": the file " + file + " is in use by " +
                            jet::inUseWho(error.detail()) + "; nothing was saved");
    default: return EDatabaseError("Cannot " + where + ": " + error.what());
  }
}

// Writes the record, then returns its position in the list, which may be a new one. An edit that
// touches no ordering or link column returns the same index without a reload; an insert, or a
// change to such a column, lists the rows again and looks the record up by its place.
int TTable::InternalPost(bool inserting, int index, const std::vector<TVariant>& values,
                         const std::vector<bool>& changed) {
  if (database_->ReadOnly())
    throw EDatabaseError("Cannot save the record of table " + DisplayName() + ": the file " +
                         database_->Engine()->path() + " is read-only");
  const jet::TableDef& table = rows_->Table();
  jet::ColumnValues columns;
  bool orderChanged = inserting;
  // Columns whose change may move the row in the order or out of the rows
  // shown; a change to any other leaves the row where it is.
  std::vector<int> placing = rows_->OrderColumns();
  if (IsDetail())
    for (const TField* link : LinkFields()) placing.push_back(FieldColumn(link));
  for (TField* field : Fields()) {
    const int column = FieldColumn(field);
    // Only changed fields are written, so an edit does not put old values back over columns the
    // user left alone.
    if (field->FieldKind() != TFieldKind::fkData || column < 0 ||
        !changed[static_cast<std::size_t>(FieldSlot(field))])
      continue;
    const jet::ColumnDef& def = table.columns.at(static_cast<std::size_t>(column));
    // Numbered by the file; a value given here is ignored.
    if (def.isAutoNumber()) continue;
    columns.push_back({def.name, ToJetValue(def, values[static_cast<std::size_t>(FieldSlot(field))])});
    if (std::find(placing.begin(), placing.end(), column) != placing.end()) orderChanged = true;
  }
  jet::RowLocation place{};
  try {
    if (!inserting) place = rows_->At(index);
    // An insert goes ahead even with no values, as the row itself is what is added. An edit
    // without changed columns opens no transaction.
    if (!columns.empty() || inserting) {
      jet::Transaction tx(rows_->Database());
      jet::TableWriter writer(tx, table.name);
      if (inserting)
        place = writer.insert(columns).location;
      else
        writer.update(place, columns);
      // An exception before this point leaves the transaction uncommitted. The rows are listed
      // again only after it, so the list is built from the committed record.
      tx.commit();
    }
    if (!orderChanged) return index;
    LoadRows();
  } catch (const jet::Error& e) {
    throw Translated(e, "save the record of table");
  }
  int found = rows_->Find(place);
  if (found < 0) {
    // No longer among the rows shown (a detail row given another link
    // value): kept as the last one until the next reload.
    rows_->Append(place);
    found = rows_->Count() - 1;
  }
  return found;
}

void TTable::InternalDelete(int index) {
  if (database_->ReadOnly())
    throw EDatabaseError("Cannot delete the record of table " + DisplayName() + ": the file " +
                         database_->Engine()->path() + " is read-only");
  try {
    jet::Transaction tx(rows_->Database());
    jet::TableWriter writer(tx, rows_->Table().name);
    writer.remove(rows_->At(index));
    tx.commit();
  } catch (const jet::Error& e) {
    throw Translated(e, "delete the record of table");
  }
  // Reached only once the deletion is committed, so a refused one leaves the list as it was. Rows
  // after `index` move up by one.
  rows_->Remove(index);
}

// ---- TTable: finding ---------------------------------------------------------------------

std::optional<int> TTable::InternalLocate(const std::vector<TField*>& fields,
                                          const std::vector<TVariant>& values,
                                          TLocateOptions options) {
  // Text is compared by the letters a user sees, which an index key may not
  // tell apart as the search does: only other kinds are sought by key.
  lastLocateUsedIndex_ = false;
  BeforeRead("locate");
  TField* first = fields.front();
  const int column = FieldColumn(first);
  // No value means that the search was not decided here and is left to the caller, while -1 below
  // means that it was made and nothing matches.
  if (first->FieldKind() != TFieldKind::fkData || column < 0 ||
      first->DataType() == TFieldType::ftString || values.front().IsNull())
    return std::nullopt;
  const jet::TableDef& table = rows_->Table();
  jet::Value key;
  try {
    key = ToJetValue(table.columns.at(static_cast<std::size_t>(column)), values.front());
  } catch (const Exception&) {
    return -1;  // a value of another kind matches nothing
  }
  int best = -1;
  bool usedIndex = false;
  try {
    // The candidates come from the whole table, so a detail meets rows of other masters; Find
    // gives -1 for them. They may also come in another order than the list, so the walk does not
    // stop at the first match but keeps the lowest position. With matches at 9, 4 and 6, best goes
    // from 9 to 4 and row 6 is not read.
    usedIndex = rows_->ForEachCandidate(column, key, false, [&](jet::RowLocation place, const jet::Row*) {
      const int position = rows_->Find(place);
      if (position < 0 || (best >= 0 && position >= best)) return false;
      std::vector<TVariant> record(Fields().size());
      // The key covers only the first field, so the record is read and all fields are compared
      // under the caller's options.
      InternalReadRecord(position, record);
      for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i]->FieldKind() != TFieldKind::fkData ||
            !FieldValueMatches(fields[i], record[static_cast<std::size_t>(FieldSlot(fields[i]))],
                               values[i], options))
          return false;
      best = position;
      return false;
    });
  } catch (const jet::Error& e) {
    throw Translated(e, "search table");
  }
  // Without an index the candidates were every row: the answer stands too.
  lastLocateUsedIndex_ = usedIndex;
  return best;
}

// Searches the whole table through the file, not the rows listed, and moves no current record.
// Names are resolved against the file's columns, so neither keys nor result need a field. A closed
// table, an unknown name, differing numbers of names and values, or a null key give a null result.
TVariant TTable::LookupValue(const std::string& keyFields, const std::vector<TVariant>& keyValues,
                             const std::string& resultField) {
  if (!Active() || !rows_) return {};
  const jet::TableDef& table = rows_->Table();
  const std::vector<std::string> names = SplitFieldNames(keyFields);
  const jet::ColumnDef* result = table.findColumn(resultField);
  if (!result || names.empty() || names.size() != keyValues.size()) return {};
  std::vector<int> columns;
  std::vector<jet::Value> wanted;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const jet::ColumnDef* column = table.findColumn(names[i]);
    if (!column || keyValues[i].IsNull()) return {};
    columns.push_back(table.columnPosition(column->number));
    try {
      wanted.push_back(ToJetValue(*column, keyValues[i]));
    } catch (const Exception&) {
      // A key that cannot take the column's form equals nothing in it, so the result is null and
      // not an error.
      return {};
    }
  }
  TVariant found;
  try {
    // Asks for rows to be read even when an index serves, because the remaining keys and the
    // result are taken from them; `candidate` is therefore not null.
    rows_->ForEachCandidate(columns[0], wanted[0], true, [&](jet::RowLocation, const jet::Row* candidate) {
      const jet::Row& row = *candidate;
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const TVariant have = FromJetValue(row.at(static_cast<std::size_t>(columns[i])));
        // The wanted value goes through the file's form and back so that both sides are of the
        // same kind, which == requires: a key given as the text "12" for a Long column is compared
        // as the integer 12. Text ignores letter case instead.
        const TVariant want = FromJetValue(wanted[i]);
        if (have.Type() == TVarType::varString ? !SameFieldName(have.AsString(), want.AsString())
                                               : !(have == want))
          return false;
      }
      found = FromJetValue(row.at(static_cast<std::size_t>(table.columnPosition(result->number))));
      // Ends the search, so when several rows match, the first one visited gives the result.
      return true;
    });
  } catch (const jet::Error&) {
    return {};  // an unreadable list shows nothing, as a closed one does
  }
  return found;
}
