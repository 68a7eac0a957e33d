// The maintainer every TableWriter uses unless it is given another: the
// index upkeep of index_maintenance.h.
#include "jet/index/index_maintainer.h"

#include "jet/index/index_maintenance.h"

namespace jet {

std::unique_ptr<IndexMaintainer> makeIndexMaintainer(Database& db) {
  return makeIndexMaintenance(db);
}

}  // namespace jet
