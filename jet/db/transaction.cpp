// Transactions over the page store (see transaction.h).
#include "jet/db/transaction.h"

namespace jet {

Transaction::Transaction(Database& db) : db_(db) {
  if (db.store().mode() != PageStore::Mode::ReadWrite)
    throw Error(ErrorCode::ReadOnly, db.path() + ": the database is open read-only; nothing can be written");
  if (db.store().inTransaction())
    throw Error(ErrorCode::Invalid, db.path() + ": a transaction is already open");
  db.store().begin();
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
    throw Error(abandonedBy_->code(), db_.path() + ": the transaction was rolled back after a failed write (" +
                                          abandonedBy_->what() + ")");
  if (state_ != State::Open) throw Error(ErrorCode::Invalid, db_.path() + ": the transaction is no longer open");
}

void Transaction::commit() {
  requireOpen();
  try {
    // The changed pages wait in the page cache until now (see page_cache.h).
    db_.pages().flush();
    db_.store().commit();
  } catch (...) {
    db_.store().rollback();
    state_ = State::RolledBack;
    forgetCachedPages();
    throw;
  }
  state_ = State::Committed;
}

void Transaction::rollback() {
  if (state_ != State::Open) return;
  state_ = State::RolledBack;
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
  db_.pages().clear();
  db_.reloadTables();
}

}  // namespace jet
