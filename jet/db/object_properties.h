// The properties Access keeps for an object and its columns: the LvProp
// value of the object's row in MSysObjects.
//
// The engine reads them only for what the rows themselves do not say: the
// type of a calculated column's value ("ResultType"). The layout: "MR2\0"
// (Jet 4 and ACE; "KKD\0" in Jet 3), then chunks, each a 4-byte length (the
// chunk's own 6 bytes included) and a 2-byte kind. The chunk of kind 0x80
// names the properties (each a 2-byte length and the name's UTF-16 text);
// chunks of kind 0x00-0x02 are blocks of values, one block for the object
// and one per column that has any: a 4-byte length, the block's name (a
// 2-byte length and UTF-16 text: the column's name, empty for the object),
// then entries of a 2-byte length, a flag byte, the value's column type,
// the 2-byte number of its name, the 2-byte size of the value and the value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/base/bytes.h"
#include "jet/base/value.h"
#include "jet/table/text_decoder.h"

namespace jet {

struct ObjectProperty {
  std::string name;
  std::uint8_t type = 0;  // a column type code
  Binary value;
};

struct PropertyBlock {
  std::string name;  // a column's name; empty for the object itself
  std::vector<ObjectProperty> properties;

  const ObjectProperty* find(std::string_view property) const;
};

// The blocks of `stored`, in their order. An empty value has none. Throws
// Error(Corrupt) for bytes not of the layout above.
std::vector<PropertyBlock> parseObjectProperties(Bytes stored, const TextCodec& text);

}  // namespace jet
