// The program dovek started as a person or the desktop's menu starts it: a
// base named on the command line, --help and --version, a wrong command line.
// It runs offscreen with DOVEK_EXIT_AFTER_START, so that it says what it
// opened (and prints the error boxes it would show) and ends by itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/day_book_window.h"
#include "tests/support/run_tool.h"

namespace {

using dovek::testing::ToolRun;

// The words that run dovek in `folder` with `environment` (env's -u options,
// then assignments) and a private runtime folder, without which Qt warns on
// standard error.
std::vector<std::string> ProgramWords(const daybooktest::Files& files,
                                      const std::vector<std::string>& environment,
                                      const std::string& folder = "") {
  std::vector<std::string> words = {"env"};
  if (!folder.empty()) words.insert(words.end(), {"-C", folder});
  words.insert(words.end(), environment.begin(), environment.end());
  words.push_back("XDG_RUNTIME_DIR=" + files.Path(""));
  words.push_back(DOVEK_EXE);
  return words;
}

// Runs dovek with `arguments`, offscreen and ending after its start, in
// `folder` when one is given.
ToolRun StartProgram(const daybooktest::Files& files, const std::vector<std::string>& arguments,
                     const std::string& folder = "") {
  std::vector<std::string> words =
      ProgramWords(files, {"QT_QPA_PLATFORM=offscreen", "DOVEK_EXIT_AFTER_START=1"}, folder);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return dovek::testing::runTool(words);
}

class Program : public ::testing::Test {
 protected:
  ToolRun Start(const std::vector<std::string>& arguments, const std::string& folder = "") {
    return StartProgram(files_, arguments, folder);
  }
  daybooktest::Files files_;
};

TEST_F(Program, OpensTheBaseNamedOnItsCommandLine) {
  for (const auto& [sample, as] : {std::pair{"dovek-sample2000.mdb", "copy.mdb"},
                                   std::pair{"dovek-sample2010.accdb", "copy.accdb"}}) {
    SCOPED_TRACE(sample);
    const std::string copy = files_.CopyOf(sample, as);
    const ToolRun run = Start({copy});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "opened " + copy + "\n");
    EXPECT_EQ(run.err, "");
    // The window was closed as a person closes it, and left the file sound.
    const ToolRun check = dovek::testing::runTool({"mdb-tables", "-1", copy});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find("Milage"), std::string::npos) << check.out;
  }
}

TEST_F(Program, TakesARelativePathFromTheFolderItStartsIn) {
  const std::string copy = files_.CopyOf("dovek-sample2000.mdb", "trips.mdb");
  const ToolRun run = Start({"trips.mdb"}, files_.Path(""));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "opened " + copy + "\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(Program, WithoutAFileStartsWithNoBaseOpen) {
  const ToolRun run = Start({});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "no base open\n");
  EXPECT_EQ(run.err, "");
}

// Started in its own folder (as a Start-menu entry starts it on Windows), the
// program works in the Dovek folder of the documents, with a blank base made
// there once; a base already there is kept as it is. A file named on the
// command line is still found from the folder it was started in.
TEST_F(Program, StartedInItsOwnFolderWorksInTheDocumentsDovekFolder) {
  const std::string home = files_.Path("home");
  const std::string base = home + "/Documents/Dovek/dovek.mdb";
  const std::string own = std::filesystem::path(DOVEK_EXE).parent_path().string();
  const std::vector<std::string> words = ProgramWords(
      files_, {"HOME=" + home, "XDG_DOCUMENTS_DIR=" + home + "/Documents", "QT_QPA_PLATFORM=offscreen",
               "DOVEK_EXIT_AFTER_START=1"},
      own);
  ToolRun run = dovek::testing::runTool(words);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "no base open\n");
  const ToolRun tables = dovek::testing::runTool({"mdb-tables", "-1", base});
  EXPECT_NE(tables.out.find("Main"), std::string::npos) << tables.err;
  const auto written = std::filesystem::last_write_time(base);
  run = dovek::testing::runTool(words);
  EXPECT_EQ(run.out, "no base open\n");
  EXPECT_EQ(std::filesystem::last_write_time(base), written);

  files_.CopyOf("dovek-sample2000.mdb", "trips.mdb");
  std::vector<std::string> withFile = words;
  withFile.push_back(std::filesystem::relative(files_.Path("trips.mdb"), own).string());
  run = dovek::testing::runTool(withFile);
  EXPECT_EQ(run.out, "opened " + std::filesystem::weakly_canonical(files_.Path("trips.mdb")).string() + "\n");
}

// A file that cannot be opened gives the box the open button gives for it,
// and the window still comes up (the report comes from the running window).
class ProgramAndWindow : public DayBookWindow {};

TEST_F(ProgramAndWindow, AFileThatCannotBeOpenedGivesTheOpenButtonsErrorBox) {
  const std::string missing = files_.Path("nowhere.mdb");
  const std::string notABase = files_.Path("notes.mdb");
  std::ofstream(notABase) << "not an Access file\n";
  // A name that begins with a dash, after "--", is a file too.
  const std::string dashed = files_.Path("-dashed.mdb");
  Start(2026, 10, 9);
  for (const auto& [arguments, path] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{missing}, missing}, {{notABase}, notABase}, {{"--", "-dashed.mdb"}, dashed}}) {
    const ToolRun run = StartProgram(files_, arguments, files_.Path(""));
    OpenBase(path);
    ASSERT_EQ(boxes_.size(), 1u) << path;
    const ShownErrorBox box = boxes_.front();
    boxes_.clear();
    EXPECT_EQ(run.exitCode, 0) << path;
    EXPECT_EQ(run.out, "no base open\n") << path;
    // The program's boxes bear its title, the executable's name with a capital.
    EXPECT_EQ(run.err, "Dovek: " + box.text.toStdString() + "\n");
    EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
  }
}

struct CommandLineCase {
  std::vector<std::string> arguments;
  int exitCode;
  std::string out;  // the whole standard output, or a part of it when `partOut`
  bool partOut;
  std::string err;
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
  *out << "dovek";
  for (const std::string& a : c.arguments) *out << ' ' << a;
}

class ProgramCommandLine : public ::testing::TestWithParam<CommandLineCase> {
 protected:
  daybooktest::Files files_;
};

// --help and --version are answered without a display (nor the offscreen
// platform): they must not need the window system. A wrong command line is
// told before any window is made.
TEST_P(ProgramCommandLine, IsAnsweredOnTheTerminal) {
  const CommandLineCase c = GetParam();
  std::vector<std::string> environment = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                          "QT_QPA_PLATFORM"};
  if (c.exitCode != 0) environment.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<std::string> words = ProgramWords(files_, environment);
  words.insert(words.end(), c.arguments.begin(), c.arguments.end());
  const ToolRun run = dovek::testing::runTool(words);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  if (c.partOut)
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
  else
    EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramCommandLine,
    ::testing::Values(
        CommandLineCase{{"--version"}, 0, "dovek " DOVEK_VERSION "\n", false, ""},
        CommandLineCase{{"--help"}, 0, "Usage: dovek [FILE.mdb | FILE.accdb]\n", true, ""},
        CommandLineCase{{"a.mdb", "-h"}, 0, "Usage: dovek [FILE.mdb | FILE.accdb]\n", true, ""},
        CommandLineCase{{"--frobnicate"}, 2, "", false,
                        "dovek: unknown option \"--frobnicate\" (try dovek --help)\n"},
        CommandLineCase{{"a.mdb", "b.mdb"}, 2, "", false,
                        "dovek: more than one file given (try dovek --help)\n"}));

}  // namespace
