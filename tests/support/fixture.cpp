/*
 * Implements the per-test Database. The constructor picks a server database or a uniquely named
 * in-memory one, opens a Connection, builds the reference data where needed, then attaches the
 * recorder and wraps the connection in a Variant. Every query helper runs on that connection. The
 * destructor detaches the recorder before handing a server database back.
 */
#include "support/fixture.h"

#include <algorithm>
#include <atomic>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "refdb/refdb.h"
#include "support/contents.h"
#include "support/server.h"
#include "support/server_reuse.h"

namespace nfpa::test {

namespace {
// Atomic, so that Databases made on several threads still each get a data source name of their
// own: test1, test2 and so on.
std::atomic<int> g_counter{0};
}  // namespace

Database::Database(Content content) {
  // On the test server the database comes built: cloned from a template, or kept from an
  // earlier test of this process and brought back to the same state (support/server_reuse.h).
  if (server::configured()) {
    serverDatabase_ = server::acquireDatabase(content == Demo     ? server::Content::Demo
                                              : content == Schema ? server::Content::Schema
                                                                  : server::Content::Empty);
    connectionString_ = server::withDatabase(*server::configured(), serverDatabase_);
  } else {
    connectionString_ = "Provider=SQLite;Data Source=:memory:test" + std::to_string(++g_counter);
  }
  connection_ = std::make_shared<Connection>(connectionString_);
  connection_->Open();
  // Only embedded databases are built here, with demo data only for Demo; server databases arrive
  // built.
  if (!onServer() && content != Empty) refdb::build(*connection_, content == Demo);
  // Observing only after the build keeps the build's commands out of the trace a test starts with.
  connection_->observe(&recorder_);
  variant_ = Variant(std::static_pointer_cast<Object>(connection_));
}

Database::~Database() {
  // A test may keep the connection beyond the database (in a Variant): it goes on untraced.
  connection_->observe(nullptr);
  if (serverDatabase_.empty()) return;
  // Cleared before the count is read: otherwise variant_'s own reference would always push the
  // count above one.
  variant_ = Variant();
  const bool connectionKept = connection_.use_count() > 1;
  connection_.reset();
  // A failed release is swallowed, since an exception leaving a destructor would end the program.
  try {
    server::releaseDatabase(serverDatabase_, connectionKept);
  } catch (const std::exception&) {
    // Left for the server's owner: the next run's names differ.
  }
}

bool Database::onServer() const {
  return !serverDatabase_.empty();
}

std::string Database::noSuchTable(const std::string& table) const {
  if (!onServer()) return "no such table: " + table;
  std::string lower = table;
  // The server quotes the name folded to ASCII lower case, so LOG_MSG gives: relation "log_msg"
  // does not exist.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return "relation \"" + lower + "\" does not exist";
}

drivers::ResultSet Database::query(const std::string& sql) {
  auto answer = connection_->execute(sql);
  // A statement that answers no result set yields an empty ResultSet.
  return answer ? *answer : drivers::ResultSet{};
}

void Database::exec(const std::string& sql) {
  connection_->execute(sql);
}

drivers::ResultSet Database::logRows() {
  return query(
      "SELECT TAB_TIPO_MSG_ID, USUARIO_INTERNET_ID, DATA_LOG, MSG01, MSG02, MSG03, MSG04, MSG05 "
      "FROM LOG_MSG ORDER BY LOG_MSG_ID");
}

std::vector<std::string> Database::tables() {
  return tableNames([this](const std::string& sql) { return query(sql); }, onServer());
}

std::string Database::contents() {
  return contentsOf([this](const std::string& sql) { return query(sql); }, tables());
}

std::string Database::rowCounts() {
  std::string out;
  for (const std::string& table : tables())
    out += table + "=" + toText(query("SELECT COUNT(*) FROM " + table).rows[0][0]) + "\n";
  return out;
}

std::string Database::loggedText(const std::vector<Variant>& row) {
  std::string text;
  // Positions 3 to 7 are MSG01 to MSG05 in logRows' column order. A shorter row stops early, and
  // null pieces add nothing.
  for (std::size_t k = 3; k < 8 && k < row.size(); ++k)
    if (!row[k].isNull()) text += toText(row[k]);
  return text;
}

void Database::replaceProcedure(const std::string& name, const std::string& parameters,
                                const std::string& body) {
  refdb::storeProcedure(*connection_, {name, parameters, {}, body});
}

void Database::replaceBody(const std::string& name, const std::string& body) {
  refdb::replaceBody(*connection_, name, body);
}

drivers::ResultSet Database::answerDistinct(const std::string& procedure,
                                            const std::vector<Column>& columns, int rows) {
  std::string body;
  for (int r = 0; r < rows; ++r) {
    body += r == 0 ? "SELECT " : " UNION ALL SELECT ";
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (c > 0) body += ", ";
      body += columns[c].sql.empty() ? std::to_string(1000 * (r + 1) + static_cast<int>(c))
                                     : columns[c].sql;
      // Only the first SELECT carries aliases, because a UNION takes its column names from it.
      // Columns A and B over 2 rows give "SELECT 1000 AS A, 1001 AS B UNION ALL SELECT 2000,
      // 2001;".
      if (r == 0) body += " AS " + columns[c].name;
    }
  }
  body += ";";
  replaceBody(procedure, body);
  // Runs the same text directly, to show the answer as this engine types and names it; the trace
  // is then cleared of this setup.
  drivers::ResultSet answer = query(body);
  clearTrace();
  return answer;
}

long countOf(Database& db, const std::string& from) {
  return static_cast<long>(toNumber(db.query("SELECT COUNT(*) FROM " + from).rows.at(0).at(0)));
}

std::vector<std::string> upperNames(std::vector<std::string> names) {
  for (std::string& n : names) n = text::toUpper(n);
  return names;
}

const Variant& valueOf(const drivers::ResultSet& answer, std::string_view column, int row) {
  for (std::size_t c = 0; c < answer.columns.size(); ++c)
    if (text::equalsIgnoreCase(answer.columns[c], column)) return answer.rows.at(row).at(c);
  throw std::out_of_range("no column " + std::string(column));
}

long errorOf(const std::function<void()>& f) {
  try {
    // Only nfpa::Error is caught; any other exception passes through to the test.
    f();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

FixedClock::FixedClock(DateTime now) {
  clock::setNow(now);
}
FixedClock::~FixedClock() {
  clock::setNow(std::nullopt);
}

}  // namespace nfpa::test
