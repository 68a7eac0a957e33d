// A new database file (see new_base.h).
#include "jet/db/new_base.h"

#include <chrono>
#include <ctime>
#include <optional>

#include "jet/db/base_image.h"
#include "jet/db/complex_system_tables.h"
#include "jet/base/error.h"
#include "jet/base/error_context.h"
#include "jet/pager/os_file.h"
#include "jet/db/system_catalog.h"
#include "jet/table/text_decoder.h"

namespace jet {
namespace {

// The engine's hidden tables a base of `format` carries beside the four of
// every base: those of complex columns in an .accdb.
std::vector<ComplexSystemTable> hiddenTablesOf(FileFormat format) {
  return format == FileFormat::Jet4 ? std::vector<ComplexSystemTable>{} : complexSystemTables();
}

// Each accepted name joins the list, so a new table is checked against the engine's tables and the
// new ones before it. Case is ignored: "Orders" and "orders" clash.
void requireDistinctNames(const std::vector<NewTable>& tables,
                          const std::vector<ComplexSystemTable>& hidden) {
  std::vector<std::string> seen;
  for (const NewTable& s : systemTables()) seen.push_back(s.name);
  for (const ComplexSystemTable& h : hidden) seen.push_back(h.definition.name);
  for (const NewTable& t : tables) {
    for (const std::string& name : seen)
      if (equalsIgnoreCaseAscii(name, t.name))
        throw Error(ErrorCode::Invalid, "there is already a table named " + name);
    seen.push_back(t.name);
  }
}

// Pages go end to end in vector order, so a page's index is its number in the file. One sync at
// the end covers them all.
void writePages(os::File& file, const std::vector<std::vector<std::uint8_t>>& pages) {
  std::uint64_t offset = 0;
  for (const auto& page : pages) {
    file.writeAt(offset, page);
    offset += page.size();
  }
  file.sync();
}

}  // namespace

std::vector<std::vector<std::uint8_t>> newDatabasePages(const std::vector<NewTable>& tables,
                                                       DateTime created, FileFormat format) {
  const std::vector<ComplexSystemTable> hidden = hiddenTablesOf(format);
  requireDistinctNames(tables, hidden);
  BaseImage image;
  const std::vector<NewTable> system = systemTables();
  NewHeader header;
  header.created = created;
  header.format = format;
  const std::uint8_t sortVersion = newSortOrderVersion(format);
  // Stamps the format's sort order version on every column, for the hidden tables as well as those
  // laid out here.
  auto inOrder = [&](TableDef def) {
    for (ColumnDef& c : def.columns) c.sortOrderVersion = sortVersion;
    return def;
  };
  auto laidOut = [&](const NewTable& table) { return inOrder(layoutTable(table)); };
  std::vector<std::uint32_t> systemPages;
  // All system definition pages are reserved before anything is placed, so they come first in the
  // image and the header can name them.
  for (std::size_t i = 0; i < system.size(); ++i) {
    systemPages.push_back(image.reserveDefinitionPage());
    header.systemTablePages.at(i) = systemPages.back();
  }
  image.startMapPage();
  // These pointers are used after further tables are placed, so placeTable() must return addresses
  // that later placements leave valid.
  std::vector<TableDef*> placedSystem;
  for (std::size_t i = 0; i < system.size(); ++i)
    placedSystem.push_back(&image.placeTable(laidOut(system[i]), systemPages[i]));

  std::vector<CatalogTable> catalog;
  auto place = [&](TableDef def, std::uint32_t engineFlags) {
    const std::uint32_t tdefPage = image.reserveDefinitionPage();
    image.startMapPage();
    // The name is copied into the catalog list before the definition is moved away on the next
    // line.
    catalog.push_back({def.name, tdefPage, engineFlags});
    image.placeTable(std::move(def), tdefPage);
  };
  for (const ComplexSystemTable& h : hidden) place(inOrder(h.definition), h.catalogFlags);
  for (const NewTable& table : tables) place(laidOut(table), 0);
  // Relies on systemTables() giving the catalog first and the permissions second. Their rows are
  // set last because they need the page of every table placed above.
  const TableDef& objects = *placedSystem[0];
  const TableDef& aces = *placedSystem[1];
  image.setRows(objects, catalogRows(objects, systemPages, catalog, created));
  image.setRows(aces, permissionRows(aces, systemPages, catalog));
  return image.finish(header);
}

void createDatabase(const std::string& path, const std::vector<NewTable>& tables, DateTime created,
                    FileFormat format) {
  inFile(path, [&] {
    // Laying out comes before any file exists, so a refused table leaves nothing to clean up.
    const auto pages = newDatabasePages(tables, created, format);
    if (os::fileExists(path))
      throw Error(ErrorCode::Invalid, "the file exists already; a new database never replaces a file");
    // Creation stays outside the try block: if it fails, the handler must not remove a file this
    // call did not make.
    std::optional<os::File> file(os::File::createNew(path));
    try {
      writePages(*file, pages);
      file.reset();
      os::syncFolderOf(path);
    } catch (...) {
      // The file is closed before removal, since Windows may refuse to delete one that is open.
      file.reset();
      try {
        os::removeFile(path);
      } catch (const Error&) {
        // The error that stopped the writing is the one to report.
      }
      throw;
    }
  });
}

// The value is days since 30 December 1899, with the time as a fraction: 18:00 on 1 January 1900
// is 2 + 64800 / 86400 = 2.75.
DateTime localNow() {
  using namespace std::chrono;
  const std::time_t now = system_clock::to_time_t(system_clock::now());
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
  const sys_days day = year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                       std::chrono::day{static_cast<unsigned>(local.tm_mday)};
  const double whole = static_cast<double>((day - sys_days{year{1899} / December / 30}).count());
  const int seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  return {whole + seconds / 86400.0};
}

}  // namespace jet
