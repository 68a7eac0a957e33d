// Shared by the writer tests: writable copies of the samples, the rows of a
// table as the engine and as mdbtools (mdb-json) read them, and an index
// maintainer for tests that records what the writer tells it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <functional>
#include <map>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crash_support.h"
#include "tests/support/run_tool.h"
#include "jet/db/database.h"
#include "jet/index/index_maintenance.h"
#include "jet/db/table_writer.h"

namespace jet::testing {

inline std::unique_ptr<Database> openForWriting(const std::string& path) {
  return Database::open(path, PageStore::Mode::ReadWrite);
}

// A writable copy of a sample and the database open on it.
struct Copy {
  explicit Copy(const std::string& sample) : path(folder.copySample(sample)), db(openForWriting(path)) {}
  void reopen() {
    db.reset();
    db = openForWriting(path);
  }
  TempFolder folder;
  std::string path;
  std::unique_ptr<Database> db;
};

// The live rows of a table by location, as the engine reads them.
inline std::map<RowLocation, Row> engineRows(Database& db, const std::string& table) {
  std::map<RowLocation, Row> rows;
  TableCursor cursor = db.scan(db.table(table));
  while (cursor.next()) rows.emplace(cursor.location(), cursor.values());
  return rows;
}

using dovek::testing::toolOutput;

// One row of mdb-json: each non-null column's text (strings unescaped,
// numbers as printed, binary values as their bytes). mdb-json leaves null
// columns out.
using JsonRow = std::map<std::string, std::string>;

inline void appendUtf8Point(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

inline std::string fromBase64(const std::string& text) {
  static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const auto at = digits.find(c);
    if (at == std::string::npos) continue;  // padding
    bits = (bits << 6) | static_cast<std::uint32_t>(at);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// Reads mdb-json's flat objects of strings and numbers; a binary value is
// an object {"$binary": base64, "$type": ...}, given here as its bytes.
class JsonLineParser {
 public:
  explicit JsonLineParser(const std::string& line) : line_(line) {}

  JsonRow object() {
    JsonRow row;
    expect('{');
    while (true) {
      skipSpace();
      if (peek() == '}') break;
      const std::string key = string();
      skipSpace();
      expect(':');
      skipSpace();
      if (peek() == '"') {
        row[key] = string();
      } else if (peek() == '{') {
        const JsonRow inner = object();
        auto binary = inner.find("$binary");
        row[key] = binary == inner.end() ? std::string() : fromBase64(binary->second);
      } else {
        std::string value;
        while (i_ < line_.size() && line_[i_] != ',' && line_[i_] != '}') value += line_[i_++];
        row[key] = value;
      }
      skipSpace();
      if (peek() == ',') ++i_;
    }
    expect('}');
    return row;
  }

 private:
  char peek() const {
    if (i_ >= line_.size()) fail();
    return line_[i_];
  }
  void expect(char c) {
    skipSpace();
    if (peek() != c) fail();
    ++i_;
  }
  void skipSpace() {
    while (i_ < line_.size() && (line_[i_] == ' ' || line_[i_] == '\t')) ++i_;
  }
  [[noreturn]] void fail() const { throw std::runtime_error("cannot parse mdb-json line: " + line_); }

  std::string string() {
    expect('"');
    std::string out;
    char32_t highSurrogate = 0;
    while (peek() != '"') {
      if (line_[i_] != '\\') {
        out += line_[i_++];
        continue;
      }
      ++i_;
      const char e = peek();
      ++i_;
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          const auto c = static_cast<char32_t>(std::stoul(line_.substr(i_, 4), nullptr, 16));
          i_ += 4;
          if (c >= 0xD800 && c < 0xDC00) {
            highSurrogate = c;
          } else if (c >= 0xDC00 && c < 0xE000 && highSurrogate != 0) {
            appendUtf8Point(out, 0x10000 + ((highSurrogate - 0xD800) << 10) + (c - 0xDC00));
            highSurrogate = 0;
          } else {
            appendUtf8Point(out, c);
          }
          break;
        }
        default: out += e;
      }
    }
    ++i_;
    return out;
  }

  const std::string& line_;
  std::size_t i_ = 0;
};

inline JsonRow parseJsonLine(const std::string& line) { return JsonLineParser(line).object(); }

// A text as mdbtools shows it: it converts UCS-2 one unit at a time, so a
// character past U+FFFF (two units, a surrogate pair) comes out as "??".
inline std::string asMdbToolsShowsIt(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xF8) == 0xF0) {
      out += "??";
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The rows mdb-json reads from `table`, in its order. Dates come as
// "YYYY-MM-DDTHH:MM:SS".
inline std::vector<JsonRow> mdbJsonRows(const std::string& path, const std::string& table) {
  const std::string out =
      toolOutput({"mdb-json", "-T", "%Y-%m-%dT%H:%M:%S", "-D", "%Y-%m-%dT%H:%M:%S", path, table});
  std::vector<JsonRow> rows;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    if (end > start) rows.push_back(parseJsonLine(out.substr(start, end - start)));
    start = end + 1;
  }
  return rows;
}

inline std::string describe(const JsonRow& row) {
  std::string out = "{";
  for (const auto& [key, value] : row)
    out += key + "=" + (value.size() > 60 ? value.substr(0, 60) + "...(" + std::to_string(value.size()) + ")" : value) + " ";
  return out + "}";
}

// The same rows in any order; on a difference, the rows only one side has.
inline void expectSameRows(std::vector<JsonRow> actual, std::vector<JsonRow> expected, const std::string& what) {
  std::sort(actual.begin(), actual.end());
  std::sort(expected.begin(), expected.end());
  if (actual == expected) return;
  std::vector<JsonRow> onlyActual, onlyExpected;
  std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(), std::back_inserter(onlyActual));
  std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(), std::back_inserter(onlyExpected));
  std::string report;
  for (std::size_t i = 0; i < onlyActual.size() && i < 5; ++i) report += "\n  only mdbtools: " + describe(onlyActual[i]);
  for (std::size_t i = 0; i < onlyExpected.size() && i < 5; ++i) report += "\n  only expected: " + describe(onlyExpected[i]);
  ADD_FAILURE() << what << ": mdbtools reads " << actual.size() << " rows, " << expected.size() << " expected, "
                << onlyActual.size() << " and " << onlyExpected.size() << " differ" << report;
}

// An index maintainer for tests: it keeps no index, accepts every table,
// records every call and can be told to refuse or fail.
struct RecordingIndexes : IndexMaintainer {
  struct Call {
    std::string what;
    RowLocation at;
    Row before;
    Row after;
  };
  std::vector<Call>* calls;
  std::function<void(const Row&)> check;       // may throw (Constraint)
  std::function<void()> afterWrite;            // may throw (a failure after writing)

  explicit RecordingIndexes(std::vector<Call>* log) : calls(log) {}

  void requireSupported(const TableDef&) override {}
  void checkInsert(const TableDef&, const Row& row) override {
    if (check) check(row);
  }
  void checkUpdate(const TableDef&, RowLocation, const Row&, const Row& after) override {
    if (check) check(after);
  }
  void checkDelete(const TableDef&, RowLocation, const Row& row) override {
    if (check) check(row);
  }
  void rowInserted(PageWriter&, const TableDef&, RowLocation at, const Row& row) override {
    if (afterWrite) afterWrite();
    calls->push_back({"insert", at, {}, row});
  }
  void rowUpdated(PageWriter&, const TableDef&, RowLocation at, const Row& before,
                  const Row& after) override {
    if (afterWrite) afterWrite();
    calls->push_back({"update", at, before, after});
  }
  void rowDeleted(PageWriter&, const TableDef&, RowLocation at, const Row& row) override {
    if (afterWrite) afterWrite();
    calls->push_back({"delete", at, row, {}});
  }
};

// A page source for tests of the page cache: it makes the bytes it was
// given, as page `number`.
class NewBytes final : public PageSource {
 public:
  NewBytes(std::uint32_t number, std::vector<std::uint8_t> bytes) : number_(number), bytes_(std::move(bytes)) {}
  std::shared_ptr<Page> makePage() override { return std::make_shared<Page>(number_, bytes_); }
  void detached() override {}

 private:
  std::uint32_t number_;
  std::vector<std::uint8_t> bytes_;
};

template <class F>
ErrorCode errorCodeOf(F&& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.code();
  }
  ADD_FAILURE() << "no error was thrown";
  return ErrorCode::Io;
}

}  // namespace jet::testing
