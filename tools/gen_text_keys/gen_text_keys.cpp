// gen_text_keys: learns the Jet 4 "General" code of every BMP character from
// the index pages of a sample file and writes the engine's run list
// (jet/index/general_legacy_code_runs.cpp); from an Access 2010 sample
// (.accdb), the codes of the newer General order of Access 2010 and later
// (jet/index/general_2010_code_runs.cpp).
//
//   gen_text_keys SAMPLE.mdb OUTPUT.cpp          writes the list
//   gen_text_keys --check SAMPLE.mdb FILE.cpp    exits 1 unless FILE is what
//                                                it would write
//   gen_text_keys --dump SAMPLE.mdb              prints each character's key
//
// The sample's table "Codes" holds each character alone in column "t" under
// index "t_index", so each entry's key shows one character's treatment (see
// key_text_jet4.cpp for the sections of a key). The space is the exception:
// Access drops trailing spaces, so its code comes from the words of table
// "Words" that begin with one. Characters the sample does not show stay
// unknown. Any key of a shape not understood stops the program; in the
// 2010 sample 69 characters have keys no code here can hold, and they are
// left unknown instead: 60 ligatures, squared unit signs and Arabic
// presentation forms whose keys hold the sort bytes of three or four
// letters (and often not of the letters they stand for: U+FC19, an Arabic
// ligature, has the key of "ffi"), and nine whose keys have a section no
// other character shows (among them U+10D0, the Georgian letter an, with a
// 01 byte among its sort bytes). So is U+FEFF, whose stored key the
// sample's own writer does not make again.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "jet/base/value.h"
#include "jet/db/database.h"
#include "jet/index/general_legacy_codes.h"
#include "jet/index/index_reader.h"

namespace {

using jet::LegacyCharCode;
using jet::LegacyCharKind;
using Bytes = std::vector<std::uint8_t>;

constexpr char32_t kPlaneSize = 0x10000;
constexpr std::uint8_t kAscendingFlag = 0x7F;
const Bytes kKanaFlagsEnd = {0xFF, 0x02, 0x80, 0xFF, 0x80};
constexpr std::uint8_t kSmallKanaFlags = 0xA0;  // one flag "2" packed
constexpr std::uint8_t kSmallKana = 2;
constexpr std::uint8_t kOtherKana = 3;

[[noreturn]] void fail(const std::string& message) {
  throw std::runtime_error(message);
}

std::string hexOf(const Bytes& bytes) {
  std::string out;
  char buf[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "%02x ", b);
    out += buf;
  }
  return out;
}

std::optional<char32_t> singleCharacter(const std::string& utf8) {
  const auto lead = static_cast<unsigned char>(utf8.empty() ? 0 : utf8[0]);
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
  if (utf8.empty() || length == 0 || utf8.size() != length) return std::nullopt;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (utf8[k] & 0x3F);
  return c;
}

Bytes slice(const Bytes& b, std::size_t from, std::size_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

void setSort(LegacyCharCode& code, const Bytes& sort) {
  if (sort.size() > code.sortBytes.size()) fail("more sort bytes than a code holds");
  code.sortLength = static_cast<std::uint8_t>(sort.size());
  std::copy(sort.begin(), sort.end(), code.sortBytes.begin());
}

void setExtra(LegacyCharCode& code, const Bytes& extra) {
  if (extra.size() > code.extraBytes.size()) fail("more extra bytes than a code holds");
  code.extraLength = static_cast<std::uint8_t>(extra.size());
  std::copy(extra.begin(), extra.end(), code.extraBytes.begin());
}

// One character's code from the key of a text holding only it.
LegacyCharCode codeFromKey(const Bytes& key) {
  if (key.size() < 3 || key.front() != kAscendingFlag || key.back() != 0x00)
    fail("not an ascending text key");
  const Bytes body = slice(key, 1, key.size() - 1);
  std::vector<Bytes> sections(1);
  for (std::uint8_t b : body) {
    if (b == 0x01 && sections.size() < 5) sections.emplace_back();
    else sections.back().push_back(b);
  }
  LegacyCharCode code;
  const Bytes& sort = sections[0];
  if (sections.size() == 2) {  // sort bytes, 01, extra bytes
    const Bytes& extra = sections[1];
    if (sort.empty() && extra.empty()) code.kind = LegacyCharKind::Ignored;
    else if (extra.empty()) code.kind = LegacyCharKind::Simple;
    else if (!sort.empty()) code.kind = LegacyCharKind::International;
    else if (extra.size() == 1) {
      code.kind = LegacyCharKind::ExtraModifier;
      code.special = extra[0];
      return code;
    } else fail("extra bytes without sort bytes");
    setSort(code, sort);
    setExtra(code, extra);
    return code;
  }
  if (sections.size() == 4 && sections[2].empty()) {  // ... 01 01 kana flags
    const Bytes& flags = sections[3];
    if (sort.empty() || flags.size() < kKanaFlagsEnd.size() ||
        !std::equal(kKanaFlagsEnd.begin(), kKanaFlagsEnd.end(), flags.end() - 5))
      fail("a kana section of unknown shape");
    code.kind = LegacyCharKind::Kana;
    if (flags.size() == kKanaFlagsEnd.size()) code.special = kOtherKana;
    else if (flags.size() == kKanaFlagsEnd.size() + 1 && flags[0] == kSmallKanaFlags) code.special = kSmallKana;
    else fail("kana flags of unknown value");
    setSort(code, sort);
    setExtra(code, sections[1]);
    return code;
  }
  if (sections.size() == 5 && sort.empty() && sections[1].empty() && sections[2].empty() &&
      sections[3].empty() && sections[4].size() == 4 && sections[4][0] == 0x80 &&
      sections[4][1] == 0x07 && sections[4][2] == 0x06) {  // 01 01 01 01 8007 06 code
    code.kind = LegacyCharKind::Unprintable;
    code.special = sections[4][3];
    return code;
  }
  fail("a key of unknown shape");
}

struct Sample {
  std::unique_ptr<jet::Database> db;

  // (text, key) of every entry of the named index, in index order.
  std::vector<std::pair<std::string, Bytes>> entries(const std::string& tableName,
                                                     const std::string& indexName) const {
    const jet::TableDef& table = db->table(tableName);
    const jet::IndexDef* index = table.findIndex(indexName);
    if (!index) fail("table " + tableName + " has no index " + indexName);
    const jet::IndexReader reader(*db, table, table.realIndexes.at(index->realIndex));
    const int textPosition = reader.keys().columns().at(0).position;
    std::map<jet::RowLocation, std::string> texts;
    jet::TableCursor cursor = db->scan(table);
    while (cursor.next())
      if (auto* text = std::get_if<std::string>(&cursor.values()[static_cast<std::size_t>(textPosition)]))
        texts.emplace(cursor.location(), *text);
    std::vector<std::pair<std::string, Bytes>> out;
    jet::IndexCursor entry = reader.begin();
    while (entry.next()) {
      auto text = texts.find(entry.entry().row);
      if (text != texts.end()) out.emplace_back(text->second, entry.entry().key);
    }
    return out;
  }
};

// The space's sort bytes, from words of a space and Simple characters only.
Bytes learnSpace(const Sample& sample, const std::vector<LegacyCharCode>& codes) {
  std::optional<Bytes> space;
  for (const auto& [text, key] : sample.entries("Words", "w_index")) {
    if (text.size() < 2 || text[0] != ' ' || text[1] == ' ') continue;
    std::size_t restLength = 0;
    bool simple = true;
    for (std::size_t i = 1; i < text.size() && simple;) {
      std::size_t next = i + 1;
      while (next < text.size() && (text[next] & 0xC0) == 0x80) ++next;
      const auto c = singleCharacter(text.substr(i, next - i));
      simple = c && codes[*c].kind == LegacyCharKind::Simple;
      if (simple) restLength += codes[*c].sortLength;
      i = next;
    }
    if (!simple || key.size() < restLength + 3) continue;
    const Bytes found = slice(key, 1, key.size() - 2 - restLength);
    if (space && *space != found) fail("the space shows two codes: " + hexOf(*space) + "and " + hexOf(found));
    space = found;
  }
  if (!space || space->empty()) fail("no word begins with a space and simple characters");
  return *space;
}

std::vector<LegacyCharCode> learnCodes(const Sample& sample, bool order2010) {
  std::vector<LegacyCharCode> codes(kPlaneSize);
  std::size_t learned = 0, odd = 0;
  for (const auto& [text, key] : sample.entries("Codes", "t_index")) {
    const auto c = singleCharacter(text);
    if (!c) continue;  // a row whose character did not read back as itself
    if (order2010 && *c == 0xFEFF) continue;
    try {
      codes[*c] = codeFromKey(key);
    } catch (const std::runtime_error& e) {
      if (order2010) {
        ++odd;
        continue;
      }
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(*c));
      fail(std::string(name) + ": " + e.what() + " (" + hexOf(key) + ")");
    }
    ++learned;
  }
  LegacyCharCode space;
  space.kind = LegacyCharKind::Simple;
  setSort(space, learnSpace(sample, codes));
  codes[U' '] = space;
  std::cerr << "gen_text_keys: learned " << learned << " characters";
  if (odd > 0) std::cerr << ", left " << odd << " of keys of unknown shape unknown";
  std::cerr << "\n";
  return codes;
}

std::vector<jet::LegacyCodeRun> runsOf(const std::vector<LegacyCharCode>& codes) {
  std::vector<jet::LegacyCodeRun> runs;
  LegacyCharCode last;
  for (char32_t c = 0; c < kPlaneSize; ++c) {
    const LegacyCharCode& code = codes[c];
    if (!runs.empty()) {
      jet::LegacyCodeRun& run = runs.back();
      LegacyCharCode stepped = last;
      const bool same = code == last;
      const bool next = code.sortLength > 0 && jet::advanceSortBytes(stepped, 1) && code == stepped;
      if ((same && !run.steps) || (next && (run.steps || run.count == 1))) {
        run.steps = next;
        ++run.count;
        last = code;
        continue;
      }
    }
    runs.push_back(jet::LegacyCodeRun{c, 1, false, code});
    last = code;
  }
  return runs;
}

// The 2010 list is longer than the Jet 4 one (its sort bytes step less
// often), so it is kept as base64 text, 120 characters a line, rather than
// as numbers.
void writeBase64Runs(std::ostringstream& out, const std::vector<std::uint8_t>& bytes) {
  const std::string text = jet::base64(bytes);
  out << "constexpr std::string_view kRuns =\n";
  for (std::size_t i = 0; i < text.size(); i += 120) out << "    \"" << text.substr(i, 120) << "\"\n";
  out << "    ;\n\n";
}

void writeNumberRuns(std::ostringstream& out, const std::vector<std::uint8_t>& bytes) {
  out << "constexpr std::uint8_t kRuns[] = {\n";
  char buf[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out << "   ";
    std::snprintf(buf, sizeof buf, " 0x%02x,", bytes[i]);
    out << buf;
    if (i % 24 == 23 || i + 1 == bytes.size()) out << "\n";
  }
  out << "};\n\n";
}

std::string sourceOf(const std::vector<std::uint8_t>& bytes, std::size_t runCount, bool order2010) {
  std::ostringstream out;
  out << (order2010 ? "// The Access 2010 \"General\" code of every BMP character as a run list (see\n"
                    : "// The Jet 4 \"General\" code of every BMP character as a run list (see\n")
      << "// general_legacy_codes.h): " << runCount << " runs in " << bytes.size()
      << " bytes. Written by tools/gen_text_keys\n"
         "// from the index pages of "
      << (order2010 ? "index-codes2010.accdb" : "index-codes2000.mdb")
      << "; do not edit.\n"
         "#include \"jet/index/general_legacy_codes.h\"\n\n";
  if (order2010) out << "#include <string_view>\n\n#include \"jet/base/value.h\"\n\n";
  out << "namespace jet {\n"
         "namespace {\n\n";
  if (order2010) writeBase64Runs(out, bytes);
  else writeNumberRuns(out, bytes);
  out << "}  // namespace\n\n";
  if (order2010)
    out << "std::span<const std::uint8_t> general2010CodeRuns() {\n"
           "  static const Binary runs = fromBase64(kRuns).value();\n"
           "  return runs;\n"
           "}\n\n";
  else
    out << "std::span<const std::uint8_t> generalLegacyCodeRuns() { return kRuns; }\n\n";
  out << "}  // namespace jet\n";
  return out.str();
}

// Every entry of the sample's index "t_index": the character's number and
// its key, a line each (for looking into a sample's order).
void dump(const Sample& sample) {
  for (const auto& [text, key] : sample.entries("Codes", "t_index"))
    if (const auto c = singleCharacter(text)) std::printf("%04X %s\n", static_cast<unsigned>(*c), hexOf(key).c_str());
}

int run(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--dump") {
    dump(Sample{jet::Database::open(argv[2])});
    return 0;
  }
  const bool check = argc == 4 && std::string(argv[1]) == "--check";
  if (argc != 3 && !check) {
    std::cerr << "usage: gen_text_keys [--check] SAMPLE.mdb OUTPUT.cpp\n";
    return 2;
  }
  const std::string samplePath = argv[check ? 2 : 1];
  const std::string outputPath = argv[check ? 3 : 2];
  Sample sample{jet::Database::open(samplePath)};
  const bool order2010 = sample.db->header().isAce();
  const auto runs = runsOf(learnCodes(sample, order2010));
  const auto bytes = jet::serializeLegacyCodeRuns(runs);
  if (jet::parseLegacyCodeRuns(bytes).size() != runs.size()) fail("the run list does not read back");
  const std::string source = sourceOf(bytes, runs.size(), order2010);
  if (check) {
    std::ifstream in(outputPath, std::ios::binary);
    const std::string existing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (existing == source) return 0;
    std::cerr << "gen_text_keys: " << outputPath << " is not what " << samplePath << " gives\n";
    return 1;
  }
  std::ofstream out(outputPath, std::ios::binary);
  out << source;
  if (!out.flush()) fail("cannot write " + outputPath);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "gen_text_keys: " << e.what() << "\n";
    return 2;
  }
}
