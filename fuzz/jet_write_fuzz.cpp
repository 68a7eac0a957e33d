// libFuzzer target for the write path: an Access file and a short script of
// writes into it (see write_script.h for the input's layout and the rules).
//
// Each input's base is written to a scratch file and the script run there.
// A refused write is the expected answer to a damaged file or a value the
// table cannot take; the target aborts when a refusal changed the file, or
// when the writes broke a base that passed the consistency check before
// them. libFuzzer reports that as it reports crashes, sanitizer reports,
// leaks and slow inputs. With DOVEK_WRITE_FUZZ_STATS set, each input's
// tally (was the base sound; writes, refusals, commits) goes to stderr, to
// see what a corpus exercises (run it with -runs=0).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/scratch_file.h"
#include "fuzz/write_script.h"

namespace {

const std::string& scratch() { return jet::fuzz::scratchFile("write-fuzz"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A journal an earlier input left behind would be replayed into this one.
  std::remove((scratch() + "-journal").c_str());
  const jet::fuzz::ScriptTotals totals =
      jet::fuzz::runWriteInput(scratch(), {data, size}, [](const std::string& broken) {
        std::fprintf(stderr, "jet_write_fuzz: %s\n", broken.c_str());
        std::abort();
      });
  static const bool stats = std::getenv("DOVEK_WRITE_FUZZ_STATS") != nullptr;
  if (!stats) return 0;
  std::fprintf(stderr, "jet_write_fuzz: sound %d, writes %zu, refused %zu, commits %zu (%zu failed), rollbacks %zu\n",
               totals.baseSound ? 1 : 0, totals.writes, totals.refused, totals.commits, totals.failedCommits,
               totals.rollbacks);
  for (const std::string& refusal : totals.refusals) std::fprintf(stderr, "  refused: %s\n", refusal.c_str());
  return 0;
}
