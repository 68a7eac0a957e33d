// CSV as the summary writes it: RFC 4180 (CRLF line ends, a field quoted
// when it holds a comma, a quote or a line break), UTF-8 with a byte order
// mark so that a spreadsheet takes it as UTF-8.
//
// A text cell that a spreadsheet would take for a formula (one beginning
// with =, +, -, @, a tab or a carriage return: `=HYPERLINK(...)` typed as a
// location) is written with a leading ' , the common guard, so that it
// arrives as the text it is. Numbers are written as they are, a negative one
// with its minus: they are cells of their own kind and never guarded.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace daybook {

// One field, quoted when it must be (no guard: for numbers and fixed words).
std::string csvField(std::string_view text);
// One text field, guarded against formulas and quoted when it must be.
std::string csvText(std::string_view text);

// A cell of a row: text (guarded, and only viewed: it must outlive the row)
// unless made by number(), which keeps its own digits.
struct CsvCell {
  // Implicit: text is the common case.
  CsvCell(std::string_view text) : view(text) {}
  CsvCell(const std::string& text) : view(text) {}
  CsvCell(const char* text) : view(text) {}
  static CsvCell number(std::string digits) {
    CsvCell cell(std::string_view{});
    cell.digits = std::move(digits);
    cell.isNumber = true;
    return cell;
  }
  static CsvCell number(std::int64_t value) { return number(std::to_string(value)); }

  std::string_view view;
  std::string digits;
  bool isNumber = false;
};

// Rows read from CSV text (RFC 4180, as a spreadsheet saves it: a leading
// byte order mark, CRLF or LF line ends, quoted fields with doubled quotes
// and line breaks inside), each with the number of the line it starts on.
// A quote left open is a CsvSyntaxError naming its line.
struct CsvRow {
  int line = 0;
  std::vector<std::string> fields;
};
struct CsvSyntaxError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
std::vector<CsvRow> readCsv(std::string_view text);

// Writes the byte order mark, then one row per row().
class CsvWriter {
 public:
  explicit CsvWriter(std::ostream& out);
  void row(std::initializer_list<CsvCell> cells);

 private:
  std::ostream& out_;
};

}  // namespace daybook
