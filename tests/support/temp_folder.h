// A private folder for one test's files, and the sample files copied into it.
//
// Tests never write next to the samples: a test that writes works on a copy
// in a TempFolder, which is removed with all it holds when the test ends.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace dovek::testing {

// A path from UTF-8 text and back, the same on every system (a narrow path
// on Windows would go through the ANSI code page).
inline std::filesystem::path pathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The sample `name`: a path under the samples folder the build names, or
// "text-keys/..." for one of the text key sample folder.
inline std::string samplePath(const std::string& name) {
  const std::string textKeys = "text-keys/";
  if (name.starts_with(textKeys)) return std::string(DOVEK_TEXT_KEYS) + "/" + name.substr(textKeys.size());
  return std::string(DOVEK_SAMPLES) + "/" + name;
}

class TempFolder {
 public:
  TempFolder() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() /
            ("dovek-test-" + std::to_string(seed()) + "-" + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Paths are UTF-8.
  std::string path() const { return utf8Of(path_); }
  // The path of `name` inside the folder.
  std::string file(const std::string& name) const { return utf8Of(path_ / pathOf(name)); }

  // Copies a sample (by its name under the samples folder) in, writable.
  std::string copySample(const std::string& sample, const std::string& as = "db.mdb") const {
    const auto target = path_ / pathOf(as);
    std::filesystem::copy_file(pathOf(samplePath(sample)), target,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_write);
    return utf8Of(target);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace dovek::testing
