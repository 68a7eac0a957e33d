// The connection to an Access file and the tables read and written through
// it, on the file engine in jet/.
//
// A TDatabase is known to tables by its DatabaseName (letter case ignored)
// within its session: the process's Default session unless one of their own
// is given to both, so that two sets of connections and tables (two day
// books in one test) can use the same names side by side.
// Connecting opens the file named by the parameter "DATABASE NAME=<path>"
// as its one writer; a file that cannot be written (no write permission, a
// folder or file system that takes no writes, a lock file beside it that
// cannot be written) opens read-only, and so does
// any file when the parameter "READ ONLY=TRUE" is given. The tables of a
// read-only connection cannot be modified (CanModify is false), and a post
// tried all the same fails with a clear error. A save while another program
// on Access's engine has the file open is refused naming it, nothing
// written (see TTable's writing). A file held by another
// writer, or by another program on Access's engine (its lock file says), is
// refused with EDatabaseInUse naming who; a password-protected, encoded or
// foreign file with EDatabaseError; each message names the file (and never
// a password).
//
// A TTable holds the records of one table of the file:
//  - in the order of the index whose leading columns are IndexFieldNames
//    when it is set (sorted in memory when the file has no such index);
//    otherwise in primary-key order when the table has a primary key, else
//    in the file's order;
//  - as a detail (MasterSource and MasterFields set), only the rows whose
//    link columns (IndexFieldNames, else the master's field names) equal the
//    master's current values, found by a seek and a walk of an index on the
//    first link column, or by reading every row when the file has no such
//    index. The detail follows every move of the master and every set of a
//    master link field. While a master link value is empty the detail shows
//    the rows of the value OnMasterValueEmpty supplies, or none when it is
//    not assigned or supplies an empty value.
// A posted record stays current, found again by its place in the file; when
// it no longer belongs to the rows shown (a detail row given another link
// value) it stays shown, as the last record, until the next reload.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/DB.h"

namespace jet {
class Database;
class Error;
struct ColumnDef;
}

class TDatabase;
class TTable;
class TTableRows;

// The connections a set of tables finds by name.
class TSession : public TComponent {
 public:
  explicit TSession(TComponent* owner);
  // Connections still registered are closed and left without a session.
  ~TSession() override;

  // The process's session "Default", which connections and tables use
  // unless given another.
  static TSession& Default();

  const std::string& SessionName() const { return sessionName_; }
  void SetSessionName(const std::string& name) { sessionName_ = name; }
  // The connection of this session named `name` (letter case ignored), or
  // nullptr.
  TDatabase* FindDatabase(const std::string& name) const;
  const std::vector<TDatabase*>& Databases() const { return databases_; }

 private:
  friend class TDatabase;
  std::string sessionName_;
  std::vector<TDatabase*> databases_;
};

// The file is written by another program; it may still be opened read-only.
// Who() names it as a sentence goes on after "in use by": "ANNA-PC (Admin)
// in Access or another program" when its lock file says, else "another
// program".
class EDatabaseInUse : public EDatabaseError {
 public:
  EDatabaseInUse(const std::string& message, std::string who)
      : EDatabaseError(message), who_(std::move(who)) {}
  const std::string& Who() const { return who_; }

 private:
  std::string who_;
};

// Access's own driver: the only one.
inline constexpr const char* kAccessDriverName = "MSACCESS";

class TDatabase : public TComponent {
 public:
  explicit TDatabase(TComponent* owner);
  ~TDatabase() override;

  const std::string& DatabaseName() const { return databaseName_; }
  // Only while disconnected; a name another connection has is refused.
  void SetDatabaseName(const std::string& name);
  const std::string& DriverName() const { return driverName_; }
  void SetDriverName(const std::string& name);
  bool LoginPrompt() const { return loginPrompt_; }
  void SetLoginPrompt(bool prompt) { loginPrompt_ = prompt; }
  // The session the connection belongs to (Default at first). Only while
  // disconnected; nullptr means Default. The name must be free there.
  TSession* Session() const { return session_; }
  void SetSession(TSession* session);
  std::string SessionName() const { return session_ ? session_->SessionName() : std::string(); }
  // "NAME=VALUE" entries; "DATABASE NAME" is the file's path. Read when
  // connecting.
  std::vector<std::string>& Params() { return params_; }
  const std::vector<std::string>& Params() const { return params_; }
  // The value of parameter `name` (letter case ignored), or "".
  std::string ParamValue(const std::string& name) const;

  // Open: connects (nothing when connected). Throws EDatabaseError: another
  // driver than "MSACCESS", no "DATABASE NAME", a missing file, a file the
  // engine refuses, a file another program writes. Close: closes every
  // table on the connection (discarding their pending edits) and the file.
  bool Connected() const { return engine_ != nullptr; }
  void SetConnected(bool connected);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  // True when the file was opened read-only (asked for, or the only way).
  bool ReadOnly() const { return readOnly_; }
  // Why a file not asked for read-only opened so, when the engine said
  // more than that the file cannot be written ("its folder cannot be
  // written, ...", "the lock file ... cannot be written (...), so ...");
  // empty otherwise.
  const std::string& ReadOnlyReason() const { return readOnlyReason_; }
  // The open tables on this connection.
  const std::vector<TTable*>& DataSets() const { return tables_; }

  // For a read-only connection: when another program saved into the file
  // since the connection opened or last caught up, every open table reads
  // its records again (as Refresh: the current record stays where it still
  // exists) and CatchUp returns true. Otherwise, and always for a writable
  // connection (the file's only writer), it returns false and reads
  // nothing. Throws EDatabaseError when the file cannot be read.
  bool CatchUp();


  // The engine's open file (nullptr while disconnected).
  jet::Database* Engine() const { return engine_.get(); }

 private:
  friend class TTable;
  friend class TSession;
  void TableOpened(TTable* table) { tables_.push_back(table); }
  void TableClosed(TTable* table);

  std::string databaseName_;
  std::string driverName_ = kAccessDriverName;
  bool loginPrompt_ = true;
  TSession* session_ = nullptr;
  std::vector<std::string> params_;
  std::unique_ptr<jet::Database> engine_;
  bool readOnly_ = false;
  std::string readOnlyReason_;
  std::vector<TTable*> tables_;
};

// Supplies the link value a detail uses while its master's is empty.
using TMasterValueEvent = std::function<TVariant(TTable* detail)>;

class TTable : public TDataSet {
 public:
  explicit TTable(TComponent* owner);
  ~TTable() override;

  // Only while closed (EDatabaseError otherwise). The connection is found by
  // DatabaseName in the table's session (nullptr: Default).
  TSession* Session() const { return session_; }
  void SetSession(TSession* session);
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& name);
  const std::string& TableName() const { return tableName_; }
  void SetTableName(const std::string& name);
  // Field names separated by ';': the order, and a detail's link columns.
  const std::string& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const std::string& names);
  // The master's data source and its link fields (names separated by ';').
  TDataSource* MasterSource() const;
  void SetMasterSource(TDataSource* source);
  const std::string& MasterFields() const { return masterFields_; }
  void SetMasterFields(const std::string& names);
  // See the top of this file.
  const TMasterValueEvent& OnMasterValueEmpty() const { return onMasterValueEmpty_; }
  void SetOnMasterValueEmpty(TMasterValueEvent handler);

  // The connection found when the table opened (nullptr while closed).
  TDatabase* Database() const { return database_; }
  std::string DisplayName() const override;
  // False on a read-only connection: no control may start an edit.
  bool CanModify() const override;

  TVariant LookupValue(const std::string& keyFields, const std::vector<TVariant>& keyValues,
                       const std::string& resultField) override;

  // What the last reload of the records did: true when it walked an index,
  // false when it read every row (for tests and benchmarks).
  bool LastReloadUsedIndex() const { return lastReloadUsedIndex_; }
  // Whether the last Locate sought through an index (false: it read the
  // records one by one).
  bool LastLocateUsedIndex() const { return lastLocateUsedIndex_; }
  // How many times the records were read again for the master (tests).
  int MasterReloads() const { return masterReloads_; }
  // Runs before each read of the file the table makes for its records ("locate" for a
  // search, "read" for one record, "reload" for the rows after the master moved). A seam
  // for tests: throwing from it fails that read as a damaged page would.
  using TReadHook = std::function<void(const char* read)>;
  void SetReadHook(TReadHook hook) { readHook_ = std::move(hook); }

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  int InternalRecordCount() const override;
  void InternalReadRecord(int index, std::vector<TVariant>& values) override;
  int InternalPost(bool inserting, int index, const std::vector<TVariant>& values,
                   const std::vector<bool>& changed) override;
  void InternalDelete(int index) override;
  std::optional<int> InternalLocate(const std::vector<TField*>& fields,
                                    const std::vector<TVariant>& values,
                                    TLocateOptions options) override;
  std::optional<int> InternalReload(std::optional<int> keep) override;
  void InitNewRecord(std::vector<TVariant>& values) override;

 private:
  class MasterLink;
  friend class MasterLink;

  void CheckClosed(const char* what) const;
  void MasterChanged();
  bool IsDetail() const;
  // The master's link values, an empty one replaced as OnMasterValueEmpty
  // says; empty when the master is not open.
  std::vector<TVariant> MasterValues() const;
  std::vector<TField*> LinkFields() const;
  void BindFields();
  void BindToColumn(TField* field, const jet::ColumnDef& column);
  void LoadRows();
  void BeforeRead(const char* read) const {
    if (readHook_) readHook_(read);
  }
  // An engine error as the user reads it, for operation `what` ("save the
  // record of").
  EDatabaseError Translated(const jet::Error& error, const std::string& what) const;

  std::string databaseName_;
  std::string tableName_;
  std::string indexFieldNames_;
  std::string masterFields_;
  TMasterValueEvent onMasterValueEmpty_;
  std::unique_ptr<MasterLink> masterLink_;
  TSession* session_ = nullptr;
  TDatabase* database_ = nullptr;
  std::unique_ptr<TTableRows> rows_;
  std::vector<TVariant> loadedFor_;  // the master values the rows were read for
  std::vector<bool> readMask_;  // the columns a record read decodes (room reused)
  bool lastReloadUsedIndex_ = false;
  bool lastLocateUsedIndex_ = false;
  int masterReloads_ = 0;
  TReadHook readHook_;
};
