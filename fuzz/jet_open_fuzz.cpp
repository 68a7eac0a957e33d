// libFuzzer target: an arbitrary byte string as an Access database file.
//
// Each input is written to a scratch file (the engine reads files, not
// memory) and read from end to end with readEverything(). A jet::Error is
// the expected answer to a damaged file; any other exception escapes and
// libFuzzer reports it, as it does crashes, sanitizer reports, leaks and
// slow inputs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/read_everything.h"
#include "fuzz/scratch_file.h"
#include "jet/base/error.h"

namespace {

const std::string& scratch() { return jet::fuzz::scratchFile("fuzz"); }

bool writeScratch(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(scratch().c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!writeScratch(data, size)) std::abort();  // the scratch folder failed, not the engine
  try {
    jet::fuzz::readEverything(scratch());
  } catch (const jet::Error&) {
    // A clear refusal of a damaged file.
  }
  return 0;
}
