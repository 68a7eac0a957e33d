// Turning the values a caller gives into what a column stores.
//
// normalize() checks a value against its column and gives it the exact form
// the reader returns for that column (an Integer given for a Long Integer
// column becomes a Long Integer, a whole number of any width a Large
// Number; null Yes/No becomes No), so that what is
// written, what the index maintenance sees and what is read back agree.
// encode() gives the stored bytes of a normalized value: numbers
// little-endian, Decimal as a sign byte (0x80 negative) and four 32-bit
// groups most significant first, fixed-length Text padded with spaces and
// never compressed, Text in the form TextEncoder gives, Date/Time Extended
// (given and read as its ISO text, to the nanosecond) as its 42 bytes of
// digits (extDateTimeFromIso()).
#pragma once

#include <optional>

#include "jet/table/row_encoder.h"
#include "jet/table/table_def.h"
#include "jet/table/text_encoder.h"
#include "jet/base/value.h"

namespace jet {

class ValueEncoder {
 public:
  ValueEncoder(const Format& format, const TextEncoder& text);

  // The value in the form the column holds. Throws Error(Invalid) for a
  // value of the wrong kind, out of range, too long, or (Jet 3) holding a
  // character the code page cannot store; Error(Unsupported) for a column of
  // a type this engine cannot write.
  Value normalize(const ColumnDef& column, const Value& value) const;
  // The same; when the column is a Text column of variable length and the
  // value is not null, `stored` also gets the bytes encode() gives for the
  // result (made anyway to check the text, in the room `stored` had), else
  // it is left empty.
  Value normalize(const ColumnDef& column, const Value& value, std::optional<Binary>& stored) const;

  // The stored form of a normalized value of a column that is not Memo/OLE.
  StoredColumn encode(const ColumnDef& column, const Value& value) const;
  // The same into `out`, reusing the room its bytes have.
  void encode(const ColumnDef& column, const Value& value, StoredColumn& out) const;

  // The content of a normalized Memo/OLE value before it is placed in the
  // row or on long-value pages; std::nullopt for null.
  std::optional<Binary> longValueContent(const ColumnDef& column, const Value& value) const;

  // What a column holds when a new row leaves it out.
  static Value emptyValue(const ColumnDef& column);

 private:
  Binary textBytes(const ColumnDef& column, const std::string& text) const;
  // The same into `out`; returns the number of UTF-16 units of the text.
  std::size_t textBytes(const ColumnDef& column, const std::string& text, Binary& out) const;

  const Format& format_;
  const TextEncoder& text_;
};

}  // namespace jet
