// Writing CSV fields and rows, text guarded against formulas.
#include "summary/csv.h"

namespace daybook {

// Turns rows of cells into CSV text and parses CSV text back into rows. CsvWriter::row sends
// number cells straight to csvField and text cells through csvText, which adds the guard before
// csvField quotes the result. readCsv scans once, character by character, and undoes the quoting
// but keeps a guard apostrophe as part of the field.
std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string csvText(std::string_view text) {
  // The characters with which a spreadsheet starts a formula or a command
  // (a tab or carriage return in front of one hides it from a plain check).
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
    return csvField("'" + std::string(text));
  return csvField(text);
}

std::vector<CsvRow> readCsv(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<CsvRow> rows;
  int line = 1;
  std::size_t i = 0;
  while (i < text.size()) {
    // Takes the line number before scanning, because line breaks inside quotes advance `line`
    // while the row is still being read.
    CsvRow row{line, {}};
    std::string field;
    bool quoted = false, inQuotes = false;
    for (;; ++i) {
      if (i == text.size()) {
        if (inQuotes) throw CsvSyntaxError("line " + std::to_string(row.line) + ": a quote is not closed");
        break;
      }
      const char c = text[i];
      if (inQuotes) {
        // Must be tested before the closing quote: "a""b" in quotes reads as a"b.
        if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else if (c == '"') {
          inQuotes = false;
        } else {
          if (c == '\n') ++line;
          field += c;
        }
      } else if (c == '"' && field.empty() && !quoted) {
        // A quote after other characters is kept literally, so a"b stays a"b.
        inQuotes = quoted = true;
      } else if (c == ',') {
        row.fields.push_back(std::move(field));
        field.clear();
        quoted = false;
      } else if (c == '\n' || c == '\r') {
        // CRLF counts as one line end; a lone CR or LF also ends the row.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        ++i;
        ++line;
        break;
      } else {
        field += c;
      }
    }
    // Adds the last field, so a blank line gives one empty field.
    row.fields.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

CsvWriter::CsvWriter(std::ostream& out) : out_(out) { out_ << "\xEF\xBB\xBF"; }

void CsvWriter::row(std::initializer_list<CsvCell> cells) {
  bool first = true;
  for (const CsvCell& cell : cells) {
    if (!first) out_ << ',';
    first = false;
    out_ << (cell.isNumber ? csvField(cell.digits) : csvText(cell.view));
  }
  out_ << "\r\n";
}

}  // namespace daybook
