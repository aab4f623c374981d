/*
 * Builds the reference database from files compiled into the binary. fileContents finds a file by
 * name, and parseProcedure splits a procedure file into its "--" header and its body. procedures
 * parses every file under "procedures/", and storeProcedure writes each one as a row of
 * STORED_PROCEDURES. build runs the schema, the procedures and the optional demo data inside one
 * transaction and rolls them back together on any failure.
 */
#include "refdb/refdb.h"

#include "platform/errors.h"
#include "platform/text.h"

namespace nfpa::refdb {

namespace {

std::string_view fileContents(std::string_view name) {
  for (const EmbeddedFile& f : embeddedFiles())
    if (name == f.name) return f.contents;
  throw Error(errc::kInvalidProcedureCall, "reference database file missing: " + std::string(name));
}

}  // namespace

ProcedureSource parseProcedure(std::string_view source) {
  ProcedureSource p;
  std::size_t pos = 0;
  bool first = true;
  // The header ends at the first line that does not start with "--". The first header line gives
  // the name, later lines count only when they begin with Parameters: or Returns:, and the rest
  // are skipped.
  while (pos < source.size()) {
    std::size_t end = source.find('\n', pos);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.starts_with("--")) break;
    std::string_view content = text::trim(line.substr(2));
    if (first) {
      p.name = std::string(content);
      first = false;
    } else if (content.starts_with("Parameters:")) {
      auto names = text::splitList(content.substr(11), ',');
      for (std::size_t i = 0; i < names.size(); ++i)
        p.parameters += std::string(i ? ", " : "") + std::string(names[i]);
    } else if (content.starts_with("Returns:")) {
      std::string_view list = text::trim(content.substr(8));
      if (list != "none")
        for (std::string_view column : text::splitList(list, ',')) p.returns.emplace_back(column);
    }
    pos = end + 1;
  }
  // When the file's last line is a header line with no newline, pos ends at size + 1, and substr
  // would throw out_of_range; the min turns that case into an empty body.
  p.body = std::string(source.substr(std::min(pos, source.size())));
  if (p.name.empty()) throw Error(errc::kInvalidProcedureCall, "procedure file without a name");
  return p;
}

std::vector<ProcedureSource> procedures() {
  std::vector<ProcedureSource> out;
  for (const EmbeddedFile& f : embeddedFiles())
    if (std::string_view(f.name).starts_with("procedures/"))
      out.push_back(parseProcedure(f.contents));
  return out;
}

void storeProcedure(Connection& connection, const ProcedureSource& p) {
  // Deleting first makes storing idempotent: a procedure stored again replaces its row instead of
  // adding a second one.
  connection.execute("DELETE FROM STORED_PROCEDURES WHERE NAME = " + text::quoted(p.name));
  connection.execute("INSERT INTO STORED_PROCEDURES (NAME, PARAMETERS, BODY) VALUES (" +
                     text::quoted(p.name) + ", " + text::quoted(p.parameters) + ", " +
                     text::quoted(p.body) + ")");
}

void build(Connection& connection, bool demo) {
  connection.execute("BEGIN");
  try {
    connection.execute(fileContents("schema.sql"));
    for (const ProcedureSource& p : procedures()) storeProcedure(connection, p);
    if (demo) connection.execute(fileContents("demo.sql"));
    connection.execute("COMMIT");
  } catch (...) {
    // A failing rollback is swallowed so that the rethrow below reports the original failure, not
    // the rollback's.
    try {
      connection.execute("ROLLBACK");
    } catch (...) {
    }
    throw;
  }
}

}  // namespace nfpa::refdb
