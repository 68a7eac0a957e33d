// The engine's own tables and their first rows (see system_catalog.h).
#include "jet/db/system_catalog.h"

#include "jet/base/error.h"

namespace jet {
namespace {

// Object ids of the catalog's fixed entries.
constexpr std::int32_t kRootId = 0x0F000000;
// These ids tie the two catalogs together: catalogRows writes them as Id and ParentId,
// permissionRows as ObjectId. A value changed in one place only would leave permissions that point
// at no object.
constexpr std::int32_t kTablesContainerId = 0x0F000001;
constexpr std::int32_t kDatabasesContainerId = 0x0F000002;
constexpr std::int32_t kRelationshipsContainerId = 0x0F000003;
constexpr std::int32_t kDatabaseObjectId = 0x10000000;

// Object types.
constexpr std::int16_t kTypeTable = 1;
constexpr std::int16_t kTypeDatabase = 2;
constexpr std::int16_t kTypeContainer = 3;

// Objects the engine keeps for itself carry this flag.
constexpr std::int32_t kSystemObject = static_cast<std::int32_t>(0x80000000u);

// The built-in security ids, the same in every workgroup.
const Binary kEngineSid{0xA7, 0x31};
const Binary kAdminSid{0xA6, 0x33};
const Binary kUsersSid{0xA7, 0x33};
const Binary kCreatorSid{0xA7, 0x36};

// Permission masks as Access 2000 grants them in a new database.
constexpr std::int32_t kFullPermissions = 0xFFFFF;
// Against kFullPermissions the missing bit is 0x100: 0xFFFFF - 0xFFEFF = 0x100.
constexpr std::int32_t kTablePermissions = 0xFFEFF;         // full, but for one bit
constexpr std::int32_t kCreatorTablePermissions = 0xF00FE;  // "Tables", "Relationships"
constexpr std::int32_t kSystemDefinitionRead = 0x60000;
constexpr std::int32_t kRelationshipsAdmin = 0x60001;
constexpr std::int32_t kDatabaseAdmin = 0x6000E;
constexpr std::int32_t kDatabaseUsers = 0x0E;
constexpr std::int32_t kSystemTableUsers = 0x14;
constexpr std::int32_t kRelationshipsTableAdmin = 0xE0000;

constexpr std::uint8_t kSystemColumn = kColumnSystemFlag;
// The flags argument of systemColumn replaces its default instead of adding to it, so this value
// has to carry the system flag itself.
constexpr std::uint8_t kSidColumn = kColumnSystemFlag | kColumnSidFlag;
constexpr std::uint16_t kLongText = 255;
constexpr std::uint16_t kLongBinary = 510;

// In the tables below, size is given for Text and Binary columns; the other types leave it at 0.
NewColumn systemColumn(std::string name, ColumnType type, std::uint16_t size = 0,
                        std::uint8_t flags = kSystemColumn) {
  NewColumn c;
  c.name = std::move(name);
  c.type = type;
  c.size = size;
  c.extraFlags = flags;
  return c;
}

NewTable systemTable(std::string name, std::vector<NewColumn> columns,
                      std::vector<NewIndex> indexes) {
  NewTable t;
  t.name = std::move(name);
  t.tableType = kSystemTable;
  t.systemColumnIds = true;
  t.columns = std::move(columns);
  t.indexes = std::move(indexes);
  return t;
}

// One permission entry before it becomes a row. The sid is held by reference, so it must name an
// object that outlives the list, as the namespace-level constants do. The reference also makes
// entries unassignable: the list can be appended to, but not sorted or erased from.
struct Ace {
  std::int32_t objectId;
  const Binary& sid;
  std::int32_t permissions;
  bool inheritable;
};

}  // namespace

// The order of the tables is a contract: catalogRows pairs entry i with systemPages[i], and
// permissionRows reaches tables by fixed position (0 MSysObjects, 1 MSysACEs, 2 MSysQueries, 3
// MSysRelationships). Moving an entry would give its permissions to another table without failing
// the count checks.
std::vector<NewTable> systemTables() {
  using T = ColumnType;
  constexpr std::uint8_t kUnique = kIndexJet4Flag | kIndexUnique;
  return {
      systemTable("MSysObjects",
                  {systemColumn("Id", T::Long), systemColumn("ParentId", T::Long),
                   systemColumn("Name", T::Text, kLongText), systemColumn("Type", T::Integer),
                   systemColumn("DateCreate", T::DateTime), systemColumn("DateUpdate", T::DateTime),
                   systemColumn("Owner", T::Binary, kLongBinary, kSidColumn),
                   systemColumn("Flags", T::Long), systemColumn("Database", T::Memo),
                   systemColumn("Connect", T::Memo), systemColumn("ForeignName", T::Text, kLongText),
                   systemColumn("RmtInfoShort", T::Binary, kLongBinary),
                   systemColumn("RmtInfoLong", T::Ole), systemColumn("Lv", T::Ole),
                   systemColumn("LvProp", T::Ole), systemColumn("LvModule", T::Ole),
                   systemColumn("LvExtra", T::Ole)},
                  {{"ParentIdName", {"ParentId", "Name"}, kIndexTypeNormal, kUnique},
                   {"Id", {"Id"}, kIndexTypePrimary, kUnique}}),
      systemTable("MSysACEs",
                  {systemColumn("ObjectId", T::Long),
                   systemColumn("SID", T::Binary, kLongBinary, kSidColumn),
                   systemColumn("ACM", T::Long), systemColumn("FInheritable", T::Boolean)},
                  {{"ObjectId", {"ObjectId"}, kIndexTypeNormal, kIndexJet4Flag | kIndexRequired}}),
      systemTable("MSysQueries",
                  {systemColumn("ObjectId", T::Long), systemColumn("Attribute", T::Byte),
                   systemColumn("Order", T::Binary, kLongBinary),
                   systemColumn("Name1", T::Text, kLongText), systemColumn("Name2", T::Text, kLongText),
                   systemColumn("Expression", T::Memo), systemColumn("Flag", T::Integer),
                   systemColumn("LvExtra", T::Long)},
                  {{"ObjectIdAttribute", {"ObjectId", "Attribute", "Order"}, kIndexTypePrimary, kUnique}}),
      systemTable("MSysRelationships",
                  {systemColumn("szRelationship", T::Text, kLongText), systemColumn("grbit", T::Long),
                   systemColumn("ccolumn", T::Long), systemColumn("icolumn", T::Long),
                   systemColumn("szObject", T::Text, kLongText),
                   systemColumn("szColumn", T::Text, kLongText),
                   systemColumn("szReferencedObject", T::Text, kLongText),
                   systemColumn("szReferencedColumn", T::Text, kLongText)},
                  {{"szRelationship", {"szRelationship"}, kIndexTypeNormal, kIndexJet4Flag | kIndexIgnoreNulls},
                   {"szObject", {"szObject"}, kIndexTypeNormal, kIndexJet4Flag | kIndexIgnoreNulls},
                   {"szReferencedObject", {"szReferencedObject"}, kIndexTypeNormal,
                    kIndexJet4Flag | kIndexIgnoreNulls}}),
  };
}

// Starts from a full row of defaults and overwrites the named columns, so callers list just what
// they know. A name given twice keeps the last value. Values are stored without conversion to the
// column's type, so callers pass the matching width, such as a 16-bit integer for the Integer
// column Type.
Row rowOf(const TableDef& table, const std::vector<std::pair<std::string, Value>>& values) {
  Row row;
  for (const ColumnDef& c : table.columns)
    row.push_back(c.type() == ColumnType::Boolean ? Value{false} : Value{Null{}});
  for (const auto& [name, value] : values) {
    const ColumnDef* c = table.findColumn(name);
    if (!c) throw Error(ErrorCode::NotFound, "table " + table.name + " has no column " + name);
    // The row is indexed by place in table.columns, which need not equal the column's number,
    // hence the translation through columnPosition.
    row[static_cast<std::size_t>(table.columnPosition(c->number))] = value;
  }
  return row;
}

// Rows come out as three containers, the database object, the four system tables, then the given
// tables: two tables make 3 + 1 + 4 + 2 = 10 rows. Columns that add does not name, such as Connect
// or LvProp, stay null.
std::vector<Row> catalogRows(const TableDef& objects, const std::vector<std::uint32_t>& systemPages,
                             const std::vector<CatalogTable>& tables, DateTime created) {
  const std::vector<NewTable> system = systemTables();
  // The loop below indexes systemPages by position in systemTables(), so a shorter list would be
  // read past its end and a longer one would leave pages without a catalog row.
  JET_CHECK(systemPages.size() == system.size(), "one TDEF page is needed for each system table");
  std::vector<Row> rows;
  // The owner is taken as a Value, not a Binary, so that the engine's hidden tables can pass null.
  auto add = [&](std::int32_t id, std::int32_t parent, const std::string& name, std::int16_t type,
                 const Value& owner, std::int32_t flags) {
    rows.push_back(rowOf(objects, {{"Id", id},
                                   {"ParentId", parent},
                                   {"Name", name},
                                   {"Type", type},
                                   {"DateCreate", created},
                                   {"DateUpdate", created},
                                   {"Owner", owner},
                                   {"Flags", flags}}));
  };
  // The root gets no row of its own; its id appears here only as the parent of the containers.
  add(kTablesContainerId, kRootId, "Tables", kTypeContainer, kEngineSid, kSystemObject);
  add(kDatabasesContainerId, kRootId, "Databases", kTypeContainer, kEngineSid, kSystemObject);
  add(kRelationshipsContainerId, kRootId, "Relationships", kTypeContainer, kEngineSid, kSystemObject);
  // Unlike the containers, this object hangs under "Databases" and belongs to Admin.
  add(kDatabaseObjectId, kDatabasesContainerId, "MSysDb", kTypeDatabase, kAdminSid, kSystemObject);
  for (std::size_t i = 0; i < system.size(); ++i)
    add(static_cast<std::int32_t>(systemPages[i]), kTablesContainerId, system[i].name, kTypeTable,
        kEngineSid, kSystemObject);
  // These tables share the parent of the system tables, and the ParentIdName index is unique over
  // parent and name, so each name must differ from the others and from the four system names.
  for (const CatalogTable& t : tables) {
    const bool engines = t.engineFlags != 0;
    // The cast keeps the flag bits while the Long column holds them signed: 0x80000002 is stored
    // as -2147483646.
    add(static_cast<std::int32_t>(t.tdefPage), kTablesContainerId, t.name, kTypeTable,
        engines ? Value{Null{}} : Value{kAdminSid}, static_cast<std::int32_t>(t.engineFlags));
  }
  return rows;
}

// Collects entries first and turns them into rows at the end. It needs the same systemPages and
// tables as catalogRows, since each ObjectId must match an Id written there. The fixed part has 16
// entries and each table adds two, so two tables give 20 rows.
std::vector<Row> permissionRows(const TableDef& aces, const std::vector<std::uint32_t>& systemPages,
                                const std::vector<CatalogTable>& tables) {
  JET_CHECK(systemPages.size() == systemTables().size(), "one TDEF page is needed for each system table");
  const auto page = [&](std::size_t i) { return static_cast<std::int32_t>(systemPages[i]); };
  // These entries are written out by hand, so a fifth system table would need its own lines here.
  // MSysACEs, page(1), has an entry for Admin alone; the other three system tables also have one
  // for Users.
  std::vector<Ace> list = {
      {kDatabasesContainerId, kAdminSid, kSystemDefinitionRead, false},
      {kRelationshipsContainerId, kCreatorSid, kCreatorTablePermissions, true},
      {kRelationshipsContainerId, kAdminSid, kRelationshipsAdmin, false},
      {kRelationshipsContainerId, kUsersSid, kFullPermissions, true},
      {kTablesContainerId, kCreatorSid, kCreatorTablePermissions, true},
      {kTablesContainerId, kAdminSid, kTablePermissions, true},
      {kTablesContainerId, kUsersSid, kTablePermissions, true},
      {kDatabaseObjectId, kAdminSid, kDatabaseAdmin, false},
      {kDatabaseObjectId, kUsersSid, kDatabaseUsers, false},
      {page(1), kAdminSid, kSystemDefinitionRead, false},
      {page(0), kAdminSid, kSystemDefinitionRead, false},
      {page(0), kUsersSid, kSystemTableUsers, false},
      {page(2), kAdminSid, kSystemDefinitionRead, false},
      {page(2), kUsersSid, kSystemTableUsers, false},
      {page(3), kAdminSid, kRelationshipsTableAdmin, false},
      {page(3), kUsersSid, kSystemTableUsers, false},
  };
  // A new table gets what the "Tables" container hands down to Admin and
  // Users; a hidden one of the engine what MSysQueries has.
  for (const CatalogTable& t : tables) {
    const auto id = static_cast<std::int32_t>(t.tdefPage);
    // The same test as in catalogRows, so a table without an owner there is also the one with the
    // narrower permissions here.
    if (t.engineFlags != 0) {
      list.push_back({id, kAdminSid, kSystemDefinitionRead, false});
      list.push_back({id, kUsersSid, kSystemTableUsers, false});
    } else {
      // Inheritance is not worked out from the container's entries but repeated by hand: a change
      // to the masks of "Tables" for Admin or Users must be made here too. The copies are not
      // inheritable themselves, and the container's creator entry is not copied.
      list.push_back({id, kAdminSid, kTablePermissions, false});
      list.push_back({id, kUsersSid, kTablePermissions, false});
    }
  }
  std::vector<Row> rows;
  for (const Ace& a : list)
    rows.push_back(rowOf(aces, {{"ObjectId", a.objectId},
                                {"SID", a.sid},
                                {"ACM", a.permissions},
                                {"FInheritable", a.inheritable}}));
  return rows;
}

}  // namespace jet
