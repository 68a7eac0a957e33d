// Reading an object's properties (see object_properties.h).
#include "jet/db/object_properties.h"

#include <cstring>

namespace jet {
namespace {

constexpr std::size_t kMagicSize = 4;
constexpr std::size_t kChunkHeader = 6;
constexpr std::uint16_t kNamesChunk = 0x80;
constexpr std::uint16_t kLastBlockKind = 0x02;
constexpr std::size_t kEntryHeader = 8;

// A name's place in the result is the number that entries use for it, so order and duplicates are
// kept. Even an empty name moves on by its two length bytes, so the loop ends.
std::vector<std::string> readNames(Bytes chunk, const TextCodec& text) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < chunk.size()) {
    const std::uint16_t length = u16(chunk, at, "property name length");
    names.push_back(text.decode(slice(chunk, at + 2, length, "property name")));
    at += 2 + std::size_t{length};
  }
  return names;
}

// The chunk comes without its 6-byte header. The block name starts at byte 6; for "Qty", 6 bytes
// of UTF-16, the entries start at byte 12.
PropertyBlock readBlock(Bytes chunk, const std::vector<std::string>& names, const TextCodec& text) {
  PropertyBlock block;
  const std::uint16_t nameLength = u16(chunk, 4, "property block name length");
  block.name = text.decode(slice(chunk, 6, nameLength, "property block name"));
  std::size_t at = 6 + std::size_t{nameLength};
  while (at < chunk.size()) {
    const std::uint16_t length = u16(chunk, at, "property length");
    // A length under 8 could not hold the entry's own header, and a length of 0 would keep the
    // loop in place.
    if (length < kEntryHeader) throwCorrupt("a property entry of " + std::to_string(length) + " bytes");
    const Bytes entry = slice(chunk, at, length, "property entry");
    const std::uint16_t nameIndex = u16(entry, 4, "property name number");
    const std::uint16_t size = u16(entry, 6, "property size");
    if (nameIndex >= names.size())
      throwCorrupt("a property names name " + std::to_string(nameIndex) + " of " + std::to_string(names.size()));
    // Cut from the entry rather than the chunk, so a wrong size cannot reach into the next entry.
    const Bytes value = slice(entry, kEntryHeader, size, "property value");
    block.properties.push_back({names[nameIndex], entry[3], Binary(value.begin(), value.end())});
    at += length;
  }
  return block;
}

}  // namespace

// The first match wins. The pointer is into `properties` and lasts only while that vector is
// unchanged.
const ObjectProperty* PropertyBlock::find(std::string_view property) const {
  for (const ObjectProperty& p : properties)
    if (equalsIgnoreCaseAscii(p.name, property)) return &p;
  return nullptr;
}

std::vector<PropertyBlock> parseObjectProperties(Bytes stored, const TextCodec& text) {
  std::vector<PropertyBlock> blocks;
  if (stored.empty()) return blocks;
  if (stored.size() < kMagicSize || (std::memcmp(stored.data(), "MR2\0", kMagicSize) != 0 &&
                                     std::memcmp(stored.data(), "KKD\0", kMagicSize) != 0))
    throwCorrupt("the object's properties do not start as properties do");
  std::vector<std::string> names;
  std::size_t at = kMagicSize;
  while (at < stored.size()) {
    const std::uint32_t length = u32(stored, at, "property chunk length");
    const std::uint16_t kind = u16(stored, at + 4, "property chunk kind");
    // Checked before the subtraction below, which would wrap round for a length under 6.
    if (length < kChunkHeader) throwCorrupt("a property chunk of " + std::to_string(length) + " bytes");
    const Bytes chunk = slice(stored, at + kChunkHeader, length - kChunkHeader, "property chunk");
    // Names must come before the blocks that use them: with none read yet, any entry is refused as
    // corrupt. A later names chunk replaces the earlier list.
    if (kind == kNamesChunk) names = readNames(chunk, text);
    else if (kind <= kLastBlockKind) blocks.push_back(readBlock(chunk, names, text));
    // Chunks of other kinds hold nothing the engine reads.
    at += length;
  }
  return blocks;
}

}  // namespace jet
