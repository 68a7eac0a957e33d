// Files that are not readable Access databases: an empty file, other kinds
// of file, an Access 2007 file, a folder, a missing file, the password-
// protected sample, and every input that ever made the fuzzer find a fault.
// Each gives one clear jet::Error naming the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "jet/db/database.h"
#include "jet/page/header.h"
#include "tests/jet/hostile_support.h"

namespace jet::hostile {
namespace {

const std::string kDaybookSample = std::string(DOVEK_SAMPLES) + "/dovek-sample2000.mdb";
const std::string kProtectedSample = std::string(DOVEK_SAMPLES) + "/protected/with-password2000.mdb";

FileBytes withText(FileBytes bytes, std::size_t offset, const std::string& text) {
  std::memcpy(bytes.data() + offset, text.data(), text.size());
  return bytes;
}

FileBytes withByte(FileBytes bytes, std::size_t offset, std::uint8_t value) {
  bytes[offset] = value;
  return bytes;
}

FileBytes repeated(const std::string& text, std::size_t size) {
  FileBytes bytes;
  while (bytes.size() < size) bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.resize(size);
  return bytes;
}

struct ForeignFile {
  const char* name;
  std::function<FileBytes()> bytes;
  ErrorCode expected;
};

class ForeignFileTest : public ::testing::TestWithParam<ForeignFile> {};

TEST_P(ForeignFileTest, IsRefusedWithOneClearError) {
  ScratchFolder scratch;
  const std::string path = scratch.write("file.mdb", GetParam().bytes());
  const Outcome o = readOutcome(path);
  EXPECT_EQ(o.code, GetParam().expected) << o.message;
  EXPECT_TRUE(isClearRefusal(o, path));
}

const ForeignFile kForeignFiles[] = {
    {"Empty", [] { return FileBytes{}; }, ErrorCode::NotAccess},
    {"Text", [] { return repeated("A plain text file, not a database.\n", 8192); },
     ErrorCode::NotAccess},
    {"Zeros", [] { return FileBytes(8192, 0); }, ErrorCode::NotAccess},
    {"Png", [] { return withText(FileBytes(4096, 0), 0, "\x89PNG\r\n\x1a\n"); },
     ErrorCode::NotAccess},
    // 0x04 lies between the ACE versions but no Access release wrote it.
    {"UnusedAceVersion",
     [] { return withByte(withText(readFile(kDaybookSample), 4, "Standard ACE DB"), 0x14, 0x04); },
     ErrorCode::Unsupported},
    {"UnknownVersion", [] { return withByte(readFile(kDaybookSample), 0x14, 0x40); },
     ErrorCode::Unsupported},
    {"MoneyFile", [] { return withText(readFile(kDaybookSample), 4, "MSISAM Database"); },
     ErrorCode::Unsupported},
    {"JetHeaderPageOnly",
     [] {
       FileBytes bytes = readFile(kDaybookSample);
       bytes.resize(4096);
       return bytes;
     },
     ErrorCode::Truncated},
};

INSTANTIATE_TEST_SUITE_P(Files, ForeignFileTest, ::testing::ValuesIn(kForeignFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostileInput, FolderIsRefusedNamingIt) {
  ScratchFolder scratch;
  const std::string path = (scratch.dir() / "folder.mdb").string();
  fs::create_directory(path);
  const Outcome o = readOutcome(path);
  EXPECT_TRUE(o.code == ErrorCode::Io || o.code == ErrorCode::NotAccess) << o.message;
  EXPECT_TRUE(isClearRefusal(o, path));
}

TEST(HostileInput, MissingFileIsRefusedNamingIt) {
  ScratchFolder scratch;
  const std::string path = (scratch.dir() / "no such file.mdb").string();
  const Outcome o = readOutcome(path);
  EXPECT_EQ(o.code, ErrorCode::Io) << o.message;
  EXPECT_TRUE(isClearRefusal(o, path));
  EXPECT_FALSE(fs::exists(path)) << "reading must not create the file";
}

// The database password of a Jet 4 file, handled here independently of the
// engine: 20 UTF-16 characters at 0x42 under the header mask, XOR-ed once
// more with the creation date's day count. ASCII passwords only.
class PasswordField {
 public:
  explicit PasswordField(FileBytes file) : file_(std::move(file)) {
    for (std::size_t i = 0; i < kMaskLength; ++i) file_[kMaskOffset + i] ^= mask_[i];
    double date = 0;
    std::memcpy(&date, file_.data() + 0x72, sizeof date);
    days_ = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::trunc(date)));
  }

  std::string get() const {
    std::string password;
    for (std::size_t i = 0; i < kLength; i += 2) {
      const std::uint8_t lo = file_[kOffset + i] ^ dateByte(i);
      const std::uint8_t hi = file_[kOffset + i + 1] ^ dateByte(i + 1);
      if (lo == 0 && hi == 0) break;
      password += static_cast<char>(lo);
    }
    return password;
  }

  void set(const std::string& password) {
    for (std::size_t i = 0; i < kLength; i += 2) {
      const char c = i / 2 < password.size() ? password[i / 2] : '\0';
      file_[kOffset + i] = static_cast<std::uint8_t>(c) ^ dateByte(i);
      file_[kOffset + i + 1] = dateByte(i + 1);
    }
  }

  // The file with the header masked again.
  FileBytes file() const {
    FileBytes out = file_;
    for (std::size_t i = 0; i < kMaskLength; ++i) out[kMaskOffset + i] ^= mask_[i];
    return out;
  }

 private:
  static constexpr std::size_t kMaskOffset = 0x18, kMaskLength = 128;
  static constexpr std::size_t kOffset = 0x42, kLength = 40;
  std::uint8_t dateByte(std::size_t i) const { return static_cast<std::uint8_t>(days_ >> (8 * (i % 4))); }

  FileBytes file_;
  std::vector<std::uint8_t> mask_ = headerMask(kMaskLength);
  std::uint32_t days_ = 0;
};

// The refusal of `path`, with the path taken out.
std::string passwordRefusal(const std::string& path) {
  try {
    Database::open(path);
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), ErrorCode::Password) << e.what();
    std::string message = e.what();
    const auto at = message.find(path);
    EXPECT_NE(at, std::string::npos) << message;
    if (at != std::string::npos) message.erase(at, path.size());
    return message;
  }
  ADD_FAILURE() << "a password-protected file was opened: " << path;
  return {};
}

// The message never depends on the password: the sample's own and a copy
// with another password give the same text, and it does not hold the other
// one. (The sample's password is the word "password", which the message may
// well use; a distinctive one shows any leak.)
TEST(HostileInput, PasswordProtectedFileIsRefusedWithoutShowingThePassword) {
  const FileBytes original = readFile(kProtectedSample);
  PasswordField field(original);
  ASSERT_EQ(field.get(), "password") << "the sample's password could not be unmasked";
  const std::string distinctive = "Qz7#kW!m2v";
  field.set(distinctive);
  ASSERT_EQ(PasswordField(field.file()).get(), distinctive);

  ScratchFolder scratch;
  const std::string copy = scratch.write("other-password.mdb", field.file());
  const std::string message = passwordRefusal(kProtectedSample);
  EXPECT_EQ(passwordRefusal(copy), message);
  EXPECT_EQ(message.find(distinctive), std::string::npos) << message;
  EXPECT_EQ(message.find("Qz7"), std::string::npos) << message;
}

// Every input the fuzzer ever found a fault with (fuzz/regressions/) reads
// or is refused clearly.
TEST(HostileInput, FuzzRegressionsAreReadOrRefusedClearly) {
  const fs::path folder = fs::path(DOVEK_SOURCE_DIR) / "fuzz" / "regressions";
  ScratchFolder scratch;
  std::size_t inputs = 0;
  for (const auto& item : fs::directory_iterator(folder)) {
    if (!item.is_regular_file() || item.path().extension() == ".md") continue;
    ++inputs;
    const std::string path = scratch.write("input.mdb", readFile(item.path().string()));
    expectReadOrClearDamage(path, item.path().filename().string());
  }
  // An empty folder would make this test pass on nothing.
  EXPECT_GT(inputs, 0u) << "no regression inputs in " << folder;
}

}  // namespace
}  // namespace jet::hostile
