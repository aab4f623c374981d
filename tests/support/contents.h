// A database's data as text to compare, through whatever runs a query on it: the test
// fixture's connection, or a connection of a test's own beside the component's (the C
// interface's tests, whose component lives in libnfpa.so).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "drivers/driver.h"
#include "platform/variant.h"

namespace nfpa::test {

// The tables of the database, upper case, in name order. `query` runs a statement and answers
// its drivers::ResultSet.
template <typename Query>
std::vector<std::string> tableNames(Query&& query, bool onServer) {
  const drivers::ResultSet names =
      query(onServer ? "SELECT UPPER(table_name) FROM information_schema.tables WHERE "
                       "table_schema = 'public' AND table_type = 'BASE TABLE' ORDER BY 1"
                     : "SELECT UPPER(name) FROM sqlite_master WHERE type = 'table' AND name NOT "
                       "LIKE 'sqlite%' ORDER BY 1");
  std::vector<std::string> out;
  for (const auto& row : names.rows) out.push_back(toText(row[0]));
  return out;
}

// Every row of every table of `tables` but LOG_MSG, table by table, each table's rows sorted:
// two calls give the same text exactly when the database holds the same data.
template <typename Query>
std::string contentsOf(Query&& query, const std::vector<std::string>& tables) {
  std::string out;
  for (const std::string& table : tables) {
    if (table == "LOG_MSG") continue;
    const drivers::ResultSet rows = query("SELECT * FROM " + table);
    std::vector<std::string> lines;
    for (const auto& row : rows.rows) {
      std::string line;
      for (const Variant& v : row) line += debugString(v) + " | ";
      lines.push_back(std::move(line));
    }
    std::sort(lines.begin(), lines.end());
    out += "== " + table + "\n";
    for (const std::string& line : lines) out += line + "\n";
  }
  return out;
}

}  // namespace nfpa::test
