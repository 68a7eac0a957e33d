#!/usr/bin/env python3
"""Checks `dovekdb summary` against figures computed here from mdbtools.

Every figure of `dovekdb summary --format json` (and of --format csv, read
with Python's csv module, and of --log --format csv) must equal what this
script computes on its own from `mdb-export` of the same file: nothing of
dovekdb's reading is used on this side. The rules, as the tool's help and
summary/summary.h state them: a period includes both its days; a date with a
time of day counts toward its calendar day and is flagged; a day counts once,
a pure-date record winning over a timed one; names come from the lists, an
empty key counting under "(no X)" and a key without a list row under
"(unknown X)"; an empty amount counts 0 and is flagged; miles are end - start
with an empty reading counting 0, flagged when a reading is empty or the trip
negative; money from rates is rounded half away from zero to the cent.

The bases: the day-book sample as it is, a copy of it with rows added that
break every rule above (written with dovekdb's write verbs), and a new base
(dovekdb newbase) filled the same way.

Usage: summary_vs_mdbtools.py DOVEKDB SAMPLES_DIR WORK_DIR
Exit code 0 when all agree; otherwise each difference is reported and 1.
"""
import collections
import csv
import datetime
import decimal
import io
import json
import os
import re
import shutil
import subprocess
import sys

EPOCH = datetime.date(1899, 12, 30)


def run(args, stdin=None):
    result = subprocess.run(args, capture_output=True, input=stdin)
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(args), result.returncode,
                                                   result.stderr.decode(errors="replace")))
    return result.stdout.decode("utf-8")


def export(path, table):
    """The rows of `table` from mdb-export, as dicts keyed by lower-case column."""
    text = run(["mdb-export", "-T", "%Y-%m-%dT%H:%M:%S", path, table])
    rows = list(csv.reader(io.StringIO(text)))
    header = [name.lower() for name in rows[0]]
    return [dict(zip(header, row)) for row in rows[1:]]


def whole(text):
    return None if text == "" else int(text)


def day_of(text):
    """(date, timed) of an exported date, or None for an empty one."""
    if text == "":
        return None
    stamp = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S")
    return stamp.date(), stamp.time() != datetime.time(0)


def names(path, table, key, name):
    found = {}
    for row in export(path, table):
        k = whole(row[key.lower()])
        if k is not None and k not in found:
            found[k] = row[name.lower()]
    return found


def name_of(lookup, key, noun):
    if key is None:
        return "(no %s)" % noun
    return lookup.get(key, "(unknown %s)" % noun)


def groups(counter, totals, noun, count_name, total_name):
    """Groups ordered by name with the two headings last, as the tool orders them."""
    headings = {"(no %s)" % noun, "(unknown %s)" % noun}
    order = sorted((n for n in counter if n not in headings), key=lambda n: n.encode()) + \
        sorted(n for n in counter if n in headings)
    result = []
    for n in order:
        entry = {"name": n, count_name: counter[n]}
        if total_name:
            entry[total_name] = totals[n]
        result.append(entry)
    return result


def cents(count, rate):
    product = decimal.Decimal(count) * decimal.Decimal(rate) * 100
    return product.quantize(decimal.Decimal(1), rounding=decimal.ROUND_HALF_UP)


def money(c):
    return decimal.Decimal(c) / 100


def expected_summary(path, first, last, rates):
    locations = names(path, "Location", "Location", "Location_Name")
    methods = names(path, "Payment", "pmt_method", "pmt_method_name")
    vehicles = names(path, "Vehicle", "vehicle", "vehicle_name")
    flags = collections.Counter()

    def in_period(row):
        d = day_of(row["date"])
        return d is not None and first <= d[0] <= last, d

    days = {}
    for row in export(path, "Main"):
        inside, d = in_period(row)
        if not inside:
            continue
        if d[1]:
            flags[("Main", "date with a time of day")] += 1
        # The earliest stamp of the day wins (a pure date before any time).
        if d[0] not in days or row["date"] < days[d[0]][1]["date"]:
            days[d[0]] = (d[1], row)
    location_days = collections.Counter()
    meal = lodging = 0
    for timed, row in days.values():
        meal += row["meal"] == "1"
        lodging += row["lodging"] == "1"
        location_days[name_of(locations, whole(row["location"]), "location")] += 1

    expense_count = expense_total = 0
    by_method, method_total = collections.Counter(), collections.Counter()
    for row in export(path, "Expenses"):
        inside, d = in_period(row)
        if not inside:
            continue
        amount = whole(row["amount"])
        if d[1]:
            flags[("Expenses", "date with a time of day")] += 1
        if amount is None:
            flags[("Expenses", "empty amount")] += 1
        name = name_of(methods, whole(row["pmt_method"]), "method")
        expense_count += 1
        expense_total += amount or 0
        by_method[name] += 1
        method_total[name] += amount or 0

    months = collections.defaultdict(lambda: dict.fromkeys(
        ("days", "meal_days", "lodging_days", "expenses", "expense_total", "trips", "miles"), 0))
    for d, (timed, row) in days.items():
        m = months[d.strftime("%Y-%m")]
        m["days"] += 1
        m["meal_days"] += row["meal"] == "1"
        m["lodging_days"] += row["lodging"] == "1"
    for row in export(path, "Expenses"):
        inside, d = in_period(row)
        if inside:
            months[d[0].strftime("%Y-%m")]["expenses"] += 1
            months[d[0].strftime("%Y-%m")]["expense_total"] += whole(row["amount"]) or 0

    trips = miles = 0
    by_vehicle, vehicle_miles = collections.Counter(), collections.Counter()
    for row in export(path, "Milage"):
        inside, d = in_period(row)
        if not inside:
            continue
        start, end = whole(row["start_milage"]), whole(row["end_milage"])
        m = (end or 0) - (start or 0)
        if d[1]:
            flags[("Milage", "date with a time of day")] += 1
        if start is None or end is None:
            flags[("Milage", "empty reading")] += 1
        if m < 0:
            flags[("Milage", "negative trip")] += 1
        name = name_of(vehicles, whole(row["vehicle"]), "vehicle")
        trips += 1
        miles += m
        months[d[0].strftime("%Y-%m")]["trips"] += 1
        months[d[0].strftime("%Y-%m")]["miles"] += m
        by_vehicle[name] += 1
        vehicle_miles[name] += m

    order = [("Main", "date with a time of day"), ("Expenses", "date with a time of day"),
             ("Expenses", "empty amount"), ("Milage", "date with a time of day"),
             ("Milage", "empty reading"), ("Milage", "negative trip")]
    result = {
        "from": first.isoformat(), "to": last.isoformat(),
        "days": len(days), "meal_days": meal, "lodging_days": lodging,
        "locations": groups(location_days, None, "location", "days", None),
        "expenses": {"count": expense_count, "total": expense_total,
                     "by_method": groups(by_method, method_total, "method", "count", "total")},
        "mileage": {"trips": trips, "miles": miles,
                    "by_vehicle": groups(by_vehicle, vehicle_miles, "vehicle", "trips", "miles")},
        "flagged": [{"table": t, "reason": r, "count": flags[(t, r)]} for t, r in order if flags[(t, r)]],
        "months": [dict(month=k, **v) for k, v in sorted(months.items())],
    }
    # Every month of a period up to 120 months long, empty ones too; of a
    # longer one only the months with figures.
    span = (last.year * 12 + last.month) - (first.year * 12 + first.month) + 1
    if span <= 120:
        listed = {m["month"]: m for m in result["months"]}
        result["months"] = []
        for n in range(span):
            y, m = divmod(first.year * 12 + first.month - 1 + n, 12)
            key = "%04d-%02d" % (y, m + 1)
            result["months"].append(listed.get(key) or dict(month=key, **months[key]))
    if rates:
        parts = {"mileage": cents(miles, rates.get("mile", "0")),
                 "meal": cents(meal, rates.get("meal", "0")),
                 "lodging": cents(lodging, rates.get("lodging", "0"))}
        parts["total"] = sum(parts.values())
        result["deductions"] = {k: money(v) for k, v in parts.items()}
        # One rate each for every day: one line per kind, naming its rate
        # (null when none was given).
        result["deduction_lines"] = [
            {"kind": kind, "rate": decimal.Decimal(rates[kind]) if kind in rates else None,
             "from": None, "location": "" if kind in rates else None,
             "units": units, "amount": money(parts[name])}
            for kind, name, units in (("mile", "mileage", miles), ("meal", "meal", meal),
                                      ("lodging", "lodging", lodging))]
    return result


def expected_log_rows(path, first, last):
    """(date, kind, the row's fields) of every expense and trip in the period."""
    methods = names(path, "Payment", "pmt_method", "pmt_method_name")
    vehicles = names(path, "Vehicle", "vehicle", "vehicle_name")
    rows = collections.Counter()
    for row in export(path, "Expenses"):
        d = day_of(row["date"])
        if d and first <= d[0] <= last:
            rows[(d[0].isoformat(), "expense", row["description"], row["payee"],
                  name_of(methods, whole(row["pmt_method"]), "method"), row["amount"])] += 1
    for row in export(path, "Milage"):
        d = day_of(row["date"])
        if d and first <= d[0] <= last:
            start, end = whole(row["start_milage"]), whole(row["end_milage"])
            rows[(d[0].isoformat(), "trip", row["start_milage"], row["end_milage"],
                  str((end or 0) - (start or 0)), row["reason"],
                  name_of(vehicles, whole(row["vehicle"]), "vehicle"))] += 1
    return rows


def summary(dovekdb, path, first, last, rates, *extra):
    args = [dovekdb, "summary", path, "--from", first.isoformat(), "--to", last.isoformat()]
    for option, value in sorted(rates.items()):
        args += ["--%s-rate" % option, value]
    return run(args + list(extra))


def csv_rows(text):
    assert text.startswith("\ufeff"), "the CSV does not start with a byte order mark"
    return list(csv.reader(io.StringIO(text[1:], newline="")))


def summary_from_csv(rows):
    """The JSON form rebuilt from the CSV's rows."""
    assert rows[0] == ["section", "name", "count", "total"], rows[0]
    s = {"locations": [], "flagged": [],
         "expenses": {"by_method": []}, "mileage": {"by_vehicle": []}}
    for section, name, count, total in rows[1:]:
        if section in ("from", "to"):
            s[section] = name
        elif section in ("days", "meal_days", "lodging_days"):
            s[section] = int(count)
        elif section == "location":
            s["locations"].append({"name": name, "days": int(count)})
        elif section == "expenses":
            s["expenses"].update(count=int(count), total=int(total))
        elif section == "method":
            s["expenses"]["by_method"].append({"name": name, "count": int(count), "total": int(total)})
        elif section == "mileage":
            s["mileage"].update(trips=int(count), miles=int(total))
        elif section == "vehicle":
            s["mileage"]["by_vehicle"].append({"name": name, "trips": int(count), "miles": int(total)})
        elif section == "flagged":
            table, reason = name.split(": ", 1)
            s["flagged"].append({"table": table, "reason": reason, "count": int(count)})
        elif section == "deduction":
            s.setdefault("deductions", {})[name] = decimal.Decimal(total)
        elif section == "deduction_line":
            s.setdefault("deduction_lines", []).append((re.match(r"\w+", name).group(0), int(count), decimal.Decimal(total)))
        else:
            raise AssertionError("unknown CSV section " + section)
    return s


def check(dovekdb, path, first, last, rates, failures):
    label = "%s %s..%s %s" % (os.path.basename(path), first, last, rates)
    expected = expected_summary(path, first, last, rates)
    got = json.loads(summary(dovekdb, path, first, last, rates, "--format", "json"),
                     parse_float=decimal.Decimal)
    if got != expected:
        failures.append("%s: JSON\n  dovekdb:  %s\n  expected: %s" % (label, got, expected))
    from_csv = summary_from_csv(csv_rows(summary(dovekdb, path, first, last, rates, "--format", "csv")))
    # The CSV leaves the months out, and its deduction lines are (kind,
    # units, amount) with the rate in words.
    expected = dict(expected)
    expected.pop("months")
    if "deduction_lines" in expected:
        names = {"mile": "mileage", "meal": "meal", "lodging": "lodging"}
        expected["deduction_lines"] = [(names[l["kind"]], l["units"], l["amount"])
                                       for l in expected["deduction_lines"]]
    if from_csv != expected:
        failures.append("%s: CSV\n  dovekdb:  %s\n  expected: %s" % (label, from_csv, expected))
    log = csv_rows(summary(dovekdb, path, first, last, {}, "--log", "--format", "csv"))
    got_rows = collections.Counter()
    for r in log[1:]:
        if r[4] == "expense":
            got_rows[(r[0], "expense", r[5], r[6], r[7], r[8])] += 1
        elif r[4] == "trip":
            got_rows[(r[0], "trip", r[9], r[10], r[11], r[12], r[13])] += 1
    want_rows = expected_log_rows(path, first, last)
    if got_rows != want_rows:
        failures.append("%s: log rows differ\n  only in dovekdb: %s\n  only expected: %s" %
                        (label, got_rows - want_rows, want_rows - got_rows))


def grouped(n):
    """A whole number as the en_US locale writes it."""
    return format(n, ",")


def check_pdf(dovekdb, path, first, last, rates, work, failures):
    """The PDF, read back by pdftotext, holds the totals, the month table, the
    chart's titles, its header and page numbers, and every row of the log on
    the page of its day; no word lies past the page's width."""
    label = "%s %s..%s PDF" % (os.path.basename(path), first, last)
    out = os.path.join(work, "summary.pdf")
    env = dict(os.environ, LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")
    args = [dovekdb, "summary", path, "--from", first.isoformat(), "--to", last.isoformat(), "--pdf", out]
    for option, value in sorted(rates.items()):
        args += ["--%s-rate" % option, value]
    result = subprocess.run(args, capture_output=True, env=env)
    if result.returncode != 0:
        failures.append("%s: %s" % (label, result.stderr.decode(errors="replace")))
        return
    pages = run(["pdftotext", "-layout", out, "-"]).split("\f")
    words = [" ".join(line.split()) for page in pages for line in page.splitlines()]
    expected = expected_summary(path, first, last, rates)
    wanted = ["All %s %s" % (grouped(expected["expenses"]["count"]), grouped(expected["expenses"]["total"])),
              "All %s %s" % (grouped(expected["mileage"]["trips"]), grouped(expected["mileage"]["miles"])),
              "with a day record %s" % grouped(expected["days"]),
              "with the meal deduction %s" % grouped(expected["meal_days"]),
              "with the lodging deduction %s" % grouped(expected["lodging_days"]),
              "Miles per month Expenses per month"]
    for m in expected["months"]:
        wanted.append(" ".join([m["month"]] + [grouped(m[k]) for k in (
            "days", "meal_days", "lodging_days", "expenses", "expense_total", "trips", "miles")]))
    if "deductions" in expected:
        wanted.append("total " + format(expected["deductions"]["total"], ",.2f"))
    for line in wanted:
        if line not in words:
            failures.append("%s: no line \"%s\"" % (label, line))
    if os.path.basename(path) not in pages[0] or first.isoformat() not in pages[0]:
        failures.append("%s: the header lacks the file name or the period" % label)
    if "Page 1 of %d" % (len(pages) - 1) not in pages[0]:
        failures.append("%s: no page number on the first page" % label)
    # Each page after the log's first opens with the log's column titles and
    # then a day's date (repeated on a page that goes on with a day too long
    # for one), never with rows cut from their date.
    bodies = [[l.strip() for l in page.splitlines() if l.strip()][1:-1] for page in pages[:-1]]
    log_start = next((i for i, body in enumerate(bodies) if body and body[0].startswith("Log ")), None)
    if log_start is None:
        failures.append("%s: no page opens the log" % label)
    else:
        for number in range(log_start + 1, len(bodies)):
            body = bodies[number]
            if len(body) < 2 or not body[0].startswith("Description / reason") or \
                    not re.match(r"\d{4}-\d{2}-\d{2}", body[1]):
                failures.append("%s: page %d opens with \"%s\", not the titles and a day" %
                                (label, number + 1, body[:2]))
    # Every row's words on the pages of its day (a long cell wraps inside its
    # column, so its words, not its whole text, are looked for).
    page_words = [collections.Counter(page.split()) for page in pages]
    # A word longer than its column is broken across lines; in the order the
    # page draws its text its pieces follow each other.
    raw_pages = ["".join(page.split()) for page in run(["pdftotext", "-raw", out, "-"]).split("\f")]
    for row in expected_log_rows(path, first, last):
        day = row[0]
        on = [i for i, page in enumerate(pages) if any(l.strip().startswith(day) for l in page.splitlines())]
        if not on:
            failures.append("%s: day %s is not in the log" % (label, day))
            continue
        fields = row[2:6] if row[1] == "expense" else row[4:7]
        have = collections.Counter()
        for i in on:
            have += page_words[i]
        for field in fields:
            text = grouped(int(field)) if re.fullmatch(r"-?\d+", field) else field
            for word in text.split():
                if not have[word] and not any(word in raw_pages[i] for i in on):
                    failures.append("%s: \"%s\" of a row of %s is not on its day's pages" % (label, word, day))
    # No word past the right edge of its page.
    boxes = run(["pdftotext", "-bbox", out, "-"])
    for page in re.finditer(r'<page width="([\d.]+)" height="[\d.]+">(.*?)</page>', boxes, re.S):
        width = float(page.group(1))
        for word in re.finditer(r'xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)"[^>]*>([^<]*)<', page.group(2)):
            if float(word.group(2)) > width - 18 * 72 / 25.4 + 0.5 or float(word.group(1)) < 0:
                failures.append("%s: \"%s\" runs past the page's width" % (label, word.group(3)))


def add_rows(dovekdb, path, table, rows):
    run([dovekdb, "import", path, table], "".join(json.dumps(r) + "\n" for r in rows).encode())


def add_awkward_rows(dovekdb, path):
    """Rows that break every counting rule, on days of October 2026."""
    add_rows(dovekdb, path, "Location", [{"Location_Name": "Köln, \"Altstadt\""}])
    add_rows(dovekdb, path, "Payment", [{"pmt_method_name": "Visa"}, {"pmt_method_name": "Scheck, \"bar\""}])
    add_rows(dovekdb, path, "Vehicle", [{"vehicle_name": ""}])
    keys = {t: [r for r in export(path, t)] for t in ("Location", "Payment", "Vehicle")}
    new_location = int(keys["Location"][-1]["location"])
    odd_method = int(keys["Payment"][-1]["pmt_method"])
    second_visa = int(keys["Payment"][-2]["pmt_method"])
    blank_vehicle = int(keys["Vehicle"][-1]["vehicle"])
    taken = {day_of(r["date"])[0] for r in export(path, "Main") if r["date"]}
    free = [d for d in (datetime.date(2026, 10, 1) + datetime.timedelta(n) for n in range(60))
            if d not in taken]
    stamp = lambda d, t="00:00:00": d.isoformat() + "T" + t
    some_day = sorted(taken)[3]
    add_rows(dovekdb, path, "Main", [
        {"Date": stamp(free[0], "10:30:00"), "Meal": True, "Lodging": True, "Location": new_location},
        {"Date": stamp(some_day, "08:00:00"), "Meal": True, "Lodging": True, "Location": None},
        {"Date": stamp(free[1]), "Meal": False, "Lodging": True, "Location": None},
        {"Date": stamp(free[2]), "Meal": True, "Lodging": False, "Location": 999},
    ])
    add_rows(dovekdb, path, "Expenses", [
        {"description": "taxi, late", "payee": "Cab \"Co\"", "pmt_method": None, "amount": 40,
         "date": stamp(some_day)},
        {"description": "lunch", "payee": "Café", "pmt_method": 999, "amount": None,
         "date": stamp(some_day, "13:15:00")},
        {"description": "hotel", "payee": "Inn", "pmt_method": odd_method, "amount": -15,
         "date": stamp(free[2], "23:59:59")},
        {"description": "second visa", "payee": "Shop", "pmt_method": second_visa, "amount": 7,
         "date": stamp(free[1])},
        {"description": "no date", "payee": "Nobody", "pmt_method": 1, "amount": 5, "date": None},
        # 48 and 45 characters, one word longer than its column: wrapped
        # inside the columns, never past the page's edge.
        {"description": "Überlandfahrt-Hotelrechnung-Frühstück-Parkgebühr",
         "payee": "Internationale Hotelbetriebsgesellschaft mbH", "pmt_method": second_visa,
         "amount": 123456, "date": stamp(free[2])},
    ])
    add_rows(dovekdb, path, "Milage", [
        {"start_milage": None, "end_milage": 1234, "reason": "empty start", "vehicle": None,
         "date": stamp(free[1])},
        {"start_milage": 1000, "end_milage": None, "reason": "empty end", "vehicle": 999,
         "date": stamp(some_day, "06:00:00")},
        {"start_milage": 500, "end_milage": 400, "reason": "backwards", "vehicle": blank_vehicle,
         "date": stamp(free[0])},
    ])
    return sorted(taken | set(free[:3]))


def main():
    dovekdb, samples, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    failures = []
    sample = os.path.join(samples, "dovek-sample2000.mdb")
    all_time = (datetime.date(1900, 1, 1), datetime.date(2099, 12, 31))
    rates = {"mile": "0.655", "meal": "12.5", "lodging": "80.125"}
    check(dovekdb, sample, *all_time, {}, failures)
    check(dovekdb, sample, *all_time, rates, failures)
    days = sorted({day_of(r["date"])[0] for r in export(sample, "Main")})
    check(dovekdb, sample, days[5], days[20], {"mile": "0.5"}, failures)
    check(dovekdb, sample, days[7], days[7], {}, failures)
    check(dovekdb, sample, datetime.date(1990, 1, 1), datetime.date(1990, 12, 31), rates, failures)

    copy = os.path.join(work, "summary-awkward.mdb")
    shutil.copyfile(sample, copy)
    days = add_awkward_rows(dovekdb, copy)
    check(dovekdb, copy, *all_time, rates, failures)
    for a, b in [(0, len(days) - 1), (2, 9), (3, 3), (10, 25)]:
        check(dovekdb, copy, days[a], days[b], rates, failures)
    check_pdf(dovekdb, copy, *all_time, rates, work, failures)
    check_pdf(dovekdb, copy, days[2], days[9], {}, work, failures)

    fresh = os.path.join(work, "summary-new.mdb")
    if os.path.exists(fresh):
        os.remove(fresh)
    run([dovekdb, "newbase", fresh])
    add_rows(dovekdb, fresh, "Location", [{"Location_Name": "Oslo"}])
    add_rows(dovekdb, fresh, "Payment", [{"pmt_method_name": "Cash"}])
    add_rows(dovekdb, fresh, "Vehicle", [{"vehicle_name": "Van"}])
    add_rows(dovekdb, fresh, "Main", [
        {"Date": "2026-10-%02dT00:00:00" % d, "Meal": d % 2 == 0, "Lodging": d % 3 == 0, "Location": 1}
        for d in (1, 3, 6, 9, 12)])
    add_rows(dovekdb, fresh, "Expenses", [
        {"description": "fuel", "payee": "Station", "pmt_method": 1, "amount": d * 3,
         "date": "2026-10-%02dT00:00:00" % d} for d in (1, 3, 3, 12)])
    days = add_awkward_rows(dovekdb, fresh)
    check(dovekdb, fresh, *all_time, rates, failures)
    check(dovekdb, fresh, days[0], days[1], {"mile": "1"}, failures)

    for f in failures:
        print(f)
    print("%d difference(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
