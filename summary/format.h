// The period summary and the log as text, CSV and JSON (no Qt; the command
// line tool and the window both write through these).
//
// Text: aligned columns for a person. CSV: as csv.h writes it (RFC 4180,
// UTF-8 with a byte order mark, text that a spreadsheet would run as a
// formula guarded with a leading '). JSON: one object.
// Amounts and miles are whole numbers as stored; money from rates has two
// decimals.
//
// CSV of the figures: header "section,name,count,total", then one row per
// figure: "from"/"to" (the day in name), "days", "meal_days",
// "lodging_days" (count), "location" (name, days), "expenses" (count,
// total), "method" (name, count, total), "mileage" (trips, miles),
// "vehicle" (name, trips, miles), "flagged" (name "TABLE: reason", count),
// and with rates one "deduction_line" per amount (name "mileage at 0.655,
// from 2026-07-01": the kind, its rate and its rule, or "meal, no rate";
// count the miles or days; total the money), then "deduction" (name
// mileage/meal/lodging/total, total in money). The months are in the text
// and the JSON only.
//
// JSON: as the CSV, with "months" (one object per month: month "YYYY-MM",
// days, meal_days, lodging_days, expenses, expense_total, trips, miles) and
// with rates "deductions" (mileage, meal, lodging, total) and
// "deduction_lines" (kind, rate, from, location: null without a rate;
// units, amount).
//
// CSV of the log: one row per expense or trip, and one for a day with
// neither, columns "date,location,meal,lodging,kind,description,payee,
// method,amount,start,end,miles,reason,vehicle" (kind "expense", "trip" or
// "day"; meal and lodging "yes"/"no", empty for a day without a record).
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "summary/summary.h"

namespace daybook {

void writeSummaryText(const Summary& s, std::ostream& out);
void writeSummaryCsv(const Summary& s, std::ostream& out);
void writeSummaryJson(const Summary& s, std::ostream& out);

void writeLogText(const Period& period, const std::vector<LogDay>& log, std::ostream& out);
void writeLogCsv(const std::vector<LogDay>& log, std::ostream& out);
void writeLogJson(const Period& period, const std::vector<LogDay>& log, std::ostream& out);

}  // namespace daybook
