#include "drivers/odbc/odbc_driver.h"

#include <fmt/format.h>
#include <sql.h>
#include <sqlext.h>

#include <utf8.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "drivers/odbc/socket_watch.h"
#include "drivers/procedure_call.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace nfpa::drivers::odbc {

namespace {

constexpr std::string_view kCallsKey = "Procedure Calls";
constexpr std::string_view kConnectTimeoutKey = "Connect Timeout";
constexpr std::string_view kStatementTimeoutKey = "Statement Timeout";
constexpr std::string_view kLockTimeoutKey = "Lock Timeout";
constexpr std::string_view kResponseTimeoutKey = "Response Timeout";

// ---- Bounded waits -------------------------------------------------------------------------

// A wait the connection string may set: its key, unit and default. 0 is no limit.
struct Wait {
  std::string_view key;
  std::string_view unit;
  long fallback;
};

constexpr Wait kConnectWait{kConnectTimeoutKey, "s", 15};
constexpr Wait kStatementWait{kStatementTimeoutKey, "ms", 60000};
constexpr Wait kLockWait{kLockTimeoutKey, "ms", 30000};

// The wait for the server's answer to one command, which the client keeps itself: by default
// the statement's bound and a margin for the answer to arrive, so that on a server that runs it
// never comes before the server's own; no limit where statements have none.
constexpr long kResponseMargin = 10000;
constexpr long kMaxWait = 2147483647;
Wait responseWait(long statementMs) {
  return {kResponseTimeoutKey, "ms",
          statementMs == 0 ? 0 : std::min(statementMs + kResponseMargin, kMaxWait)};
}

// The wait the connection string sets, or its default: a whole number from 0 (no limit) to
// 2147483647; anything else is a clear error, raised before any connection is tried.
long waitOf(const ConnectionString& cs, const Wait& wait) {
  return cs.wholeNumber(wait.key, wait.fallback, kMaxWait,
                        wait.unit == "s" ? "seconds" : "milliseconds", "no limit");
}

// ---- Errors --------------------------------------------------------------------------------

// Every diagnostic record of a handle, as the driver gives them: the server's own message is
// among them. Records are joined with "; ". `firstState` receives the SQLSTATE of the first.
std::string diagnostics(SQLSMALLINT handleType, SQLHANDLE handle,
                        std::string* firstState = nullptr) {
  std::string out;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::string message(512, '\0');
    SQLRETURN rc = SQLGetDiagRec(handleType, handle, i, state, &native,
                                 reinterpret_cast<SQLCHAR*>(message.data()),
                                 static_cast<SQLSMALLINT>(message.size()), &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
      message.assign(static_cast<std::size_t>(length) + 1, '\0');
      rc = SQLGetDiagRec(handleType, handle, i, state, &native,
                         reinterpret_cast<SQLCHAR*>(message.data()),
                         static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (!SQL_SUCCEEDED(rc)) break;
    if (firstState && i == 1) *firstState = reinterpret_cast<const char*>(state);
    message.resize(std::min<std::size_t>(static_cast<std::size_t>(length), message.size()));
    // psqlODBC ends the server's message with ";\n" and its own remark: one line for a log.
    // Line breaks and tabs become single blanks.
    std::string line;
    for (char c : message) {
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
      if (c != ' ' || (!line.empty() && line.back() != ' ')) line += c;
    }
    message = std::move(line);
    while (!message.empty() && message.back() == ' ') message.pop_back();
    if (!out.empty()) out += "; ";
    out += message;
  }
  return out;
}

void check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view what) {
  if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
  std::string message = handle ? diagnostics(handleType, handle) : std::string();
  throwDatabaseError(message.empty() ? fmt::format("ODBC: {} failed", what) : message);
}

// ---- Values --------------------------------------------------------------------------------

// A call's value as a quoted literal of no type, which the server converts to the type the
// function declares for its parameter; NULL for null. Numbers are written with a point.
std::string untypedLiteral(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
      return "NULL";
    case VarType::Text:
      if (v.str().find('\0') != std::string::npos)
        throwDatabaseError("A text sent to the server holds a NUL character");
      return text::quoted(v.str());
    case VarType::Double:
      return text::quoted(text::formatNumber(v.dbl(), '.'));
    case VarType::Bool:
      return v.boolean() ? "'1'" : "'0'";
    default:
      return text::quoted(toText(v));
  }
}

}  // namespace

std::string driverConnectionString(std::string_view text) {
  std::string target =
      connectionStringWithout(text, {"Provider", kCallsKey, kConnectTimeoutKey,
                                     kStatementTimeoutKey, kLockTimeoutKey, kResponseTimeoutKey});
  // psqlODBC rolls a failed statement back alone by wrapping every statement of a transaction
  // in a savepoint of its own (SAVEPOINT before it, RELEASE after), its "level of rollback on
  // errors" 2. A unit of work makes a whole call all or nothing, and inside a caller's
  // transaction works in a savepoint of its own, so those savepoints only cost the server: the
  // level is 0 (the driver takes nothing back, the unit does), unless the caller says Protocol.
  const ConnectionString cs = ConnectionString::parse(text);
  const std::string driver = text::toUpper(cs.get("Driver").value_or(""));
  if (!cs.get("Protocol") && (driver.find("POSTGRESQL") != std::string::npos ||
                              driver.find("PSQLODBC") != std::string::npos))
    target += "Protocol=7.4-0;";
  return target;
}

std::string serverCallText(std::string_view name, std::span<const Variant* const> values,
                           bool functions) {
  std::string sql = functions ? "SELECT * FROM " : "EXEC ";
  sql += name;
  sql += functions ? "(" : " ";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) sql += ", ";
    sql += untypedLiteral(*values[i]);
  }
  if (functions) sql += ')';
  return sql;
}

namespace {

// Whether a SQLSTATE says that the transaction lost to another that ran at the same time: a
// serialization failure or a deadlock.
bool isConflict(std::string_view state) {
  return state == "40001" || state == "40P01";
}

bool isWholeType(SQLSMALLINT t) {
  return t == SQL_SMALLINT || t == SQL_INTEGER || t == SQL_TINYINT || t == SQL_BIGINT;
}
bool isNumberType(SQLSMALLINT t) {
  return t == SQL_DECIMAL || t == SQL_NUMERIC || t == SQL_REAL || t == SQL_FLOAT || t == SQL_DOUBLE;
}
bool isDateType(SQLSMALLINT t) {
  return t == SQL_TYPE_DATE || t == SQL_TYPE_TIMESTAMP || t == SQL_TYPE_TIME || t == SQL_DATE ||
         t == SQL_TIMESTAMP || t == SQL_TIME;
}

// ---- Session -------------------------------------------------------------------------------

// The handles of a session, released in reverse order however far the session got in opening:
// a session whose constructor throws is never destroyed, its members are.
struct Handles {
  Handles() = default;
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  ~Handles() {
    if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (connected) SQLDisconnect(dbc);
    if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  bool connected = false;
};

class OdbcSession final : public Session {
 public:
  explicit OdbcSession(const ConnectionString& cs) {
    check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h_.env), SQL_HANDLE_ENV, nullptr,
          "allocating the environment");
    check(
        SQLSetEnvAttr(h_.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_HANDLE_ENV, h_.env, "choosing ODBC 3");
    check(SQLAllocHandle(SQL_HANDLE_DBC, h_.env, &h_.dbc), SQL_HANDLE_ENV, h_.env,
          "allocating the connection");
    // The waits are read first: a bad value is an error before any connection is tried.
    const long connectSeconds = waitOf(cs, kConnectWait);
    statementMs_ = waitOf(cs, kStatementWait);
    lockMs_ = waitOf(cs, kLockWait);
    const long responseMs = waitOf(cs, responseWait(statementMs_));
    check(SQLSetConnectAttr(h_.dbc, SQL_ATTR_LOGIN_TIMEOUT,
                            reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connectSeconds)),
                            SQL_IS_UINTEGER),
          SQL_HANDLE_DBC, h_.dbc, "setting the connect timeout");
    // The driver manager gets the caller's pairs as they stand, less those that are ours.
    std::string target = driverConnectionString(cs.text());
    SQLRETURN rc = SQL_ERROR;
    const std::vector<StreamSocket> opened = socketsOpenedBy([&] {
      rc = SQLDriverConnect(h_.dbc, nullptr, reinterpret_cast<SQLCHAR*>(target.data()),
                            static_cast<SQLSMALLINT>(target.size()), nullptr, 0, nullptr,
                            SQL_DRIVER_NOPROMPT);
    });
    std::fill(target.begin(), target.end(), '\0');  // it may hold a password
    if (!SQL_SUCCEEDED(rc)) {
      // The reason may quote a value as the driver manager read it, password and all ("Can't
      // open lib 'X;PWD=y'"): connect() masks every password of the string in the message.
      std::string why = diagnostics(SQL_HANDLE_DBC, h_.dbc);
      throwDatabaseError(fmt::format("Cannot connect to {} ({}={}{}): {}",
                                     redactedConnectionString(cs.text()), kConnectTimeoutKey,
                                     connectSeconds, connectSeconds == 0 ? ", no time limit" : " s",
                                     why.empty() ? "the driver manager gave no reason" : why));
    }
    h_.connected = true;

    char name[128] = {};
    SQLSMALLINT length = 0;
    check(SQLGetInfo(h_.dbc, SQL_DBMS_NAME, name, sizeof name, &length), SQL_HANDLE_DBC, h_.dbc,
          "reading the server's name");
    dbmsName_ = name;
    if (auto calls = cs.get(kCallsKey)) {
      const std::string form = text::toUpper(*calls);
      if (form == "FUNCTION")
        functions_ = true;
      else if (form != "EXEC")
        throwDatabaseError(fmt::format("{} is EXEC or FUNCTION, not {}", kCallsKey, *calls));
    } else {
      functions_ = text::toUpper(dbmsName_) == "POSTGRESQL";
    }
    check(SQLAllocHandle(SQL_HANDLE_STMT, h_.dbc, &h_.stmt), SQL_HANDLE_DBC, h_.dbc,
          "allocating a statement");
    postgres_ = text::toUpper(dbmsName_) == "POSTGRESQL";
    if (postgres_ && responseMs > 0) watch(opened, std::chrono::milliseconds(responseMs));
    if (postgres_) {
      // Literals are written with an apostrophe doubled and nothing else escaped: the server
      // must read a backslash as a backslash, whatever its configuration says. No statement
      // runs, and no lock is waited for, without end: a call fails with the server's message
      // instead ("canceling statement due to statement timeout"). One round trip sets it all.
      run(
          fmt::format("SET standard_conforming_strings = on;SET client_encoding = 'UTF8';"
                      "SET statement_timeout = {};SET lock_timeout = {}",
                      statementMs_, lockMs_));
    }
  }

  std::string dbmsName() const override { return dbmsName_; }

  // ---- Transactions of a unit of work --------------------------------------------------------
  //
  // A transaction is the connection in manual-commit mode, ended by SQLEndTran. A caller that
  // turned manual commit on holds a transaction: the unit then takes a savepoint.

  bool inTransaction() override {
    SQLULEN mode = SQL_AUTOCOMMIT_ON;
    check(SQLGetConnectAttr(h_.dbc, SQL_ATTR_AUTOCOMMIT, &mode, 0, nullptr), SQL_HANDLE_DBC, h_.dbc,
          "reading the commit mode");
    return mode == SQL_AUTOCOMMIT_OFF;
  }

  void begin(Access access, const WriteKeys& keys) override {
    autocommit(false);
    try {
      if (postgres_) run(beginText(access, keys));
    } catch (...) {
      endTransaction(SQL_ROLLBACK);
      throw;
    }
  }

  void commit() override { endTransaction(SQL_COMMIT); }

  void rollback() override { endTransaction(SQL_ROLLBACK); }

  void savepoint() override { run("SAVEPOINT nfpa_unit"); }
  void releaseSavepoint() override { run("RELEASE SAVEPOINT nfpa_unit"); }
  void rollbackToSavepoint() override {
    run("ROLLBACK TO SAVEPOINT nfpa_unit");
    run("RELEASE SAVEPOINT nfpa_unit");
  }

 protected:
  // A server is sent text: a known call is translated from its text like any other.
  Answer doExecute(std::string_view commandText, const KnownCall*) override {
    if (commandText.find('\0') != std::string_view::npos)
      throwDatabaseError("A command text holds a NUL character");
    if (functions_ && parseProcedureCall(commandText, call_)) {
      values_.clear();
      for (const Variant& a : call_.arguments) values_.push_back(&a);
      return runCall();
    }
    return run(std::string(commandText));
  }

  // Parameters go in the order the caller created them, as ADO passes them to a server by
  // default; their names show in the trace only.
  Answer doCallProcedure(std::string_view name,
                         const std::vector<TypedParameter>& parameters) override {
    // The name is checked as a call text's name is, so that it carries nothing but a name.
    if (!parseProcedureCall("EXEC " + std::string(name), call_) || !call_.arguments.empty())
      throwDatabaseError(fmt::format("Not a procedure name: {}", name));
    values_.clear();
    for (const TypedParameter& p : parameters) values_.push_back(&p.value);
    return runCall();
  }

 private:
  // The lock every writing procedure of the reference database takes (support.sql), taken at
  // the call's first command and held to the end of its transaction: two calls that would write
  // the same rows run one after the other, each checking what the other committed. A writer
  // with keys takes that lock shared, with its own key locks in increasing order (the keys are
  // sorted, and every writer takes the database's lock first, so no two wait on each other in a
  // circle), and tells the procedures so for this transaction: they then leave the database's
  // lock alone. A writer without keys, or a procedure called outside the component, takes it
  // whole and waits for every keyed writer. A database whose procedures do not know the keys
  // (built before them) takes every writer whole: they would each want the lock whole. A reading
  // call sees one snapshot from its first statement on.
  std::string beginText(Access access, const WriteKeys& keys) {
    if (access == Access::Read) return "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ";
    if (keys.empty() || !keyedWrites()) return "SELECT pg_advisory_xact_lock(571512)";
    std::string sql =
        "SELECT pg_advisory_xact_lock_shared(571512), "
        "set_config('nfpa.keyed_write', 'on', true)";
    for (std::uint32_t key : keys)
      fmt::format_to(std::back_inserter(sql), ", pg_advisory_xact_lock(571512, {})",
                     static_cast<std::int32_t>(key));
    return sql;
  }

  bool keyedWrites() {
    if (!keyedWrites_) {
      // Every function of the schema that takes the lock lets a keyed writer leave it alone.
      const Answer a =
          run("SELECT CASE WHEN COUNT(*) > 0 AND COUNT(*) = COUNT(*) FILTER (WHERE prosrc LIKE "
              "'%nfpa.keyed_write%') THEN 1 ELSE 0 END FROM pg_proc WHERE pronamespace = "
              "current_schema()::regnamespace AND prosrc LIKE '%pg_advisory_xact_lock(571512)%'");
      keyedWrites_ = a && !a->rows.empty() && !a->rows[0].empty() && toNumber(a->rows[0][0]) == 1;
    }
    return *keyedWrites_;
  }

  // Sends the call of call_ with values_ in the server's form, which the trace shows: it is
  // not the text the session received.
  Answer runCall() {
    const std::string sql = serverCallText(call_.name, values_, functions_);
    sending(sql);
    return run(sql);
  }

  // Keeps the bound of Response Timeout on the connection's socket, found among those its
  // opening connected (drivers/odbc/socket_watch.h), and gives it to the system for TCP.
  void watch(const std::vector<StreamSocket>& opened, std::chrono::milliseconds bound) {
    const int fd = connectionSocket(opened, [&]() -> std::optional<TcpEnds> {
      const ResultSet ends =
          run("SELECT inet_client_port(), inet_server_port()").value_or(ResultSet{});
      if (ends.rows.empty() || ends.rows[0][0].isNull()) return std::nullopt;  // Unix domain
      return TcpEnds{toInt32(ends.rows[0][0]), toInt32(ends.rows[0][1])};
    });
    if (fd < 0)
      throwDatabaseError(fmt::format(
          "Cannot tell the connection's socket from the others of this process, which {}={} ms "
          "needs to abandon a connection whose server does not answer ({}=0 goes without)",
          kResponseTimeoutKey, bound.count(), kResponseTimeoutKey));
    boundTcp(fd, bound);
    watch_.emplace(fd, bound);
  }

  // What a command meets on an abandoned connection, and the command that outlived the bound.
  [[noreturn]] void abandoned() const {
    const long ms = static_cast<long>(watch_->bound().count());
    throwDatabaseError(fmt::format(
        "No answer from the server within {} ms: the connection is abandoned ({}={} ms)", ms,
        kResponseTimeoutKey, ms));
  }

  // The bound of one command: its whole answer within Response Timeout, or the connection is
  // abandoned. A command on a connection abandoned already fails at once.
  SocketWatch::Command bounded() {
    if (watch_ && watch_->abandoned()) abandoned();
    return SocketWatch::Command(watch_ ? &*watch_ : nullptr);
  }

  // Runs one command and reads its first result set whole.
  Answer run(const std::string& sql) {
    const SocketWatch::Command command = bounded();
    SQLFreeStmt(h_.stmt, SQL_CLOSE);
    SQLRETURN rc = SQLExecDirect(h_.stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.data())),
                                 static_cast<SQLINTEGER>(sql.size()));
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) failed(rc);
    if (rc == SQL_NO_DATA) return std::nullopt;  // a write that touched no row
    SQLSMALLINT columns = 0;
    // The first result set: a server may answer counts of written rows before it.
    for (;;) {
      check(SQLNumResultCols(h_.stmt, &columns), SQL_HANDLE_STMT, h_.stmt, "counting columns");
      if (columns > 0) break;
      rc = SQLMoreResults(h_.stmt);
      check(rc, SQL_HANDLE_STMT, h_.stmt, "moving to the next result");
      if (rc == SQL_NO_DATA) return std::nullopt;
    }
    ResultSet answer;
    std::vector<std::string> names;
    std::vector<SQLSMALLINT> types(static_cast<std::size_t>(columns));
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
      SQLCHAR name[256] = {};
      SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      check(SQLDescribeCol(h_.stmt, c, name, sizeof name, &nameLength, &type, &size, &digits,
                           &nullable),
            SQL_HANDLE_STMT, h_.stmt, "describing a column");
      names.emplace_back(reinterpret_cast<char*>(name));
      types[static_cast<std::size_t>(c - 1)] = type;
    }
    answer.columns = std::move(names);
    if (functions_ && columns == 1 && typeName(1) == "void") {
      SQLFreeStmt(h_.stmt, SQL_CLOSE);
      return std::nullopt;  // a function that returns nothing
    }
    for (;;) {
      rc = SQLFetch(h_.stmt);
      check(rc, SQL_HANDLE_STMT, h_.stmt, "fetching a row");
      if (rc == SQL_NO_DATA) break;
      for (SQLSMALLINT c = 1; c <= columns; ++c)
        answer.rows.emplace(value(c, types[static_cast<std::size_t>(c - 1)]));
      answer.rows.endRow();
    }
    SQLFreeStmt(h_.stmt, SQL_CLOSE);
    return answer;
  }

  // A command the server refused: its message, and for a wait that ran out the key that
  // bounds it, so that the operator knows which limit to raise.
  [[noreturn]] void failed(SQLRETURN rc) {
    if (watch_ && watch_->abandoned()) abandoned();
    std::string state;
    std::string message = diagnostics(SQL_HANDLE_STMT, h_.stmt, &state);
    if (message.empty()) message = fmt::format("ODBC: running a command failed ({})", rc);
    if (postgres_ && state == "57014" && message.find("statement timeout") != std::string::npos)
      message += fmt::format(" ({}={} ms)", kStatementTimeoutKey, statementMs_);
    else if (postgres_ && state == "55P03" && message.find("lock timeout") != std::string::npos)
      message += fmt::format(" ({}={} ms)", kLockTimeoutKey, lockMs_);
    if (postgres_ && isConflict(state)) throwDatabaseConflict(message);
    throwDatabaseError(message);
  }

  std::string typeName(SQLUSMALLINT column) {
    char name[64] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLColAttribute(h_.stmt, column, SQL_DESC_TYPE_NAME, name, sizeof name,
                                       &length, nullptr)))
      return {};
    return name;
  }

  Variant value(SQLUSMALLINT c, SQLSMALLINT type) {
    SQLLEN indicator = 0;
    if (isWholeType(type)) {
      std::int64_t v = 0;
      check(SQLGetData(h_.stmt, c, SQL_C_SBIGINT, &v, sizeof v, &indicator), SQL_HANDLE_STMT,
            h_.stmt, "reading a value");
      if (indicator == SQL_NULL_DATA) return Variant::null();
      if (v >= std::numeric_limits<std::int32_t>::min() &&
          v <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<int>(v));
      return Variant(static_cast<double>(v));
    }
    if (isNumberType(type)) {
      double v = 0;
      check(SQLGetData(h_.stmt, c, SQL_C_DOUBLE, &v, sizeof v, &indicator), SQL_HANDLE_STMT,
            h_.stmt, "reading a value");
      if (indicator == SQL_NULL_DATA) return Variant::null();
      // A whole value of a decimal column comes as a whole number, as the embedded engine
      // gives it (it keeps such a value as an integer): a tare of 2230 reads the same on both.
      if ((type == SQL_DECIMAL || type == SQL_NUMERIC) && v == std::trunc(v) &&
          v >= std::numeric_limits<std::int32_t>::min() &&
          v <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<int>(v));
      return Variant(v);
    }
    if (isDateType(type)) {
      SQL_TIMESTAMP_STRUCT t = {};
      check(SQLGetData(h_.stmt, c, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &indicator), SQL_HANDLE_STMT,
            h_.stmt, "reading a value");
      if (indicator == SQL_NULL_DATA) return Variant::null();
      return Variant(DateTime{t.year, t.month, t.day, t.hour, t.minute, t.second});
    }
    if (type == SQL_BIT) {
      unsigned char v = 0;
      check(SQLGetData(h_.stmt, c, SQL_C_BIT, &v, sizeof v, &indicator), SQL_HANDLE_STMT, h_.stmt,
            "reading a value");
      if (indicator == SQL_NULL_DATA) return Variant::null();
      return Variant(v != 0);
    }
    // Text, read in pieces: SQLGetData leaves a terminating NUL in each piece.
    std::string s;
    char buffer[4096];
    for (;;) {
      SQLRETURN rc = SQLGetData(h_.stmt, c, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
      if (rc == SQL_NO_DATA) break;
      check(rc, SQL_HANDLE_STMT, h_.stmt, "reading a value");
      if (indicator == SQL_NULL_DATA) return Variant::null();
      if (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer)) {
        s.append(buffer, sizeof buffer - 1);
        continue;
      }
      s.append(buffer, static_cast<std::size_t>(indicator));
      break;
    }
    if (!utf8::is_valid(s.begin(), s.end())) s = utf8::replace_invalid(s);
    return Variant(std::move(s));
  }

  void autocommit(bool on) {
    check(
        SQLSetConnectAttr(h_.dbc, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                          SQL_IS_UINTEGER),
        SQL_HANDLE_DBC, h_.dbc, "setting the commit mode");
  }

  // Ends the transaction and goes back to committing every statement. The commit mode is set
  // back even when the end failed, so that a later call does not find a transaction it never
  // opened; a failed commit has left nothing committed.
  void endTransaction(SQLSMALLINT completion) {
    const SocketWatch::Command command = bounded();
    SQLFreeStmt(h_.stmt, SQL_CLOSE);
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, h_.dbc, completion);
    std::string why, state;
    if (!SQL_SUCCEEDED(rc)) why = diagnostics(SQL_HANDLE_DBC, h_.dbc, &state);
    if (!SQL_SUCCEEDED(rc) && completion == SQL_COMMIT)
      SQLEndTran(SQL_HANDLE_DBC, h_.dbc, SQL_ROLLBACK);
    SQLSetConnectAttr(h_.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                      SQL_IS_UINTEGER);
    if (!SQL_SUCCEEDED(rc) && watch_ && watch_->abandoned()) abandoned();
    if (!SQL_SUCCEEDED(rc) && postgres_ && isConflict(state) && !why.empty())
      throwDatabaseConflict(why);  // a serializable transaction refused at its commit
    if (!SQL_SUCCEEDED(rc))
      throwDatabaseError(why.empty()
                             ? std::string(completion == SQL_COMMIT ? "ODBC: the commit failed"
                                                                    : "ODBC: the rollback failed")
                             : why);
  }

  Handles h_;
  // The watch over the connection's socket (Response Timeout), after the handles: it ends
  // before they close the socket.
  std::optional<SocketWatch> watch_;
  long statementMs_ = 0;  // the session's waits (PostgreSQL)
  long lockMs_ = 0;
  bool postgres_ = false;
  std::optional<bool> keyedWrites_;  // the procedures know the writers' keys (keyedWrites())
  bool functions_ = false;           // procedures are functions: calls are rewritten
  std::string dbmsName_;
  ProcedureCall call_;                  // the call being run, parsed from its command text
  std::vector<const Variant*> values_;  // its values, in call order
};

}  // namespace

std::unique_ptr<Session> open(const ConnectionString& cs) {
  return std::make_unique<OdbcSession>(cs);
}

Engine engine() {
  return {"ODBC", open};
}

}  // namespace nfpa::drivers::odbc
