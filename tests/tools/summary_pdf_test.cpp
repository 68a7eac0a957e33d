// The report as a PDF read back with pdftotext: the title with the
// traveller's name and the closing signature line when asked for (and not
// otherwise), and the figures in the number format of the user's locale.
// Every figure and row of the document against mdbtools is checked by
// summary_vs_mdbtools.py.
#include <gtest/gtest.h>

#include "tests/support/run_tool.h"
#include "tests/support/temp_folder.h"

namespace {

using dovek::testing::runTool;

// The PDF's text, with each run of spaces made one.
std::string pdfText(const std::string& path) {
  const std::string text = dovek::testing::toolOutput({"pdftotext", "-layout", path, "-"});
  std::string flat;
  for (char c : text)
    if (c != ' ' || (!flat.empty() && flat.back() != ' ')) flat += c;
  return flat;
}

std::vector<std::string> summaryPdf(const std::string& locale, const std::string& out,
                                    std::vector<std::string> options = {}) {
  std::vector<std::string> words = {"env", "LANG=" + locale, "LC_ALL=" + locale, DOVEKDB_EXE, "summary",
                                    dovek::testing::samplePath("dovek-sample2000.mdb"), "--from", "2026-01-01",
                                    "--to", "2026-12-31", "--mile-rate", "0.655", "--pdf", out};
  words.insert(words.end(), options.begin(), options.end());
  return words;
}

TEST(SummaryPdf, TheTravellerAndTheSignatureLineAreThereWhenAskedFor) {
  const dovek::testing::TempFolder folder;
  const std::string signed_ = folder.file("signed.pdf"), plain = folder.file("plain.pdf");
  auto run = runTool(summaryPdf("en_US.UTF-8", signed_, {"--name", "Ada Lovelace", "--sign"}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string text = pdfText(signed_);
  for (const char* wanted : {"Travel log", "Period: 2026-01-01 to 2026-12-31", "Traveller: Ada Lovelace",
                             "I confirm that this travel log is true and complete.", "Signature: Ada Lovelace",
                             "Date", "By month", "Miles per month Expenses per month", "Page 1 of "})
    EXPECT_NE(text.find(wanted), std::string::npos) << wanted << "\n" << text;
  // The closing line is the last thing of the last page.
  const std::string last = text.substr(text.rfind('\f', text.size() - 2) + 1);
  EXPECT_NE(last.find("Signature: Ada Lovelace"), std::string::npos) << last;

  run = runTool(summaryPdf("en_US.UTF-8", plain));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string unsigned_ = pdfText(plain);
  EXPECT_EQ(unsigned_.find("Traveller:"), std::string::npos);
  EXPECT_EQ(unsigned_.find("I confirm"), std::string::npos);

  // Both go with a PDF only.
  run = runTool({DOVEKDB_EXE, "summary", dovek::testing::samplePath("dovek-sample2000.mdb"), "--from", "2026-01-01",
                 "--to", "2026-12-31", "--sign"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("--pdf"), std::string::npos) << run.err;
}

TEST(SummaryPdf, FiguresAreInTheLocalesNumberFormat) {
  // The sample's 2026: 62 expenses of 15 257 in all, 1 509 miles at 0.655
  // (988.395, so 988.40).
  const dovek::testing::TempFolder folder;
  struct Case {
    const char* locale;
    std::vector<std::string> lines;
  } cases[] = {
      {"en_US.UTF-8", {"All 62 15,257", "All 13 1,509", "mileage every day 0.655 1,509 988.40", "total 988.40"}},
      {"de_DE.UTF-8", {"All 62 15.257", "All 13 1.509", "mileage every day 0,655 1.509 988,40", "total 988,40"}},
  };
  for (const Case& c : cases) {
    const std::string out = folder.file(std::string(c.locale) + ".pdf");
    const auto run = runTool(summaryPdf(c.locale, out));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string text = pdfText(out);
    for (const std::string& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << c.locale << ": " << line;
  }
}

}  // namespace
