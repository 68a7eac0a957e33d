// The export's lines of rows written straight from their stored bytes,
// without making their values first: Jet 4 rows of the types a day book
// holds. The reader's decoding stays the reference: a row whose bytes this
// cannot take is left to it (see exportJsonLines()).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/base/bytes.h"
#include "jet/base/format.h"
#include "jet/table/row_encoder.h"
#include "jet/table/table_def.h"
#include "jet/table/text_decoder.h"
#include "jet/util/json_text.h"
#include "jet/util/output_block.h"

namespace jet {

class PlainRowWriter {
 public:
  // Whether the table's rows can be written from their bytes.
  static bool handles(const TableDef& table, const Format& format);

  // `table` must be one that handles() accepts; it and `text` must outlive
  // the writer.
  PlainRowWriter(const TableDef& table, const Format& format, const TextCodec& text);

  // Writes the row's line, as jsonRow() and a newline, and commits it.
  // Returns false, with nothing kept, when the row's bytes do not split or a
  // value is not what its column's type needs.
  bool write(Bytes row, OutputBlock& out);

 private:
  struct Column {
    ColumnType type;
    std::uint16_t codePage;
    std::uint32_t size;  // of a fixed-length value
    std::size_t keyAt;    // in keys_: the quoted name and colon, after a comma but for the first
    std::size_t keySize;
  };
  // Writes the split row's line at `at`, with the room write() made for it;
  // nullptr when a value is not what its column's type needs.
  char* put(char* at);
  char* putKey(char* at, const Column& c) const;

  const TextCodec& text_;
  RowEncoder layout_;
  RowColumns columns_;
  std::vector<Column> plan_;
  std::string keys_;  // each key padded to whole blocks of kKeyBlock bytes

  std::size_t fixedRoom_;  // room a line takes beyond its text values' own
  json::DateTimeWriter dates_;
};

}  // namespace jet
