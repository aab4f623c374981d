// nfpa_make_check: writes refdb/postgresql/check.sql from refdb/postgresql/cases.txt.
//
// Each case of cases.txt runs on the embedded engine, on a database built with the reference
// procedures and the demo data as the tool builds one: the call goes through the engine's own
// call path (its reading of the call text, its binding of the literals to the procedure's
// parameters, its statements in a savepoint), so that the expected rows cannot drift from what
// the component gets. Its answer, and that of the case's follow-up queries, become the
// expected rows of the case in check.sql, and the call is written as the server engine sends
// it (SELECT * FROM NAME('1', ...)); check.sh runs check.sql on PostgreSQL.
//
// cases.txt: cases separated by blank lines, lines starting with '#' are comments; in a case
//     label: TEXT                   what the case shows (required, first)
//     setup: SQL                    a statement run before the call (portable SQL), any number
//     body: NAME | PARAMS | BODY    the procedure NAME replaced for this case (BODY one line)
//     call: EXEC NAME ARGS          the call, arguments as the component writes them
//     error: TEXT                   the call fails, the server's message holding TEXT
//     after: SQL                    a query run after the call, its rows compared too
//   a line indented by two blanks continues the case's last setup (or after, once there is one).
// Every case runs on the demo data as loaded: what it writes is taken back after it.
//
// Usage: nfpa_make_check CASES OUTPUT  (refdb/postgresql/cases.txt, refdb/postgresql/check.sql)
// Exit status 0 when written, 1 when a case cannot be run as it says or a procedure has no case.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ado/ado.h"
#include "drivers/driver.h"
#include "drivers/odbc/odbc_driver.h"
#include "drivers/procedure_call.h"
#include "platform/text.h"
#include "platform/variant.h"
#include "refdb/refdb.h"

namespace {

using namespace nfpa;

struct Case {
  std::string label;
  std::vector<std::string> setup;
  std::vector<std::string> after;
  std::vector<refdb::ProcedureSource> bodies;
  std::string call;
  std::optional<std::string> error;
};

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string strip(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::vector<Case> readCases(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<Case> cases;
  std::optional<Case> current;
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("#")) continue;
    if (strip(line).empty()) {
      if (current) cases.push_back(std::move(*current));
      current.reset();
      continue;
    }
    const std::size_t colon = line.find(':');
    const std::string key = strip(std::string_view(line).substr(0, colon));
    const std::string value = colon == std::string::npos
                                  ? std::string()
                                  : strip(std::string_view(line).substr(colon + 1));
    if (!current) {
      if (key != "label") throw std::runtime_error("a case starts with label: " + line);
      current.emplace().label = value;
    } else if (key == "setup") {
      current->setup.push_back(value);
    } else if (key == "after") {
      current->after.push_back(value);
    } else if (key == "call") {
      current->call = value;
    } else if (key == "error") {
      current->error = value;
    } else if (key == "body") {
      const std::size_t bar = value.find('|');
      const std::size_t bar2 = bar == std::string::npos ? bar : value.find('|', bar + 1);
      if (bar2 == std::string::npos) throw std::runtime_error("a body without its parts: " + line);
      refdb::ProcedureSource body;
      body.name = strip(std::string_view(value).substr(0, bar));
      body.parameters = strip(std::string_view(value).substr(bar + 1, bar2 - bar - 1));
      body.body = strip(std::string_view(value).substr(bar2 + 1));
      current->bodies.push_back(std::move(body));
    } else if (line.starts_with("  ")) {
      std::vector<std::string>& to = current->after.empty() ? current->setup : current->after;
      if (to.empty()) throw std::runtime_error("a continuation of nothing: " + line);
      to.back() += " " + strip(line);
    } else {
      throw std::runtime_error("unknown line: " + line);
    }
  }
  if (current) cases.push_back(std::move(*current));
  return cases;
}

// ---- The expected rows, as JSON written the way check_support.sql has always read them: ", "
// and ": " between items, text as it is but for the escapes JSON requires, a floating number
// in its shortest form that reads back the same (with ".0" when whole, with an exponent below
// 1e-4 and from 1e16).

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A text as JSON writes it: the escapes JSON requires, the rest as it is.
void writeText(std::string& out, std::string_view s) {
  out += nlohmann::json(std::string(s)).dump();
}

std::string floatingNumber(double x) {
  if (!std::isfinite(x)) throw std::runtime_error("a value that is not a finite number");
  if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
  char buffer[64];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
  const std::string_view s(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const std::size_t e = s.find('e');
  std::string_view mantissa = s.substr(0, e);
  const int exponent = std::stoi(std::string(s.substr(e + 1)));
  std::string sign;
  if (mantissa.front() == '-') {
    sign = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa)
    if (c != '.') digits += c;
  if (exponent < -4 || exponent >= 16) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + tail;
  }
  if (exponent < 0)
    return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0') + ".0";
  return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

void writeValue(std::string& out, const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
      out += "null";
      return;
    case VarType::Int32:
      out += std::to_string(v.int32());
      return;
    case VarType::Double:
      out += floatingNumber(v.dbl());
      return;
    case VarType::Text:
      writeText(out, v.str());
      return;
    default:
      throw std::runtime_error("a value of a kind the embedded engine does not answer");
  }
}

// {"columns": [...], "rows": [[...], ...]}, the column names in lower case; columns null for a
// call that answered no rows at all.
void writeAnswer(std::string& out, const drivers::Answer& answer) {
  out += "{\"columns\": ";
  if (!answer) {
    out += "null, \"rows\": []}";
    return;
  }
  out += '[';
  for (std::size_t c = 0; c < answer->columns.size(); ++c) {
    if (c) out += ", ";
    writeText(out, lower(answer->columns[c]));
  }
  out += "], \"rows\": [";
  bool firstRow = true;
  for (const auto row : answer->rows) {
    if (!std::exchange(firstRow, false)) out += ", ";
    out += '[';
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c) out += ", ";
      writeValue(out, row[c]);
    }
    out += ']';
  }
  out += "]}";
}

std::string literal(std::string_view s) {
  return "$nfpa_case$" + std::string(s) + "$nfpa_case$";
}

std::string list(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + literal(items[i]);
  return out;
}

int run(const std::string& casesPath, const std::string& outputPath) {
  const std::vector<Case> cases = readCases(casesPath);
  Connection connection("Provider=SQLite;Data Source=:memory:nfpa-make-check");
  connection.Open();
  refdb::build(connection, true);
  drivers::Session& session = connection.session();

  std::string out =
      "-- Generated by nfpa_make_check (tools/make_check) from cases.txt: the expected rows are\n"
      "-- the embedded engine's answers (SQLite) for the same calls on the demo data. Run by "
      "check.sh.\n\n";
  std::set<std::string> called;
  for (const Case& c : cases) {
    const auto fail = [&](const std::string& why) {
      throw std::runtime_error("case \"" + c.label + "\": " + why);
    };
    std::vector<std::string> serverSetup;
    std::string expected;
    std::string serverCall;
    connection.BeginTrans();
    try {
      for (const std::string& s : c.setup) {
        session.execute(s);
        serverSetup.push_back(s);
      }
      for (const refdb::ProcedureSource& body : c.bodies) {
        refdb::storeProcedure(connection, body);
        serverSetup.push_back("SELECT nfpa_create_procedure($nfpa_body$" + body.name +
                              "$nfpa_body$, $nfpa_body$" + body.parameters +
                              "$nfpa_body$, $nfpa_body$" + body.body + "$nfpa_body$)");
      }
      const std::optional<drivers::ProcedureCall> call = drivers::parseProcedureCall(c.call);
      if (!call) fail("not a call: " + c.call);
      called.insert(text::toUpper(call->name));
      std::vector<const Variant*> values;
      for (const Variant& v : call->arguments) values.push_back(&v);
      serverCall = drivers::odbc::serverCallText(call->name, values, true);
      std::optional<drivers::Answer> answer;
      try {
        answer = session.execute(c.call);
      } catch (const std::exception& e) {
        if (!c.error) fail(e.what());
      }
      if (answer && c.error) fail("the engine answered instead of failing");
      if (answer) {
        expected = "{\"answer\": ";
        writeAnswer(expected, *answer);
      } else {
        expected = "{\"error\": ";
        writeText(expected, *c.error);
      }
      expected += ", \"after\": [";
      for (std::size_t i = 0; i < c.after.size(); ++i) {
        if (i) expected += ", ";
        writeAnswer(expected, session.execute(c.after[i]));
      }
      expected += "]}";
    } catch (...) {
      connection.RollbackTrans();
      throw;
    }
    connection.RollbackTrans();
    out += "SELECT nfpa_check_case(" + literal(c.label) + ",\n  ARRAY[" + list(serverSetup) +
           "]::text[],\n  " + literal(serverCall) + ",\n  ARRAY[" + list(c.after) +
           "]::text[],\n  " + literal(expected) + ");\n\n";
  }
  out.pop_back();  // the last case is followed by one line break, not a blank line

  std::ofstream file(outputPath, std::ios::binary);
  file << out;
  file.close();
  if (!file) throw std::runtime_error("cannot write " + outputPath);
  const std::string name = outputPath.substr(outputPath.find_last_of('/') + 1);
  std::cout << name << ": " << cases.size() << " cases, " << called.size() << " procedures\n";
  std::string missing;
  for (const refdb::ProcedureSource& p : refdb::procedures())
    if (!called.contains(text::toUpper(p.name))) missing += (missing.empty() ? "" : ", ") + p.name;
  if (!missing.empty()) {
    std::cerr << "procedures without a case: " << missing << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: nfpa_make_check CASES OUTPUT\n";
    return 2;
  }
  try {
    return run(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "nfpa_make_check: " << e.what() << '\n';
    return 1;
  }
}
