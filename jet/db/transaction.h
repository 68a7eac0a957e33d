// A transaction over a database opened for writing.
//
// Transaction tx(db) begins one in the page store; every change a
// TableWriter makes through it stays in memory (readable at once through
// the database: the page cache holds the changed pages and hands them to
// the store at commit) until tx.commit() makes all of them durable
// together. A
// transaction that is not committed is rolled back when it is destroyed,
// and then the file is as it was at the start, byte for byte. After a
// rollback, and after a commit that failed, the page cache is emptied and
// the table definitions are read again, so that nothing stale is read.
//
// A transaction, and every TableWriter on it, must end before its Database.
//
// A write that fails part-way (anything but a value or constraint refused
// before the first page was changed) abandons the transaction: it is rolled
// back at once and commit() refuses, so that a half-done change can never
// be committed.
#pragma once

#include <optional>
#include <string>

#include "jet/db/database.h"

namespace jet {

class Transaction {
 public:
  // Throws Error(ReadOnly) for a database opened read-only, Error(Invalid)
  // when a transaction is already open on it.
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  Database& database() const { return db_; }
  bool isOpen() const { return state_ == State::Open; }

  // Makes every change durable. Throws what the store throws (then
  // everything is rolled back), or Error(Invalid) when the transaction is no
  // longer open, or the error that abandoned it.
  void commit();
  // Undoes every change. Does nothing when the transaction is not open.
  void rollback();

  // Rolls back at once after a write failed part-way; see above.
  void abandon(const Error& cause);

  // Throws Error(Invalid) (or the abandoning error) unless the transaction
  // is open.
  void requireOpen() const;

 private:
  enum class State { Open, Committed, RolledBack, Abandoned };
  void forgetCachedPages();

  Database& db_;
  State state_ = State::Open;
  std::optional<Error> abandonedBy_;
};

}  // namespace jet
