// dovekdb summary: what the days of a period add up to, or their log, as
// text, CSV, JSON or a PDF document.
#include <filesystem>

#include "summary/summary.h"
#include "summary/format.h"
#include "jet/db/database.h"
#include "tools/verbs.h"
#ifdef DOVEK_SUMMARY_PDF
#include "summary/pdf.h"
#endif

namespace dovekdb {

const std::string_view kSummaryHelp =
    "Summary options:\n"
    "  --from YYYY-MM-DD --to YYYY-MM-DD   the period, both days included (required)\n"
    "  --format text|csv|json              text (the default) in aligned columns, CSV (RFC 4180,\n"
    "                                      UTF-8) or one JSON object\n"
    "  --log                               the day-by-day log instead of the totals\n"
    "  --pdf OUT.pdf                       write totals and log as a PDF document instead\n"
    "  --mile-rate R --meal-rate R --lodging-rate R\n"
    "                                      money per mile, per meal-deduction day and per\n"
    "                                      lodging-deduction day (up to six decimals)\n"
    "  A date with a time of day counts toward its calendar day and is flagged, as are\n"
    "  empty amounts, empty odometer readings and negative trips.\n";

namespace {

struct SummaryOptions {
  std::string file;
  std::optional<daybook::DaySerial> from, to;
  std::string format = "text";
  bool log = false;
  std::string pdf;
  daybook::Rates rates;
};

daybook::DaySerial dayArgument(const std::string& option, const std::string& text) {
  const auto day = daybook::parseIsoDay(text);
  if (!day) throw UsageError(option + " wants a day as YYYY-MM-DD, not \"" + text + "\"");
  return *day;
}

std::int64_t rateArgument(const std::string& option, const std::string& text) {
  const auto rate = daybook::parseRate(text);
  if (!rate)
    throw UsageError(option + " wants a rate such as 0.655 (not negative, at most six decimals), not \"" +
                     text + "\"");
  return *rate;
}

SummaryOptions parseOptions(const Args& args) {
  SummaryOptions o;
  o.file = args[0];
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--log") {
      o.log = true;
      continue;
    }
    if (i + 1 >= args.size()) throw UsageError(option + " wants a value");
    const std::string& value = args[++i];
    if (option == "--from") o.from = dayArgument(option, value);
    else if (option == "--to") o.to = dayArgument(option, value);
    else if (option == "--format") o.format = value;
    else if (option == "--pdf") o.pdf = value;
    else if (option == "--mile-rate") o.rates.mile = rateArgument(option, value);
    else if (option == "--meal-rate") o.rates.meal = rateArgument(option, value);
    else if (option == "--lodging-rate") o.rates.lodging = rateArgument(option, value);
    else throw UsageError("unknown option \"" + option + "\" (try dovekdb --help)");
  }
  if (!o.from || !o.to) throw UsageError("summary wants --from and --to");
  if (*o.from > *o.to) throw UsageError("the period ends (--to) before it starts (--from)");
  if (o.format != "text" && o.format != "csv" && o.format != "json")
    throw UsageError("--format is text, csv or json, not \"" + o.format + "\"");
  return o;
}

}  // namespace

void runSummary(const Args& args, std::ostream& out) {
  const SummaryOptions o = parseOptions(args);
  auto db = jet::Database::open(o.file, jet::PageStore::Mode::ReadOnly);
  daybook::PeriodReader reader(*db);
  const daybook::Period period{*o.from, *o.to};
  if (!o.pdf.empty()) {
#ifdef DOVEK_SUMMARY_PDF
    const daybook::Summary summary = daybook::summarize(reader, period, o.rates);
    const auto log = daybook::dayLog(reader, period);
    const std::string name = std::filesystem::path(o.file).filename().string();
    if (const std::string failure = daybook::writeSummaryPdf(o.pdf, name, summary, log); !failure.empty())
      throw UsageError(failure);
    return;
#else
    throw UsageError("this dovekdb was built without Qt, so it cannot write PDF");
#endif
  }
  if (o.log) {
    const auto log = daybook::dayLog(reader, period);
    if (o.format == "csv") daybook::writeLogCsv(log, out);
    else if (o.format == "json") daybook::writeLogJson(period, log, out);
    else daybook::writeLogText(period, log, out);
    return;
  }
  const daybook::Summary summary = daybook::summarize(reader, period, o.rates);
  if (o.format == "csv") daybook::writeSummaryCsv(summary, out);
  else if (o.format == "json") daybook::writeSummaryJson(summary, out);
  else daybook::writeSummaryText(summary, out);
}

}  // namespace dovekdb
