// libFuzzer target: an arbitrary byte string as an Access database file.
//
// Each input is written to a scratch file (the engine reads files, not
// memory) and read from end to end with readEverything(). A jet::Error is
// the expected answer to a damaged file; any other exception escapes and
// libFuzzer reports it, as it does crashes, sanitizer reports, leaks and
// slow inputs.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/read_everything.h"
#include "jet/base/error.h"

namespace {

std::string scratchPath() {
  // Memory-backed when the system has it: every input is written once.
  std::filesystem::path dir = "/dev/shm";
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) dir = std::filesystem::temp_directory_path();
  return (dir / ("dovek-fuzz-" + std::to_string(::getpid()) + ".mdb")).string();
}

const std::string& scratch() {
  static const std::string path = scratchPath();
  static const bool removedAtExit = std::atexit([] { std::remove(path.c_str()); }) == 0;
  (void)removedAtExit;
  return path;
}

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
