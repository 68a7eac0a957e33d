#!/usr/bin/env python3
"""Checks `dovekdb` against mdbtools, an independent reader of Access files.

For every sample database: `dovekdb tables` must name the same user tables
as `mdb-tables`, `dovekdb schema` must show the primary keys and plain
indexes `mdb-schema` shows (same columns, same descending ones), and for
every table the rows of `dovekdb export` must equal
the rows `mdb-json` reads, as multisets, once both sides are brought to one
form: numbers of the column's type compared at the precision mdbtools
prints, Yes/No as 0/1, Replication IDs as bare hex digits, binary data as
bytes. Column types come from `mdb-schema`, so nothing of ours decides how
mdbtools' side is read.

These limits of mdbtools (1.0) are allowed for, and only these: it prints
"?" for the five bytes Windows-1252 leaves undefined (which dovekdb shows as
the C1 controls Windows maps them to), and "?" for each half of a character
outside the Basic Multilingual Plane; it cannot show a date before 1900 (it
prints day 00 of January 1900 for any day before 30 Dec 1899; dovekdb must
then show such a day); it leaves out a value of no bytes (an empty text or
binary value) as it leaves out a null; and it reads neither Large Number
values (type "Unknown_0013": it prints none), nor Date/Time Extended ones
("Unknown_0014") or those of a type code Access does not define (it prints
none of either), nor calculated columns (those with an "Expression" in
`mdb-prop`: it prints the bytes around the value as part of it), so those
columns are left out of the comparison; the unit tests check them against
the values Access shows. A complex column ("Unknown_0012") it prints as its
key, and that is compared.

Usage: compare_with_mdbtools.py DOVEKDB SAMPLES_DIR
Exit code 0 when all agree; otherwise each difference is reported and the
exit code is 1.
"""
import base64
import collections
import decimal
import glob
import json
import os
import re
import struct
import subprocess
import sys


def run(args):
    result = subprocess.run(args, capture_output=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(args), result.returncode,
                                                   result.stderr.decode(errors="replace")))
    return result.stdout.decode("utf-8")


def mdb_column_types(path, table):
    """Column name -> mdb-schema type name, for one table."""
    schema = run(["mdb-schema", "--no-relations", path])
    match = re.search(r"CREATE TABLE \[" + re.escape(table) + r"\]\s*\((.*?)\n\);", schema, re.S)
    if not match:
        raise RuntimeError("mdb-schema shows no table %s in %s" % (table, path))
    types = {}
    for line in match.group(1).splitlines():
        column = re.match(r"\s*\[(.*)\]\s+(.*?)(?:\s*\(.*\))?(?: NOT NULL)?,?\s*$", line)
        if column:
            types[column.group(1)] = column.group(2).strip()
    return types


def calculated_columns(path, table):
    """Names of the columns mdb-prop gives an expression: calculated columns."""
    result = subprocess.run(["mdb-prop", path, table], capture_output=True)
    names, name = set(), None
    for line in result.stdout.decode("utf-8", errors="replace").splitlines():
        if line.startswith("name: "):
            name = line[len("name: "):]
        elif line.strip().startswith("Expression:") and name:
            names.add(name)
    return names


def float32(x):
    return struct.unpack("<f", struct.pack("<f", float(x)))[0]


def hex_only(text):
    return re.sub(r"[^0-9A-F]", "", text.upper())


CP1252_UNDEFINED = re.compile("[\u0081\u008d\u008f\u0090\u009d]")
OUTSIDE_BMP = re.compile("[\U00010000-\U0010FFFF]")
MDBTOOLS_NEGATIVE_DAY = re.compile(r"^1900-01-00T")
FIRST_DAY = "1899-12-30"


def normalise(value, kind):
    if value is None or value == "" or value == {"$binary": ""}:
        return None
    if kind == "DateTime" and (MDBTOOLS_NEGATIVE_DAY.match(value) or value < FIRST_DAY):
        return "before " + FIRST_DAY
    if isinstance(value, str):
        value = OUTSIDE_BMP.sub("??", CP1252_UNDEFINED.sub("?", value))
    if kind == "Boolean":
        return int(bool(value))
    if kind in ("Byte", "Integer", "Long Integer", "Unknown_0012"):
        return int(value)
    if kind == "Single":
        return "%.6g" % float32(value)
    if kind == "Double":
        return "%.14g" % float(value)
    if kind in ("Currency", "Numeric"):
        return str(decimal.Decimal(str(value)).normalize())
    if kind == "Replication ID":
        if isinstance(value, dict):  # mdb-json: the GUID's text as binary
            value = base64.b64decode(value["$binary"]).decode("ascii")
        return hex_only(value)
    if isinstance(value, dict) and "$binary" in value:
        return base64.b64decode(value["$binary"])
    return value


def rows_of(text, types, skipped=frozenset()):
    rows = collections.Counter()
    for line in text.splitlines():
        if not line.strip():
            continue
        obj = json.loads(line, parse_float=decimal.Decimal)
        obj = {k: v for k, v in obj.items() if k in types or k not in skipped}
        unknown = set(obj) - set(types)
        if unknown:
            raise RuntimeError("columns not in the schema: %s" % sorted(unknown))
        # mdb-json leaves out null values, so a missing key is a null.
        rows[tuple((name, repr(normalise(obj.get(name), kind)))
                   for name, kind in sorted(types.items()))] += 1
    return rows


def compare_table(dovekdb, path, table):
    types = mdb_column_types(path, table)
    unread = calculated_columns(path, table) | {
        n for n, k in types.items() if k.startswith("Unknown_") and k != "Unknown_0012"}
    types = {n: k for n, k in types.items() if n not in unread}
    ours = rows_of(run([dovekdb, "export", path, table]), types, unread)
    theirs = rows_of(run(["mdb-json", "-T", "%Y-%m-%dT%H:%M:%S", path, table]), types, unread)
    problems = []
    if ours != theirs:
        only_ours = ours - theirs
        only_theirs = theirs - ours
        problems.append("%s [%s]: %d rows differ; only dovekdb: %s; only mdb-json: %s" % (
            path, table, sum(only_ours.values()) + sum(only_theirs.values()),
            list(only_ours)[:2], list(only_theirs)[:2]))
    return problems, sum(ours.values())


def mdb_indexes(path):
    """Table (lower case) -> set of index descriptions mdb-schema gives.

    mdb-schema (postgres form) shows the primary key and the plain indexes,
    not the foreign-key ones. An index it cannot list the columns of shows as
    "()"; such a table goes into `partial`, and there dovekdb need only show
    what mdb-schema does show.
    """
    indexes = collections.defaultdict(set)
    partial = set()
    for line in run(["mdb-schema", path, "postgres"]).splitlines():
        unlisted = re.match(r'(?:CREATE (?:UNIQUE )?INDEX "[^"]*" ON|ALTER TABLE) "([^"]*)".* \(\);', line)
        if unlisted:
            partial.add(unlisted.group(1).lower())
        plain = re.match(r'CREATE (UNIQUE )?INDEX "[^"]*" ON "([^"]*)" \((.+)\);', line)
        primary = re.match(r'ALTER TABLE "([^"]*)" ADD CONSTRAINT "[^"]*" PRIMARY KEY \((.+)\);', line)
        if plain:
            columns = tuple(c.strip().replace('"', "").lower() for c in plain.group(3).split(","))
            indexes[plain.group(2).lower()].add(("index",) + columns)
        elif primary:
            columns = tuple(c.strip().replace('"', "").lower() for c in primary.group(2).split(","))
            indexes[primary.group(1).lower()].add(("primary",) + columns)
    return indexes, partial


def dovekdb_indexes(dovekdb, path):
    """The same descriptions from `dovekdb schema`."""
    indexes = collections.defaultdict(set)
    table = None
    for line in run([dovekdb, "schema", path]).splitlines():
        if line.startswith("table "):
            table = line[len("table "):].lower()
            indexes[table]
            continue
        index = re.match(r"  index .*?: (.*)", line)
        if not index:
            continue
        parts = index.group(1).split("; ")
        flags = set(parts[1:])
        columns = tuple(c.lower() for c in parts[0].split(", "))
        if "foreign key" in flags:
            continue
        if "primary key" in flags:
            indexes[table].add(("primary",) + tuple(c.replace(" desc", "") for c in columns))
        else:
            indexes[table].add(("index",) + columns)
    return indexes


def compare_indexes(dovekdb, path):
    ours = dovekdb_indexes(dovekdb, path)
    theirs, partial = mdb_indexes(path)
    problems = []
    for table in ours:
        expected = theirs.get(table, set())
        if ours[table] != expected and not (table in partial and expected <= ours[table]):
            problems.append("%s [%s]: indexes differ; dovekdb %s, mdb-schema %s" % (
                path, table, sorted(ours[table]), sorted(theirs.get(table, set()))))
    return problems, sum(len(v) for v in ours.values())


def main():
    dovekdb, samples = sys.argv[1], sys.argv[2]
    files = sorted(glob.glob(os.path.join(samples, "access97", "*.mdb")) +
                   glob.glob(os.path.join(samples, "access2000", "*.mdb")) +
                   [os.path.join(samples, "dovek-sample2000.mdb")] +
                   [p for version in ("access2007", "access2010", "access2016")
                    for p in glob.glob(os.path.join(samples, version, "*.accdb"))] +
                   [os.path.join(samples, "dovek-sample2010.accdb")])
    problems = []
    tables_seen = rows_seen = indexes_seen = 0
    for path in files:
        ours = run([dovekdb, "tables", path]).splitlines()
        theirs = run(["mdb-tables", "-1", path]).splitlines()
        if sorted(ours) != sorted(theirs):
            problems.append("%s: dovekdb tables %s, mdb-tables %s" % (path, ours, theirs))
        index_problems, count = compare_indexes(dovekdb, path)
        problems += index_problems
        indexes_seen += count
        for table in ours:
            try:
                table_problems, rows = compare_table(dovekdb, path, table)
            except RuntimeError as e:
                table_problems, rows = ["%s [%s]: %s" % (path, table, e)], 0
            problems += table_problems
            tables_seen += 1
            rows_seen += rows
    for p in problems:
        print(p)
    print("%d files, %d tables, %d rows, %d indexes compared; %d differences" % (
        len(files), tables_seen, rows_seen, indexes_seen, len(problems)))
    return 1 if problems or tables_seen == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
