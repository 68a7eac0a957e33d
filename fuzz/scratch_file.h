// The scratch file a fuzz target writes each input to (the engine reads
// files, not memory): one per process, memory-backed when the system has
// /dev/shm, removed at exit together with a journal left beside it.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace jet::fuzz {

// "/dev/shm/dovek-<target>-<pid>.mdb" (or in the temporary folder).
inline const std::string& scratchFile(const char* target) {
  static const std::string path = [&] {
    std::filesystem::path dir = "/dev/shm";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) dir = std::filesystem::temp_directory_path();
    return (dir / ("dovek-" + std::string(target) + "-" + std::to_string(::getpid()) + ".mdb")).string();
  }();
  static const bool removedAtExit = std::atexit([] {
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
  }) == 0;
  (void)removedAtExit;
  return path;
}

}  // namespace jet::fuzz
