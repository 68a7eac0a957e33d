// Every input the write fuzz target keeps (fuzz/write-regressions/: a base
// and a script of writes, see fuzz/write_script.h) runs here too, under the
// same rules as in the target: each write succeeds or is refused leaving
// the file as the last commit left it, and a base that passed the check
// before the writes passes it after them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz/write_script.h"
#include "tests/jet/hostile_support.h"

namespace jet::fuzz {
namespace {

namespace fs = std::filesystem;

TEST(WriteFuzzRegressions, EveryKeptInputKeepsTheRules) {
  const fs::path folder = fs::path(DOVEK_SOURCE_DIR) / "fuzz" / "write-regressions";
  hostile::ScratchFolder scratch;
  std::size_t inputs = 0;
  for (const auto& item : fs::directory_iterator(folder)) {
    if (!item.is_regular_file() || item.path().extension() == ".md") continue;
    ++inputs;
    const std::string name = item.path().filename().string();
    const FileBytes input = fileBytes(item.path().string());
    fs::remove(scratch.dir() / "input.mdb-journal");
    const ScriptTotals totals = runWriteInput((scratch.dir() / "input.mdb").string(), input,
                                              [&](const std::string& broken) { ADD_FAILURE() << name << ": " << broken; });
    EXPECT_GT(totals.writes, 0u) << name << ": the script wrote nothing";
  }
  // An empty folder would make this test pass on nothing.
  EXPECT_GT(inputs, 0u) << "no regression inputs in " << folder;
}

}  // namespace
}  // namespace jet::fuzz
