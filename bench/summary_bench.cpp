// Benchmarks of the period summary on a day-book base of a million expense
// rows (twenty years of days, as the data benchmark makes it), or on the
// base named by $DOVEK_BENCH_BASE (any base with the six tables):
//  - SummaryYear: the figures of one calendar year (the base opened once);
//  - LogYearCsv: the day-by-day log of that year written as CSV;
//  - SummaryWholeBase: the figures of every day, for comparison, since a
//    year's summary should cost a year's rows and not the file's;
//  - PdfYear: that year's whole report (figures, log, the document laid
//    out and written as PDF into memory), as `dovekdb summary --pdf` makes
//    it (built when Qt's gui module is there; runs offscreen).
// Each reports the rows it counted and the process's peak resident memory.
// The year is $DOVEK_BENCH_YEAR, or 2016 (the middle of the made base).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "bench/daybook_base.h"
#include "summary/summary.h"
#include "summary/format.h"
#ifdef DOVEK_BENCH_PDF
#include <QBuffer>
#include <QGuiApplication>

#include "summary/document.h"
#endif
#include "jet/db/database.h"

namespace {

namespace fs = std::filesystem;

std::string basePath() {
  if (const char* given = std::getenv("DOVEK_BENCH_BASE")) return given;
  const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "daybook-bases";
  fs::create_directories(folder);
  const fs::path file = folder / "daybook-1000000.mdb";
  if (!fs::exists(file)) dovekbench::makeDayBookBase(file.string(), 1000000);
  return file.string();
}

daybook::Period yearPeriod() {
  const char* given = std::getenv("DOVEK_BENCH_YEAR");
  const std::string year = given ? given : "2016";
  return {*daybook::parseIsoDay(year + "-01-01"), *daybook::parseIsoDay(year + "-12-31")};
}

// Counts what is written and keeps nothing.
class CountingBuffer : public std::streambuf {
 public:
  std::size_t bytes = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += static_cast<std::size_t>(n);
    return n;
  }
  int_type overflow(int_type c) override {
    ++bytes;
    return c;
  }
};

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Open {
  std::unique_ptr<jet::Database> db = jet::Database::open(basePath());
  daybook::PeriodReader reader{*db};
};

void Summary(benchmark::State& state, daybook::Period period) {
  Open base;
  std::int64_t rows = 0;
  for (auto _ : state) {
    const daybook::Summary s = daybook::summarize(base.reader, period, {});
    rows = s.days + s.expenses + s.trips;
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["peak_MB"] = peakMegabytes();
}

void SummaryYear(benchmark::State& state) { Summary(state, yearPeriod()); }
void SummaryWholeBase(benchmark::State& state) {
  Summary(state, {*daybook::parseIsoDay("0001-01-01"), *daybook::parseIsoDay("9999-12-31")});
}

void LogYearCsv(benchmark::State& state) {
  Open base;
  std::size_t bytes = 0;
  for (auto _ : state) {
    CountingBuffer sink;
    std::ostream out(&sink);
    daybook::writeLogCsv(daybook::dayLog(base.reader, yearPeriod()), out);
    bytes = sink.bytes;
  }
  state.counters["csv_bytes"] = static_cast<double>(bytes);
  state.counters["peak_MB"] = peakMegabytes();
}

#ifdef DOVEK_BENCH_PDF
void PdfYear(benchmark::State& state) {
  Open base;
  std::size_t bytes = 0;
  int days = 0;
  for (auto _ : state) {
    const daybook::Summary s = daybook::summarize(base.reader, yearPeriod(), {});
    const auto log = daybook::dayLog(base.reader, yearPeriod());
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    daybook::ReportTitle title;
    title.baseName = fs::path(basePath()).filename().string();
    if (!daybook::writeSummaryPdf(out, title, s, log)) state.SkipWithError("the document was not painted");
    bytes = static_cast<std::size_t>(out.size());
    days = static_cast<int>(log.size());
  }
  state.counters["pdf_bytes"] = static_cast<double>(bytes);
  state.counters["log_days"] = days;
  state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(PdfYear)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(SummaryYear)->Unit(benchmark::kMillisecond);
BENCHMARK(LogYearCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(SummaryWholeBase)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
#ifdef DOVEK_BENCH_PDF
  // Qt's PDF writer needs a gui application; the offscreen platform serves.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
