// Shared by the hostile-input tests: the sample files, a scratch folder for
// damaged copies, and reading a file from end to end to an outcome.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "fuzz/read_everything.h"
#include "jet/base/error.h"

namespace jet::hostile {

namespace fs = std::filesystem;

using FileBytes = std::vector<std::uint8_t>;

// Every readable .mdb under the sample folder (all folders but protected/),
// sorted.
inline std::vector<std::string> readableSamples() {
  std::vector<std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(DOVEK_SAMPLES)) {
    const fs::path& p = item.path();
    if (p.extension() == ".mdb" && p.parent_path().filename() != "protected")
      files.push_back(p.string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// "access97_testV1997" for test names.
inline std::string testNameOf(const std::string& path) {
  const fs::path rel = fs::relative(path, DOVEK_SAMPLES);
  std::string name = rel.parent_path().string() + "_" + rel.stem().string();
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

inline FileBytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A folder of its own for one test, removed afterwards.
class ScratchFolder {
 public:
  fs::path dir() const { return folder_.path(); }

  // Writes `size` bytes of `bytes` (all by default) to file `name`.
  std::string write(const std::string& name, const FileBytes& bytes,
                    std::size_t size = static_cast<std::size_t>(-1)) const {
    const fs::path p = dir() / name;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(std::min(size, bytes.size())));
    return p.string();
  }

 private:
  dovek::testing::TempFolder folder_;
};

// What reading a file from end to end gave: nothing (it read) or an error.
// Any exception other than jet::Error escapes and fails the test.
struct Outcome {
  std::optional<ErrorCode> code;
  std::string message;
  bool read() const { return !code.has_value(); }
};

inline Outcome readOutcome(const std::string& path) {
  try {
    fuzz::readEverything(path);
    return {};
  } catch (const Error& e) {
    return {e.code(), e.what()};
  }
}

// The codes a damaged file may be refused with: what the file's bytes say,
// never a fault of the system or of a caller.
inline bool isDamageCode(ErrorCode code) {
  static const std::set<ErrorCode> damage = {ErrorCode::NotAccess,
                                             ErrorCode::Truncated, ErrorCode::Corrupt,
                                             ErrorCode::Password,  ErrorCode::Unsupported};
  return damage.count(code) != 0;
}

// A refusal is clear when it names the file and says something about it.
inline ::testing::AssertionResult isClearRefusal(const Outcome& o, const std::string& path) {
  if (o.read()) return ::testing::AssertionFailure() << "it read without error";
  if (o.message.find(path) == std::string::npos)
    return ::testing::AssertionFailure() << "the message does not name the file: " << o.message;
  if (o.message.size() < path.size() + 10)
    return ::testing::AssertionFailure() << "the message says nothing: " << o.message;
  return ::testing::AssertionSuccess();
}

// Reads the damaged file `path`: it must read, or be refused clearly with a
// damage code.
inline void expectReadOrClearDamage(const std::string& path, const std::string& what) {
  const Outcome o = readOutcome(path);
  if (o.read()) return;
  EXPECT_TRUE(isClearRefusal(o, path)) << what;
  EXPECT_TRUE(isDamageCode(*o.code)) << what << ": code " << static_cast<int>(*o.code) << ": "
                                     << o.message;
}

}  // namespace jet::hostile
