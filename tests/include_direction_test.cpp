// The layers depend one way: every #include of the repository is read, and
// one that points up the layers fails the test, naming the file and line.
//
//   app -> daybook -> calendar -> platform -> jet
//
// Inside jet the folders are layers too, each using only those listed before
// it in jet/README.md's table (read from there, so that the README and the
// code cannot disagree). Inside platform, data/ (the library without
// widgets) may not use widgets/, and it knows nothing of Qt's widget and
// gui modules. The period summary (summary/) stands on jet alone, beside
// the layers; of the layers only app uses it. The command line tool stands on
// jet, the day book's schema and the summary, the fuzz targets on jet; tests
// and benchmarks may use any layer (and the benchmarks the tests' fixtures).
// jet, the tool, the fuzz targets, the day book's schema and the summary's
// figures know nothing of Qt. The summary's document units (document*, and
// the source of its PDF writer, whose header is plain C++) use Qt's gui
// module and never its widgets; the tool may use the PDF writer's header.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = DOVEK_SOURCE_DIR;

// Rank of each top-level layer: a file may include its own layer and lower ones.
const std::map<std::string, int> kLayerRank = {
    {"jet", 0}, {"platform", 1}, {"calendar", 2}, {"daybook", 3}, {"app", 4}};

// Folders that are not layers, and the layers each may use besides itself.
const std::map<std::string, std::set<std::string>> kClients = {
    {"tools", {"jet", "daybook", "summary"}},
    {"fuzz", {"jet"}},
    {"summary", {"jet"}},
};

// The jet folders in the order of jet/README.md's table.
std::vector<std::string> jetFolderOrder() {
  std::ifstream readme(kRoot / "jet" / "README.md");
  const std::regex row(R"(^\|\s*`(\w+)/`\s*\|)");
  std::vector<std::string> order;
  std::smatch m;
  for (std::string line; std::getline(readme, line);)
    if (std::regex_search(line, m, row)) order.push_back(m[1]);
  return order;
}

struct Include {
  fs::path file;  // relative to the root
  int line;
  std::string text;
  std::string target;  // as written between the quotes or brackets
  bool angled;
};

bool isSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc";
}

std::vector<Include> everyInclude() {
  const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<Include> found;
  for (const auto& top : fs::directory_iterator(kRoot)) {
    const std::string name = top.path().filename().string();
    if (!top.is_directory() || name.starts_with(".") || name.starts_with("build")) continue;
    for (const auto& item : fs::recursive_directory_iterator(top.path())) {
      if (!item.is_regular_file() || !isSource(item.path())) continue;
      std::ifstream in(item.path());
      int number = 0;
      std::smatch m;
      for (std::string line; std::getline(in, line);) {
        ++number;
        if (std::regex_search(line, m, include))
          found.push_back({fs::relative(item.path(), kRoot), number, line, m[2], m[1] == "<"});
      }
    }
  }
  return found;
}

// The folder path (relative to the root) a quoted include refers to: from
// the root when it starts with a top-level folder, else next to the file.
fs::path targetOf(const Include& inc) {
  const fs::path written(inc.target);
  const std::string first = written.begin()->string();
  if (fs::is_directory(kRoot / first) && written.has_parent_path()) return written;
  return (inc.file.parent_path() / written).lexically_normal();
}

std::string part(const fs::path& p, std::size_t i) {
  auto it = p.begin();
  for (std::size_t k = 0; k < i && it != p.end(); ++k) ++it;
  return it == p.end() ? std::string() : it->string();
}

// The day book's plain C++ units: the schema and the damaged-file message.
// The tool may use them.
bool isPlainDaybookUnit(const fs::path& file) {
  static const std::set<std::string> plain = {"schema", "damaged_file"};
  return plain.count(file.stem().string()) > 0;
}

// The summary's units that put it on pages with Qt's gui module; the rest of
// the summary, and the header of its PDF writer, are plain C++.
bool isSummaryPageUnit(const fs::path& file) {
  const std::string stem = file.stem().string();
  return stem.starts_with("document") || (stem == "pdf" && file.extension() != ".h");
}

bool isQtFree(const fs::path& file) {
  const std::string top = part(file, 0);
  return top == "jet" || top == "tools" || top == "fuzz" || (top == "daybook" && isPlainDaybookUnit(file)) ||
         (top == "summary" && !isSummaryPageUnit(file));
}

// The classes of Qt Widgets and Print Support, which no part of the summary
// uses.
bool usesQtWidgets(const std::string& target) {
  static const std::regex widgets(
      R"(^(QtWidgets|QtPrintSupport)/|^Q(Widget|Application|Abstract(Button|ItemView|ScrollArea)|Dialog|MessageBox|Label|LineEdit|CheckBox|ComboBox|PushButton|Frame|Layout|Print))");
  return std::regex_search(target, widgets);
}

bool isPlatformData(const fs::path& file) {
  return part(file, 0) == "platform" && part(file, 1) == "data";
}

// The classes of Qt Widgets and Qt Gui (QWidget, QPainter, QtWidgets/...),
// as against Qt Core's, which platform/data uses.
bool usesQtWidgetsOrGui(const std::string& target) {
  static const std::regex widgetsOrGui(
      R"(^(QtWidgets|QtGui)/|^Q(Widget|Painter|Application|Abstract(Button|ItemView|ScrollArea)|Pixmap|Image|Font|Color|Pen|Brush|Palette|Dialog|MessageBox|Label|LineEdit|CheckBox|ComboBox|PushButton|Frame|Layout|Icon|Key|Mouse|Paint|Screen|Window|Gui))");
  return std::regex_search(target, widgetsOrGui);
}

// Why `inc` points up the layers, or nothing when it does not.
std::optional<std::string> violation(const Include& inc, const std::vector<std::string>& jetOrder) {
  const std::string from = part(inc.file, 0);
  if (from == "tests" || from == "bench") return std::nullopt;
  if (inc.angled) {
    if (isQtFree(inc.file) && inc.target.starts_with("Q"))
      return from + " knows nothing of Qt";
    if (isPlatformData(inc.file) && usesQtWidgetsOrGui(inc.target))
      return "platform/data links no widgets";
    if (from == "summary" && usesQtWidgets(inc.target)) return "summary links no widgets";
    return std::nullopt;
  }
  const fs::path target = targetOf(inc);
  const std::string to = part(target, 0);
  if (to == from) {
    if (from == "platform") {
      if (part(inc.file, 1) == "data" && part(target, 1) != "data")
        return "platform/data may not use platform/" + part(target, 1);
      return std::nullopt;
    }
    if (from != "jet") return std::nullopt;
    const auto rank = [&](const std::string& folder) {
      return std::find(jetOrder.begin(), jetOrder.end(), folder) - jetOrder.begin();
    };
    const std::string a = part(inc.file, 1), b = part(target, 1);
    if (rank(b) > rank(a)) return "jet/" + a + " may not use jet/" + b + ", which comes after it";
    return std::nullopt;
  }
  if (auto client = kClients.find(from); client != kClients.end()) {
    if (client->second.count(to) == 0) return from + " may not use " + to;
    if (to == "daybook" && !isPlainDaybookUnit(target)) return from + " may use only daybook's plain units";
    if (from == "tools" && to == "summary" && isSummaryPageUnit(target))
      return "tools may use the summary's PDF writer only through its plain header";
    return std::nullopt;
  }
  if (to == "summary") {
    if (from != "app") return from + " may not use summary; of the layers only app does";
    return std::nullopt;
  }
  const auto a = kLayerRank.find(from), b = kLayerRank.find(to);
  if (a == kLayerRank.end() || b == kLayerRank.end()) return std::nullopt;
  if (b->second > a->second) return from + " may not use " + to + ", a layer above it";
  return std::nullopt;
}

TEST(IncludeDirection, JetReadmeListsEveryFolderOfJet) {
  const std::vector<std::string> order = jetFolderOrder();
  std::set<std::string> folders;
  for (const auto& item : fs::directory_iterator(kRoot / "jet"))
    if (item.is_directory()) folders.insert(item.path().filename().string());
  EXPECT_EQ(std::set<std::string>(order.begin(), order.end()), folders);
}

TEST(IncludeDirection, NoIncludePointsUpTheLayers) {
  const std::vector<std::string> jetOrder = jetFolderOrder();
  const std::vector<Include> includes = everyInclude();
  // A walk that finds almost nothing would pass on nothing.
  ASSERT_GT(includes.size(), 500u);
  for (const Include& inc : includes)
    if (auto why = violation(inc, jetOrder))
      ADD_FAILURE() << inc.file.string() << ":" << inc.line << ": " << inc.text << "  (" << *why << ")";
}

}  // namespace
