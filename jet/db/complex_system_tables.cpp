// The hidden tables of complex columns in a new .accdb (see
// complex_system_tables.h).
#include "jet/db/complex_system_tables.h"

#include <string>

#include "jet/table/table_def_writer.h"

namespace jet {
namespace {

// Set by Access on every column of the attachment template.
constexpr std::uint8_t kAttachmentColumnExtFlag = 0x10;

constexpr std::uint16_t kLongText = 255;

// A table of the engine's whose definition says "user table", as Access
// writes these, with no column ids, as its own tables have.
NewTable hiddenTable(std::string name, std::vector<NewColumn> columns,
                     std::vector<NewIndex> indexes = {}) {
  return {std::move(name), kUserTable, /*systemColumnIds=*/true, std::move(columns), std::move(indexes)};
}

ComplexSystemTable complexColumnsTable() {
  using T = ColumnType;
  auto engineColumn = [](std::string name, T type, std::uint16_t size = 0) {
    NewColumn c{std::move(name), type, size};
    c.extraFlags = kColumnSystemFlag;
    return c;
  };
  NewColumn id = engineColumn("ComplexID", T::Long);
  id.autoNumber = true;
  constexpr std::uint8_t kKept = kIndexJet4Flag | kIndexIgnoreNulls | kIndexRequired;
  const NewTable table = hiddenTable(
      "MSysComplexColumns",
      {engineColumn("ColumnName", T::Text, kLongText), engineColumn("ComplexTypeObjectID", T::Long),
       engineColumn("FlatTableID", T::Long), engineColumn("ConceptualTableID", T::Long), id},
      {{"IdxID", {"ComplexID"}, kIndexTypePrimary, kKept | kIndexUnique},
       {"IdxConceptualTableID", {"ConceptualTableID"}, kIndexTypeNormal, kKept},
       {"IdxFlatTableID", {"FlatTableID"}, kIndexTypeNormal, kKept}});
  return {layoutTable(table), kEngineTableFlags};
}

ComplexSystemTable valueTemplate(const std::string& typeName, ColumnType type,
                                 std::uint16_t size = 0) {
  return {layoutTable(hiddenTable("MSysComplexType_" + typeName, {{"Value", type, size}})),
          kComplexTemplateFlags};
}

// Access keeps the Decimal template's one column in a shape no user table
// has: variable in length, of 9 bytes, with precision 18 and scale 0. The
// layout of Decimal columns in user tables is not this one, so the column
// is set down here as it is.
ComplexSystemTable decimalTemplate() {
  TableDef t;
  t.name = "MSysComplexType_Decimal";
  t.tableType = kUserTable;
  ColumnDef value;
  value.name = "Value";
  value.typeCode = static_cast<std::uint8_t>(ColumnType::Numeric);
  value.length = 9;
  value.flags = kColumnUpdatable;
  value.precision = 18;
  t.columns = {value};
  t.maxColumns = 1;
  t.varColumnSlots = 1;
  return {std::move(t), kComplexTemplateFlags};
}

ComplexSystemTable attachmentTemplate() {
  using T = ColumnType;
  TableDef t = layoutTable(hiddenTable("MSysComplexType_Attachment",
                                       {{"FileURL", T::Memo},
                                        {"FileName", T::Text, kLongText},
                                        {"FileType", T::Text, kLongText},
                                        {"FileData", T::Ole},
                                        {"FileTimeStamp", T::DateTime},
                                        {"FileFlags", T::Long}}));
  for (ColumnDef& c : t.columns) c.extFlags |= kAttachmentColumnExtFlag;
  return {std::move(t), kComplexTemplateFlags};
}

}  // namespace

std::vector<ComplexSystemTable> complexSystemTables() {
  using T = ColumnType;
  return {complexColumnsTable(),
          valueTemplate("UnsignedByte", T::Byte),
          valueTemplate("Short", T::Integer),
          valueTemplate("Long", T::Long),
          valueTemplate("IEEESingle", T::Single),
          valueTemplate("IEEEDouble", T::Double),
          valueTemplate("GUID", T::Guid),
          decimalTemplate(),
          valueTemplate("Text", T::Text, kLongText),
          attachmentTemplate()};
}

}  // namespace jet
