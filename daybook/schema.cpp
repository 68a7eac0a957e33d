// The day book's tables (see schema.h).
#include "daybook/schema.h"

#include <string>
#include <utility>

namespace daybook {
namespace {

using jet::ColumnType;
using jet::NewColumn;
using jet::NewIndex;
using jet::NewTable;

constexpr std::uint16_t kNameLength = 50;
// Unique and required together: no two rows share a key value and no row lacks one, so Main holds
// at most one record per exact Date value.
constexpr std::uint8_t kPrimaryKeyFlags = jet::kIndexJet4Flag | jet::kIndexUnique | jet::kIndexRequired;

NewColumn column(std::string name, ColumnType type) {
  NewColumn c;
  c.name = std::move(name);
  c.type = type;
  return c;
}

NewColumn text(std::string name) {
  NewColumn c = column(std::move(name), ColumnType::Text);
  c.size = kNameLength;
  c.compressedUnicode = true;
  return c;
}

NewColumn autoNumber(std::string name) {
  NewColumn c = column(std::move(name), ColumnType::Long);
  c.autoNumber = true;
  return c;
}

NewIndex primaryKey(std::string column) {
  return {"PrimaryKey", {std::move(column)}, jet::kIndexTypePrimary, kPrimaryKeyFlags};
}

// Neither unique nor required, so many rows can carry the same date, as several expenses of one
// day do.
NewIndex plainIndex(std::string name, std::string column) {
  return {std::move(name), {std::move(column)}, jet::kIndexTypeNormal, jet::kIndexJet4Flag};
}

// The name column gets no index, so two rows can hold the same name under different keys.
NewTable listTable(const std::string& name, const std::string& key, const std::string& label) {
  return {name, jet::kUserTable, false, {autoNumber(key), text(label)}, {primaryKey(key)}};
}

}  // namespace

std::vector<NewTable> dayBookTables() {
  using T = ColumnType;
  // Main's Location, Expenses' pmt_method and Milage's vehicle hold the key of a row in the list
  // whose key column has the same name. No link is declared here, so renaming one side means
  // renaming the other. Milage has no primary key, so identical rows can stand side by side.
  return {
      {"Main", jet::kUserTable, false,
       {column("Date", T::DateTime), column("Meal", T::Boolean), column("Lodging", T::Boolean),
        column("Location", T::Long)},
       {primaryKey("Date")}},
      {"Expenses", jet::kUserTable, false,
       {autoNumber("expenses_no"), text("description"), text("payee"), column("pmt_method", T::Long),
        column("amount", T::Long), column("date", T::DateTime)},
       {primaryKey("expenses_no"), plainIndex("Expenses_date", "date")}},
      {"Milage", jet::kUserTable, false,
       {column("start_milage", T::Long), column("end_milage", T::Long), text("reason"),
        column("vehicle", T::Long), column("date", T::DateTime)},
       {plainIndex("Milage_date", "date")}},
      listTable("Location", "Location", "Location_Name"),
      listTable("Payment", "pmt_method", "pmt_method_name"),
      listTable("Vehicle", "vehicle", "vehicle_name"),
  };
}

}  // namespace daybook
