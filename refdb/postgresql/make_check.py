#!/usr/bin/env python3
"""Writes refdb/postgresql/check.sql from refdb/postgresql/cases.txt.

Each case of cases.txt runs here on SQLite, on the schema and demo data, the procedure called
the way the embedded engine calls one (the call's literal arguments bound to the parameter
names by position, the statements in order inside a savepoint, the first result set any of
them produces); its answer, and that of the case's follow-up queries, become the expected rows
of the case in check.sql, which check.sh runs on PostgreSQL.

cases.txt: cases separated by blank lines, lines starting with '#' are comments; in a case
    label: TEXT                   what the case shows (required, first)
    setup: SQL                    a statement run before the call (portable SQL), any number
    body: NAME | PARAMS | BODY    the procedure NAME replaced for this case (BODY one line)
    call: EXEC NAME ARGS          the call, arguments as the component writes them
    error: TEXT                   the call fails, the server's message holding TEXT
    after: SQL                    a query run after the call, its rows compared too
Every case runs on the demo data as loaded: what it writes is taken back after it.

Usage: refdb/postgresql/make_check.py [OUTPUT]  (needs python3 with its sqlite3 module only)
OUTPUT is refdb/postgresql/check.sql unless given: the tests write it elsewhere and compare, so
that a change to the procedures, the demo data or the cases cannot leave check.sql behind.
"""
import datetime
import json
import os
import re
import sqlite3
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REFDB = os.path.dirname(HERE)


def read_procedure(path):
    name, params, body, header = None, "", [], True
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f):
            if header and line.startswith("--"):
                if n == 0:
                    name = line[2:].strip()
                elif re.match(r"--\s*Parameters:", line):
                    params = line.split(":", 1)[1].strip()
                continue
            header = False
            body.append(line)
    return name, params, "".join(body)


def split_args(text):
    """The literal arguments of an EXEC call: numbers, 'texts' and null."""
    args, i, n = [], 0, len(text)
    while i < n:
        while i < n and text[i] in " \t,":
            i += 1
        if i >= n:
            break
        if text[i] == "'":
            j, s = i + 1, []
            while True:
                if text[j] == "'" and j + 1 < n and text[j + 1] == "'":
                    s.append("'")
                    j += 2
                elif text[j] == "'":
                    break
                else:
                    s.append(text[j])
                    j += 1
            args.append("".join(s))
            i = j + 1
        else:
            j = i
            while j < n and text[j] != ",":
                j += 1
            tok = text[i:j].strip()
            i = j
            if tok.lower() == "null":
                args.append(None)
            elif re.fullmatch(r"[+-]?\d+", tok):
                args.append(int(tok))
            else:
                args.append(float(tok))
    return args


def parse_call(call):
    m = re.fullmatch(r"\s*EXEC(?:UTE)?\s+(\w+)\s*(.*?)\s*", call, re.S | re.I)
    if not m:
        raise ValueError("not a call: " + call)
    return m.group(1), split_args(m.group(2))


def pg_call(name, args):
    """The call as the server edition sends it: every argument an untyped literal."""
    def lit(a):
        if a is None:
            return "NULL"
        return "'" + str(a).replace("'", "''") + "'"
    return "SELECT * FROM %s(%s)" % (name, ", ".join(lit(a) for a in args))


class Engine:
    def __init__(self):
        self.db = sqlite3.connect(":memory:", isolation_level=None)
        self.db.create_function(
            "GETDATE", 0, lambda: datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S"))
        self.db.execute("PRAGMA foreign_keys = ON")
        with open(os.path.join(REFDB, "schema.sql"), encoding="utf-8") as f:
            self.db.executescript(f.read())
        with open(os.path.join(REFDB, "demo.sql"), encoding="utf-8") as f:
            self.db.executescript(f.read())
        self.procedures = {}
        for fn in sorted(os.listdir(os.path.join(REFDB, "procedures"))):
            if fn.endswith(".sql"):
                name, params, body = read_procedure(os.path.join(REFDB, "procedures", fn))
                self.procedures[name.upper()] = (params, body)

    def call(self, name, args, procedures):
        params, body = procedures[name.upper()]
        names = [p.strip() for p in params.split(",") if p.strip()]
        if len(names) != len(args):
            raise ValueError("%s expects %d arguments" % (name, len(names)))
        values = {}
        for k, v in zip(names, args):
            values[k] = v
            values[k.lower()] = v
        answer = None
        self.db.execute("SAVEPOINT call")
        try:
            for stmt in body.split(";"):
                if not stmt.strip():
                    continue
                # The engine matches a placeholder to a parameter without regard to case.
                used = {}
                for ph in re.findall(r"(?<!:):(\w+)", stmt):
                    if ph.lower() in values:
                        used[ph] = values[ph.lower()]
                cur = self.db.execute(stmt, used)
                if cur.description is not None:
                    rows = cur.fetchall()
                    if answer is None:
                        answer = {"columns": [d[0].lower() for d in cur.description],
                                  "rows": [list(r) for r in rows]}
            self.db.execute("RELEASE call")
        except Exception:
            self.db.execute("ROLLBACK TO call")
            self.db.execute("RELEASE call")
            raise
        return answer or {"columns": None, "rows": []}

    def query(self, sql):
        cur = self.db.execute(sql)
        return {"columns": [d[0].lower() for d in cur.description],
                "rows": [list(r) for r in cur.fetchall()]}


def read_cases(path):
    cases, case = [], None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("#"):
                continue
            if not line.strip():
                if case:
                    cases.append(case)
                case = None
                continue
            key, _, value = line.partition(":")
            key, value = key.strip(), value.strip()
            if case is None:
                if key != "label":
                    raise ValueError("a case starts with label: " + line)
                case = {"label": value, "setup": [], "after": []}
            elif key in ("setup", "after"):
                case[key].append(value)
            elif key in ("call", "error"):
                case[key] = value
            elif key == "body":
                name, params, body = (x.strip() for x in value.split("|", 2))
                case.setdefault("bodies", []).append((name, params, body))
            elif case and line.startswith("  "):
                # continuation of the previous setup/after line
                case["setup" if not case["after"] else "after"][-1] += " " + line.strip()
            else:
                raise ValueError("unknown line: " + line)
    if case:
        cases.append(case)
    return cases


def sql_literal(s):
    return "$nfpa_case$" + s + "$nfpa_case$"


def main():
    engine = Engine()
    cases = read_cases(os.path.join(HERE, "cases.txt"))
    out = ["-- Generated by refdb/postgresql/make_check.py from cases.txt: the expected rows are the",
           "-- embedded engine's answers (SQLite) for the same calls on the demo data. Run by check.sh.",
           ""]
    called = set()
    for case in cases:
        procedures = dict(engine.procedures)
        pg_setup = []
        engine.db.execute("BEGIN")
        try:
            for s in case["setup"]:
                engine.db.execute(s)
                pg_setup.append(s)
            for name, params, body in case.get("bodies", []):
                procedures[name.upper()] = (params, body)
                pg_setup.append("SELECT nfpa_create_procedure(%s, %s, %s)" % tuple(
                    "$nfpa_body$" + x + "$nfpa_body$" for x in (name, params, body)))
            name, args = parse_call(case["call"])
            called.add(name.upper())
            expected = {}
            try:
                expected["answer"] = engine.call(name, args, procedures)
                if "error" in case:
                    sys.exit("case %r: the engine answered instead of failing" % case["label"])
            except sqlite3.Error as e:
                if "error" not in case:
                    sys.exit("case %r: %s" % (case["label"], e))
                expected["error"] = case["error"]
            expected["after"] = [engine.query(q) for q in case["after"]]
        finally:
            engine.db.execute("ROLLBACK")
        out.append("SELECT nfpa_check_case(%s,\n  ARRAY[%s]::text[],\n  %s,\n  ARRAY[%s]::text[],\n  %s);" % (
            sql_literal(case["label"]),
            ", ".join(sql_literal(s) for s in pg_setup),
            sql_literal(pg_call(name, args)),
            ", ".join(sql_literal(q) for q in case["after"]),
            sql_literal(json.dumps(expected, ensure_ascii=False))))
        out.append("")
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "check.sql")
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out))
    print("%s: %d cases, %d procedures" % (os.path.basename(output), len(cases), len(called)))
    missing = sorted(set(engine.procedures) - called)
    if missing:
        sys.exit("procedures without a case: " + ", ".join(missing))


if __name__ == "__main__":
    main()
