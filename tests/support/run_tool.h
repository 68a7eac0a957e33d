// Running another program from a test: our own dovekdb, or mdbtools as an
// independent reader of what the engine wrote.
//
// A check such as "mdb-json reads the rows" means something only when
// mdb-json ran and succeeded, so toolOutput() fails the test on a program
// that cannot start or exits non-zero, showing what it wrote on its error
// output; runTool() hands the exit status to tests that expect a failure.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace dovek::testing {

struct ToolRun {
  int exitCode = -1;  // -1: the program did not start or was killed by a signal
  std::string out;
  std::string err;
};

inline std::string shellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `words` (the program, then its arguments) with `input` on its
// standard input.
inline ToolRun runTool(const std::vector<std::string>& words, const std::string& input = "") {
  const TempFolder folder;
  const std::string in = folder.file("in"), out = folder.file("out"), err = folder.file("err");
  std::ofstream(in, std::ios::binary) << input;
  std::string command;
  for (const std::string& w : words) command += shellQuoted(w) + " ";
  command += "<" + shellQuoted(in) + " >" + shellQuoted(out) + " 2>" + shellQuoted(err);
  const int status = std::system(command.c_str());
  ToolRun run;
  // The shell answers 127 for a program it cannot find.
  if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.out = fileText(out);
  run.err = fileText(err);
  return run;
}

// dovekdb's way of failing: exit code 2, nothing on standard output, and
// exactly one line on standard error, which holds `mustContain`.
inline void expectOneLineError(const ToolRun& o, const std::string& mustContain) {
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.out, "");
  ASSERT_FALSE(o.err.empty());
  EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
  EXPECT_NE(o.err.find(mustContain), std::string::npos) << o.err;
}

// The standard output of `words`, which must run and exit 0; otherwise the
// test fails here, naming the command, its exit status and its error output.
inline std::string toolOutput(const std::vector<std::string>& words) {
  const ToolRun run = runTool(words);
  if (run.exitCode != 0) {
    std::string command;
    for (const std::string& w : words) command += w + " ";
    ADD_FAILURE() << command << "exited with " << run.exitCode << ": " << run.err;
  }
  return run.out;
}

}  // namespace dovek::testing
