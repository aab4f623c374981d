// The reference database as source (refdb/ in the repository, embedded in the binary): the
// schema, one file per stored procedure and the demo data, and the loader that builds a
// database from them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ado/ado.h"

namespace nfpa::refdb {

struct EmbeddedFile {
  const char* name;  // "schema.sql", "demo.sql", "procedures/SP_....sql"
  const char* contents;
};
std::span<const EmbeddedFile> embeddedFiles();
// The contents of the embedded file `name`; an error when there is none.
std::string_view fileContents(std::string_view name);

// A procedure file: a header of "--" lines (the name; "-- Parameters: a, b"; "-- Returns:
// x, y" or "none"; free comment lines), then the body.
struct ProcedureSource {
  std::string name;
  std::string parameters;            // as stored in STORED_PROCEDURES.PARAMETERS
  std::vector<std::string> returns;  // declared result columns, empty for "none"
  std::string body;
};
ProcedureSource parseProcedure(std::string_view text);
std::vector<ProcedureSource> procedures();

// Creates the schema, stores every procedure and, when asked, loads the demo data, on the
// embedded engine or on a PostgreSQL server (refdb/README.md, "On PostgreSQL").
void build(Connection& connection, bool demo);

// Writes the history of a terminal that has registered `declarations` invoice declarations
// (history.sql says how they are spread) on top of the demo data, in bulk, and analyses the
// tables for the planner. From 1 to kMaxHistory.
inline constexpr std::int64_t kMaxHistory = 10'000'000;
void loadHistory(Connection& connection, std::int64_t declarations);

// Stores a procedure, replacing one of the same name: a row of STORED_PROCEDURES, and on a
// server also the function made from it.
void storeProcedure(Connection& connection, const ProcedureSource& procedure);

// Replaces the body of a stored procedure, keeping its parameters.
void replaceBody(Connection& connection, std::string_view name, std::string_view body);

// The statements of an SQL script, each without its final ';'. Texts in apostrophes or
// quotes, comments and PostgreSQL's dollar-quoted texts may hold ';'.
std::vector<std::string_view> splitStatements(std::string_view script);

}  // namespace nfpa::refdb
