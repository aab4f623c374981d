// Test support: a fresh in-memory reference database per test, access to the trace of command
// texts, and guards for the locale's decimal separator and the clock.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ado/ado.h"
#include "db/context.h"
#include "drivers/driver.h"
#include "platform/text.h"
#include "platform/variant.h"
#include "support/matrix.h"

namespace nfpa::test {

// Keeps what a connection or a session it observes is told: the command texts it received, in
// order, the texts an engine sent its server in their stead, and the Recordsets opened on it.
class TraceRecorder final : public ConnectionObserver {
 public:
  void received(std::string_view command) override { trace_.emplace_back(command); }
  void sent(std::string_view text) override { sent_.emplace_back(text); }
  void opened(const Opening& opening) override { openings_.push_back(opening); }

  const std::vector<std::string>& trace() const { return trace_; }
  const std::vector<std::string>& sent() const { return sent_; }
  const std::vector<Opening>& openings() const { return openings_; }
  void clear() {
    trace_.clear();
    sent_.clear();
    openings_.clear();
  }

 private:
  std::vector<std::string> trace_;
  std::vector<std::string> sent_;
  std::vector<Opening> openings_;
};

class Database {
 public:
  // schemaOnly: no demo data.
  enum Content { Empty, Schema, Demo };
  explicit Database(Content content = Demo);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Whether the database is on the test server (support/server.h) rather than embedded.
  bool onServer() const;
  // How the database says that `table` does not exist.
  std::string noSuchTable(const std::string& table) const;

  const std::string& connectionString() const { return connectionString_; }
  Connection& connection() { return *connection_; }
  // The connection as a front end passes it: a Variant holding the Connection object.
  Variant& variant() { return variant_; }

  // Plain SQL on the test's connection (not traced for the component's benefit: the trace is
  // cleared afterwards only when clearTrace is called).
  drivers::ResultSet query(const std::string& sql);
  void exec(const std::string& sql);
  // Rows of LOG_MSG in insertion order.
  drivers::ResultSet logRows();
  // The text of log row `row` as it was logged: its pieces MSG01 to MSG05 joined.
  static std::string loggedText(const std::vector<Variant>& row);

  // Every row of every table but LOG_MSG, table by table in name order, each table's rows
  // sorted: two calls give the same text exactly when the database holds the same data.
  std::string contents();
  // The number of rows of every table, LOG_MSG included, as "TABLE=N" lines in name order.
  std::string rowCounts();
  std::vector<std::string> tables();

  // Replaces a stored procedure's parameters and body, e.g. to produce a failure path.
  void replaceProcedure(const std::string& name, const std::string& parameters,
                        const std::string& body);
  void replaceBody(const std::string& name, const std::string& body);

  // The command texts the test's connection received since the database was made, or since
  // clearTrace.
  const std::vector<std::string>& trace() const { return recorder_.trace(); }
  // The Recordsets opened on the test's connection, with their option sets.
  const std::vector<Opening>& openings() const { return recorder_.openings(); }
  void clearTrace() { recorder_.clear(); }

  // Replaces `procedure`'s body with an answer in which every value is distinct: row r,
  // column c holds the number 1000 * (r + 1) + c, unless the column gives SQL of its own (a
  // status of 0, say, or a value the wrapper tests). Returns the answer as the engine gives it,
  // so that a test can tell which column landed where.
  struct Column {
    std::string name;
    std::string sql = {};
  };
  drivers::ResultSet answerDistinct(const std::string& procedure,
                                    const std::vector<Column>& columns, int rows = 1);

 private:
  std::string connectionString_;
  std::string serverDatabase_;  // its name on the test server, when it is there
  TraceRecorder recorder_;      // attached to connection_ while the database lives
  std::shared_ptr<Connection> connection_;
  Variant variant_;
};

// A procedure body that answers no result set (a closed Recordset), on both engines.
inline constexpr const char* kClosedBody =
    "UPDATE TAB_PARAMETRO_SISTEMA SET PARAMETRO = PARAMETRO WHERE 1 = 0;";

// SELECT COUNT(*) FROM `from` (a table and its conditions) on the test's database.
long countOf(Database& db, const std::string& from);

// Column names in upper case: a server may give them in another case than the embedded engine
// (PostgreSQL folds unquoted names to lower case), and the component reads them without regard
// to case.
std::vector<std::string> upperNames(std::vector<std::string> names);

// The value of `column` in row `row` of an answer.
const Variant& valueOf(const drivers::ResultSet& answer, std::string_view column, int row = 0);

// Arguments that are all distinct, so that two swapped arguments show in the command text:
// numbers from 11 up, texts "T" and the next number; one counter serves both.
class Distinct {
 public:
  Variant number() { return Variant(next_++); }
  Variant text() { return Variant("T" + std::to_string(next_++)); }

 private:
  std::int32_t next_ = 11;
};

// What a reading and a writing wrapper open their result set with, for `command`: client,
// static, read-only; client with the rest unspecified.
inline Opening reading(std::string command) {
  return {std::move(command), adUseClient, adOpenStatic, adLockReadOnly, adCmdUnspecified};
}
inline Opening writing(std::string command) {
  return {std::move(command), adUseClient, adOpenUnspecified, adLockUnspecified, adCmdUnspecified};
}

// A routine's call context on a test database: the connection as a front end passes it, the
// dialect, the user (7 unless given) and the message out-value.
struct RoutineCall {
  explicit RoutineCall(Database& db, Variant user = Variant(7))
      : connection(db.variant()), user(std::move(user)) {}
  RoutineCall(const RoutineCall&) = delete;
  RoutineCall& operator=(const RoutineCall&) = delete;

  Variant connection;
  Variant dialect{"SQLSERVER"};
  Variant user;
  Variant msg;
  Context ctx{connection, dialect, user};
};

// The number of the nfpa::Error that f raises, or 0 when it raises none.
long errorOf(const std::function<void()>& f);

// Sets the decimal separator for the life of the guard.
using DecimalSeparator = text::DecimalSeparatorScope;

// Fixes "now" for the life of the guard.
class FixedClock {
 public:
  explicit FixedClock(DateTime now);
  ~FixedClock();
};

}  // namespace nfpa::test

namespace nfpa {
// How GoogleTest shows a Variant in a failed expectation.
inline void PrintTo(const Variant& v, std::ostream* os) {
  *os << debugString(v);
}
inline void PrintTo(const Opening& o, std::ostream* os) {
  *os << "{\"" << o.command << "\", location " << o.cursorLocation << ", type " << o.cursorType
      << ", lock " << o.lockType << ", options " << o.options << "}";
}
}  // namespace nfpa
