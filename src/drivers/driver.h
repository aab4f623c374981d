// The driver interface: what a database engine must do for the database facade
// (ado/ado.h). One folder per engine implements it; the facade chooses the engine by
// the Provider key of the connection string. A driver knows nothing of invoices.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"

namespace nfpa::drivers {

// ADO-style "key=value;key=value" pairs. Keys are matched without regard to case; values keep
// their blanks inside but not around them.
class ConnectionString {
 public:
  static ConnectionString parse(std::string_view text);
  std::optional<std::string> get(std::string_view key) const;
  // The value of `key` as a whole number from 0 to `maximum`, or `fallback` when the key is not
  // there. Anything else is an error naming the key, its unit and, when there is one, what 0
  // means ("KEY is a whole number of UNIT from 0 (ZERO) to MAXIMUM, not "VALUE"").
  long wholeNumber(std::string_view key, long fallback, long maximum, std::string_view unit,
                   std::string_view zeroMeans = {}) const;
  const std::string& text() const { return text_; }

 private:
  struct Less {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  std::string text_;
  std::map<std::string, std::string, Less> values_;
};

// An answer with a result set: its column names and rows of values.
struct ResultSet {
  std::vector<std::string> columns;
  std::vector<std::vector<Variant>> rows;
};

// No value: the command produced no result set.
using Answer = std::optional<ResultSet>;

struct TypedParameter {
  std::string name;  // as the caller named it; a leading "@" or ":" is not part of the name
  int type = 0;      // ADO data type constant
  Variant value;
};

// What a unit of work does with the database.
enum class Access { Read, Write };

// One open connection of an engine. A session owns its engine's handle and closes it when
// destroyed, so it is neither copied nor moved: a copy would close the handle a second time,
// and a moved-from session would be left without one. Sessions travel by unique_ptr.
//
// Threads: a session is used by one thread at a time; it guards none of its state (its caches,
// its trace, its transaction). Different sessions, of one database or of several, may be used
// from different threads at once: the engines order their writers themselves (the embedded
// engine's writer queue and lock, a server's own locks). The registry of engines and the trace
// listener below may be used from any thread.
class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  virtual ~Session() = default;

  // Runs a command text: plain SQL, or "EXEC"/"EXECUTE" name and literal arguments for a
  // stored procedure. Errors are nfpa::Error with the engine's message.
  virtual Answer execute(std::string_view commandText) = 0;

  // Runs a stored procedure by name with typed parameters bound by name.
  virtual Answer callProcedure(std::string_view name,
                               const std::vector<TypedParameter>& parameters) = 0;

  // The database product, as the engine names it ("SQLite", "PostgreSQL", ...).
  virtual std::string dbmsName() const = 0;

  // ---- Transactions of a unit of work (db/unit_of_work.h) ----------------------------------
  //
  // These statements are the unit's, not the caller's: the trace does not show them.

  // Whether a transaction is open on the session: one of its caller's, or a unit's.
  virtual bool inTransaction() = 0;
  // Opens a transaction. Write takes the engine's write lock first, waiting for it as any
  // statement waits, so that what the unit checks and what it writes see the same database;
  // Read reads one snapshot.
  virtual void begin(Access access) = 0;
  virtual void commit() = 0;
  // Takes the transaction back; the session is then out of any transaction.
  virtual void rollback() = 0;
  // The same inside a transaction the session's caller holds: a savepoint of the unit's own.
  virtual void savepoint() = 0;
  virtual void releaseSavepoint() = 0;
  virtual void rollbackToSavepoint() = 0;

  // The command texts this session received, in order (a procedure called by name appears
  // as "{call NAME(name=literal, ...)}"); the oldest half is dropped past kTraceLimit.
  static constexpr std::size_t kTraceLimit = 8192;
  const std::vector<std::string>& trace() const { return trace_; }
  void clearTrace() { trace_.clear(); }

 protected:
  void record(std::string_view commandText);

 private:
  std::vector<std::string> trace_;
};

using Factory = std::function<std::unique_ptr<Session>(const ConnectionString&)>;

// What an engine gives the registry: the Provider name it answers to and how it opens a
// session. Every folder src/drivers/NAME/ is one engine and defines
//
//   Engine nfpa::drivers::NAME::engine();
//
// The build lists the folders (cmake/engines.cmake), and the registry holds every engine of
// the list from its first use: adding an engine touches nothing outside its folder.
struct Engine {
  std::string provider;
  Factory open;
};

// The "key=value" pairs of a connection string as they stand, split at the ';' between them;
// a value in braces ("PWD={a;b}", "}}" for a brace inside) may hold ';'.
std::vector<std::string_view> splitConnectionPairs(std::string_view text);

// The key of one "key=value" pair, trimmed (the whole pair when it has no '=').
std::string_view connectionKey(std::string_view pair);

// The connection string without the pairs whose key is one of `keys` (compared without regard
// to case) and without empty pairs; every pair kept is followed by ';'.
std::string connectionStringWithout(std::string_view text,
                                    std::initializer_list<std::string_view> keys);

// The connection string with every password replaced by "***": what a message or a log may
// show of it. That is the value of a PWD or Password key (any case, blanks around the key
// allowed, a braced value whole), and the value of a password or pwd setting inside any other
// value, such as psqlODBC's pqopt={host=x password=y} (a quoted value whole).
std::string redactedConnectionString(std::string_view text);

// How a trace shows a procedure called by name: "{call NAME(name=literal, ...)}".
std::string procedureTraceText(std::string_view name,
                               const std::vector<TypedParameter>& parameters);

// Registers a further engine, or another one under an engine's name, at run time (a host or a
// test); Provider names are compared without regard to case.
void registerDriver(std::string provider, Factory factory);

// Opens a session for a connection string; an unknown or missing provider is an error.
std::unique_ptr<Session> connect(std::string_view connectionString);

// Process-wide listener that sees every command text any session receives (the command-line
// tool prints them). Pass an empty function to remove it.
void setTraceListener(std::function<void(std::string_view)> listener);

}  // namespace nfpa::drivers
