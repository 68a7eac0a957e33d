// Lines written from stored rows (see json_plain_rows.h).
#include "jet/util/json_plain_rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "jet/base/error.h"
#include "jet/util/json_export.h"

namespace jet {
namespace {

// Turns a stored row into one line of JSON text without building values in between. The
// constructor prepares a plan entry for each table column, with its key already quoted and padded.
// For each row, write() splits the bytes with the layout, asks the block for room and lets put()
// walk the plan and the split columns in step. A nullptr from put(), or an Error thrown on the
// way, makes write() return false before commit(), so nothing of that row is kept. The split
// columns are reused from row to row.
template <class T>
T little(Bytes b) {
  std::array<std::uint8_t, sizeof(T)> raw;
  std::memcpy(raw.data(), b.data(), sizeof(T));
  return std::bit_cast<T>(raw);
}

char* putLiteral(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// Keys are copied in blocks of this many bytes, which the room of the
// value after each key (json::kMaxScalarChars at least) takes.
constexpr std::size_t kKeyBlock = 16;
static_assert(kKeyBlock < json::kMaxScalarChars);

// The size test comes first, so empty or one-byte text is never indexed and counts as
// uncompressed.
bool isCompressedText(Bytes b) { return b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE; }

}  // namespace

bool PlainRowWriter::handles(const TableDef& table, const Format& format) {
  static constexpr ColumnType kNumbers[] = {ColumnType::Byte,     ColumnType::Integer, ColumnType::Long,
                                            ColumnType::Currency, ColumnType::Single,  ColumnType::Double,
                                            ColumnType::DateTime};
  return format.isJet4() && std::ranges::all_of(table.columns, [](const ColumnDef& c) {
           // A calculated value is wrapped (calculated_value.h), and a Yes/No
           // one is no bit of the null mask: the general reader unwraps them.
           if (c.isCalculated()) return false;
           if (c.type() == ColumnType::Boolean) return true;
           if (c.type() == ColumnType::Text) return !c.isFixedLength();
           return c.isFixedLength() && std::ranges::find(kNumbers, c.type()) != std::end(kNumbers);
         });
}

PlainRowWriter::PlainRowWriter(const TableDef& table, const Format& format, const TextCodec& text)
    : text_(text), layout_(table, format), fixedRoom_(3) {  // "{", "}\n"
  for (const ColumnDef& c : table.columns) {
    std::string key = plan_.empty() ? "" : ",";
    key += jsonString(c.name);
    key.push_back(':');
    fixedRoom_ += key.size() + json::kMaxScalarChars;
    plan_.push_back({c.type(), c.codePage, fixedTypeSize(c.typeCode), keys_.size(), key.size()});
    // The plan entry above holds the unpadded size: a first key "Day": has 6 characters, is padded
    // to 16, and the next key starts at 16.
    key.resize((key.size() + kKeyBlock - 1) / kKeyBlock * kKeyBlock);
    keys_ += key;
  }
}

bool PlainRowWriter::write(Bytes row, OutputBlock& out) {
  try {
    layout_.columns(row, columns_);
    // A text value's string takes at most six characters a stored byte.
    const std::size_t room = fixedRoom_ + 6 * row.size();
    char* const end = put(out.room(room));
    if (end == nullptr) return false;
    out.commit(end);
    return true;
  } catch (const Error&) {
    return false;
  }
}

char* PlainRowWriter::putKey(char* at, const Column& c) const {
  // Whole blocks are copied, so a 20-byte key writes 32 bytes; the 12 beyond it land in the
  // value's room and are written over.
  for (std::size_t i = 0; i < c.keySize; i += kKeyBlock) std::memcpy(at + i, keys_.data() + c.keyAt + i, kKeyBlock);
  return at + c.keySize;
}

char* PlainRowWriter::put(char* at) {
  *at++ = '{';
  for (std::size_t i = 0; i < plan_.size(); ++i) {
    const Column& c = plan_[i];
    const ColumnBytes& stored = columns_.columns[i];
    at = putKey(at, c);
    if (c.type == ColumnType::Boolean) {
      at = stored.present ? putLiteral(at, "true") : putLiteral(at, "false");
      continue;
    }
    if (!stored.present) {
      at = putLiteral(at, "null");
      continue;
    }
    const Bytes b = stored.data;
    if (c.type != ColumnType::Text && b.size() != c.size) return nullptr;
    switch (c.type) {
      case ColumnType::Byte: at = json::putInteger(at, b[0]); break;
      case ColumnType::Integer: at = json::putInteger(at, little<std::int16_t>(b)); break;
      case ColumnType::Long: at = json::putInteger(at, little<std::int32_t>(b)); break;
      case ColumnType::Currency: at = putLiteral(at, currencyToString(Currency{little<std::int64_t>(b)})); break;
      case ColumnType::Single: at = json::putFloating(at, little<float>(b), true); break;
      case ColumnType::Double: at = json::putFloating(at, little<double>(b), false); break;
      case ColumnType::DateTime: at = dates_.put(at, DateTime{little<double>(b)}); break;
      default: {
        char* const written =
            isCompressedText(b) ? json::putCompressedText(at, b.subspan(2)) : json::putTwoByteText(at, b);
        if (written != nullptr) {
          at = written;
          break;
        }
        // Decoded text is at most twice its stored bytes, so its string
        // keeps to the room of the value; this only makes sure.
        const std::string utf8 = text_.decode(b, c.codePage);
        const std::size_t share = 6 * b.size() + json::kMaxScalarChars;
        if (json::stringRoom(utf8.size()) > share && json::stringSize(utf8) > share) return nullptr;
        at = json::putString(at, utf8);
      }
    }
  }
  return putLiteral(at, "}\n");
}

}  // namespace jet
