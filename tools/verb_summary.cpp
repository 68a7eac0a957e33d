// dovekdb summary: what the days of a period add up to, or their log, as
// text, CSV, JSON or a PDF document.
#include <fstream>

#include "jet/db/database.h"
#include "jet/pager/os_file.h"
#include "summary/format.h"
#include "summary/summary.h"
#include "tools/verbs.h"
#ifdef DOVEK_SUMMARY_PDF
#include "summary/pdf.h"
#endif

namespace dovekdb {

// Turns the arguments into checked options and rate rules, then reads the period from the base and
// writes its totals or its day log. Wrong options and an unusable rates file are reported as usage
// errors before the database is opened. One reader then serves whichever of the totals and the log
// are wanted: a PDF takes both, the other formats take one.
const std::string_view kSummaryHelp =
    "Summary options (dovekdb summary --help shows them alone):\n"
    "  --from YYYY-MM-DD --to YYYY-MM-DD   the period, both days included (required)\n"
    "  --format text|csv|json              text (the default) in aligned columns, CSV (RFC 4180,\n"
    "                                      UTF-8) or one JSON object\n"
    "  --log                               the day-by-day log instead of the totals\n"
    "  --pdf OUT.pdf                       write totals, months, chart and log as a PDF document\n"
    "                                      instead\n"
    "  --name \"TRAVELLER\" --sign           with --pdf: the traveller's name on the title, and a\n"
    "                                      closing line with room for a signature and the date\n"
    "  --mile-rate R --meal-rate R --lodging-rate R\n"
    "                                      money per mile, per meal-deduction day and per\n"
    "                                      lodging-deduction day (0 to 1000000000, up to six\n"
    "                                      decimals), each for every day\n"
    "  --rates FILE                        the rates by rules instead: CSV with the header\n"
    "                                      kind,location,from,rate; kind mile, meal or lodging;\n"
    "                                      location empty for every other location (always empty\n"
    "                                      for mile); from YYYY-MM-DD, the rate holding until the\n"
    "                                      next row of the same kind and location\n"
    "  A date with a time of day counts toward its calendar day and is flagged, as are\n"
    "  empty amounts, empty odometer readings and negative trips. Every deduction line\n"
    "  names the rate it used; an amount too large to reckon is refused.\n";

namespace {

// The options as parsed, before any file is read. An empty pdf or ratesFile means the option is
// not in use, while the optional members tell an option left out from one given, so an empty
// --name still counts as given.
struct SummaryOptions {
  std::string file;
  std::optional<daybook::DaySerial> from, to;
  std::string format = "text";
  bool log = false;
  std::string pdf;
  daybook::Rates rates;
  std::string ratesFile;
  std::optional<std::string> name;
  bool sign = false;
};

// The option's name is passed in only for the error message.
daybook::DaySerial dayArgument(const std::string& option, const std::string& text) {
  const auto day = daybook::parseIsoDay(text);
  if (!day) throw UsageError(option + " wants a day as YYYY-MM-DD, not \"" + text + "\"");
  return *day;
}

std::int64_t rateArgument(const std::string& option, const std::string& text) {
  const auto rate = daybook::parseRate(text);
  if (!rate) throw UsageError(option + " wants " + daybook::kRateRule + ", not \"" + text + "\"");
  return *rate;
}

// Reads the options in any order, a repeated one replacing the earlier value, and checks how they
// fit together only after the loop. args[0] is taken as the file without a check, so the caller
// must supply at least one argument.
SummaryOptions parseOptions(const Args& args) {
  SummaryOptions o;
  o.file = args[0];
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& option = args[i];
    // The two flags without a value are handled first, because everything below takes the next
    // argument as the option's value.
    if (option == "--log" || option == "--sign") {
      (option == "--log" ? o.log : o.sign) = true;
      continue;
    }
    if (i + 1 >= args.size()) throw UsageError(option + " wants a value");
    // Steps past the value, so that the loop's own increment lands on the next option.
    const std::string& value = args[++i];
    if (option == "--from") o.from = dayArgument(option, value);
    else if (option == "--to") o.to = dayArgument(option, value);
    else if (option == "--format") o.format = value;
    else if (option == "--pdf") o.pdf = value;
    else if (option == "--name") o.name = value;
    else if (option == "--rates") o.ratesFile = value;
    else if (option == "--mile-rate") o.rates.mile = rateArgument(option, value);
    else if (option == "--meal-rate") o.rates.meal = rateArgument(option, value);
    else if (option == "--lodging-rate") o.rates.lodging = rateArgument(option, value);
    else throw UsageError("unknown option \"" + option + "\" (try dovekdb summary --help)");
  }
  if (!o.from || !o.to) throw UsageError("summary wants --from and --to (try dovekdb summary --help)");
  // Equal days pass: as both ends are included, they make a period of one day.
  if (*o.from > *o.to) throw UsageError("the period ends (--to) before it starts (--from)");
  if (o.format != "text" && o.format != "csv" && o.format != "json")
    throw UsageError("--format is text, csv or json, not \"" + o.format + "\"");
  // The rules come from one source only, since rateRules ignores the three single rates once a
  // rates file is named.
  if (!o.ratesFile.empty() && o.rates.any())
    throw UsageError("--rates gives every rate: leave out --mile-rate, --meal-rate and --lodging-rate");
  // The name and the signature line are used only in the PDF's title data, so without --pdf they
  // would be silently dropped.
  if (o.pdf.empty() && (o.name || o.sign)) throw UsageError("--name and --sign go with --pdf");
  return o;
}

// The rules of the rates file, or of the three rates.
daybook::RateRules rateRules(const SummaryOptions& o) {
  if (o.ratesFile.empty()) return daybook::RateRules::flat(o.rates);
  std::ifstream in(jet::os::fileSystemPath(o.ratesFile), std::ios::binary);
  if (!in) throw UsageError("cannot read the rates file " + o.ratesFile);
  // Room for one byte more than the limit tells a file of exactly the permitted size from a larger
  // one without reading the rest. A file of 200 bytes ends the read early, gcount() gives 200 and
  // the text shrinks to that; a file over the limit fills the whole buffer and is refused below.
  std::string text(daybook::kMostRatesFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > daybook::kMostRatesFileBytes)
    throw UsageError(o.ratesFile + " is larger than a rates file can be (1 MB)");
  try {
    return daybook::RateRules::fromCsv(text);
  } catch (const daybook::RatesFileError& e) {
    // Rethrown as a usage error with the file's name in front, so the user sees which file the
    // message is about.
    throw UsageError(o.ratesFile + ": " + e.what());
  }
}

// Looks at every argument, so a help request is found wherever it stands, even in the place of an
// option's value.
bool wantsHelp(const Args& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

}  // namespace

void runSummary(const Args& args, std::ostream& out) {
  // Must come before parseOptions, which would take a lone --help as the file and then complain
  // about the missing period.
  if (wantsHelp(args)) {
    out << "Usage: dovekdb summary FILE --from YYYY-MM-DD --to YYYY-MM-DD [OPTIONS]\n"
           "What the days of a period of the day-book base FILE add up to, or their log.\n\n"
        << kSummaryHelp;
    return;
  }
  const SummaryOptions o = parseOptions(args);
  // Built even when only the log is wanted, so a bad rates file is reported in that case too.
  const daybook::RateRules rules = rateRules(o);
  auto db = jet::Database::open(o.file, jet::PageStore::Mode::ReadOnly);
  // Covers all reading below, and is destroyed before db because it is declared after it.
  const jet::PageStore::ReadBurst scan(db->store());
  daybook::PeriodReader reader(*db);
  const daybook::Period period{*o.from, *o.to};
  // The PDF branch comes first and does not look at --log or --format, as the document holds both
  // totals and log. Nothing is written to out here.
  if (!o.pdf.empty()) {
#ifdef DOVEK_SUMMARY_PDF
    const daybook::Summary summary = daybook::summarize(reader, period, rules);
    const auto log = daybook::dayLog(reader, period);
    daybook::ReportTitle title;
    title.baseName = jet::os::fileNameOf(o.file);
    title.traveller = o.name.value_or("");
    title.signatureLine = o.sign;
    // writeSummaryPdf reports failure through its returned text; an empty string means the
    // document was written.
    if (const std::string failure = daybook::writeSummaryPdf(o.pdf, title, summary, log); !failure.empty())
      throw UsageError(failure);
    return;
#else
    throw UsageError("this dovekdb was built without Qt, so it cannot write PDF");
#endif
  }
  // The log takes no rates: only the period and the reader go into it.
  if (o.log) {
    const auto log = daybook::dayLog(reader, period);
    if (o.format == "csv") daybook::writeLogCsv(log, out);
    else if (o.format == "json") daybook::writeLogJson(period, log, out);
    else daybook::writeLogText(period, log, out);
    return;
  }
  // Reached without --pdf and --log. parseOptions has limited the format to three values, so the
  // last branch can only be text.
  const daybook::Summary summary = daybook::summarize(reader, period, rules);
  if (o.format == "csv") daybook::writeSummaryCsv(summary, out);
  else if (o.format == "json") daybook::writeSummaryJson(summary, out);
  else daybook::writeSummaryText(summary, out);
}

}  // namespace dovekdb
