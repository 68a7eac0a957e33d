// Transactions over the page store (see transaction.h).
#include "jet/db/transaction.h"

#include "jet/base/error_context.h"
#include "jet/index/held_index_entries.h"

namespace jet {

Transaction::Transaction(Database& db) : db_(db) {
  if (db.store().mode() != PageStore::Mode::ReadWrite)
    throw Error(ErrorCode::ReadOnly, "the database is open read-only; nothing can be written", db.path());
  if (db.store().inTransaction())
    throw Error(ErrorCode::Invalid, "a transaction is already open", db.path());
  db.store().begin();
  try {
    db.reloadTablesIfStale();
  } catch (...) {
    db.store().rollback();
    throw;
  }
  db.heldIndexEntries().onFailure([this](const Error& cause) { abandon(cause); });
}

Transaction::~Transaction() {
  try {
    rollback();
  } catch (...) {
    // The store keeps the journal when it cannot roll back, and the next
    // open of the file repairs it; a destructor has no one to tell.
  }
}

void Transaction::requireOpen() const {
  if (state_ == State::Abandoned && abandonedBy_)
    throw Error(abandonedBy_->code(), std::string("the transaction was rolled back after a failed write (") +
                                          abandonedBy_->what() + ")", db_.path());
  if (state_ != State::Open) throw Error(ErrorCode::Invalid, "the transaction is no longer open", db_.path());
}

void Transaction::commit() {
  requireOpen();
  // Entries held back go into their trees first; should that fail, the
  // transaction is abandoned (through the hook set above) and this refuses.
  inFile(db_.path(), [&] { db_.heldIndexEntries().settleAll(); });
  db_.heldIndexEntries().onFailure(nullptr);
  try {
    // The changed pages wait in the page cache until now (see page_cache.h).
    db_.pages().flush();
    db_.store().commit();
  } catch (...) {
    db_.store().rollback();
    state_ = State::RolledBack;
    try {
      forgetCachedPages();
    } catch (const Error&) {
      // The file cannot be read back just now (a failed save left it to be
      // put back); the definitions are read again before their next use,
      // and the caller hears why the commit failed, not this.
    }
    throw;
  }
  state_ = State::Committed;
}

void Transaction::rollback() {
  if (state_ != State::Open) return;
  state_ = State::RolledBack;
  db_.heldIndexEntries().onFailure(nullptr);
  db_.store().rollback();
  forgetCachedPages();
}

void Transaction::abandon(const Error& cause) {
  if (state_ != State::Open) return;
  abandonedBy_ = cause;
  try {
    rollback();
  } catch (...) {
    // A store that cannot roll back refuses all further use itself.
  }
  state_ = State::Abandoned;
}

void Transaction::forgetCachedPages() {
  db_.heldIndexEntries().drop();
  db_.pages().clear();
  db_.reloadTables();
}

}  // namespace jet
