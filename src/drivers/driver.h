// The driver interface: what a database engine must do for the database facade
// (ado/ado.h). One folder per engine implements it; the facade chooses the engine by
// the Provider key of the connection string. A driver knows nothing of invoices.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/procedure_call.h"
#include "drivers/rows.h"
#include "platform/variant.h"

namespace nfpa::drivers {

// ADO-style "key=value;key=value" pairs, read as ODBC reads them: a value in braces ("{a;b}",
// "}}" for a brace inside) may hold ';', and so may one in quotes ('a;b' or "a;b", the quote
// doubled or after a backslash for one inside), as libpq's users write them. Keys are matched
// without regard to case; values keep their blanks inside but not around them, and are read
// without their braces or quotes.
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

// `value` written as the value of a pair of a connection string, so that ConnectionString reads
// it back as it is: as it stands when it would be (no ';' in it, no quote or brace first, no
// blank at either end), else in double quotes, a quote or a backslash inside doubled: a;"b"
// is written "a;""b""".
std::string connectionStringValue(std::string_view value);

// The embedded engine's connection string for the database file `file` (or :memory:NAME):
// Provider=SQLite;Data Source=FILE, the file written by connectionStringValue, so that a path
// holding ';' or quotes opens that very file.
std::string sqliteConnectionString(std::string_view file);

// The column names of an answer, read as a vector. An engine that keeps its prepared
// statements gives every answer of one statement the same names, shared rather than copied: a
// reading call answers some thirty columns at every call.
class ColumnNames {
 public:
  ColumnNames() = default;
  ColumnNames(std::vector<std::string> names)  // NOLINT(google-explicit-constructor)
      : names_(std::make_shared<const std::vector<std::string>>(std::move(names))) {}

  const std::vector<std::string>& get() const { return names_ ? *names_ : none(); }
  operator const std::vector<std::string>&() const { return get(); }  // NOLINT
  std::size_t size() const { return get().size(); }
  bool empty() const { return get().empty(); }
  const std::string& operator[](std::size_t i) const { return get()[i]; }
  auto begin() const { return get().begin(); }
  auto end() const { return get().end(); }
  friend bool operator==(const ColumnNames& a, const std::vector<std::string>& b) {
    return a.get() == b;
  }

 private:
  static const std::vector<std::string>& none() {
    static const std::vector<std::string> empty;
    return empty;
  }
  std::shared_ptr<const std::vector<std::string>> names_;
};

// An answer with a result set: its column names and rows of values.
struct ResultSet {
  ColumnNames columns;
  Rows rows;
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

// What a writing transaction will write, named by keys (numbers: workflow/write_keys.h says
// what they name). An engine that can lock less than the whole database lets two writers whose
// keys all differ run side by side; writers that share a key, and every writer without keys,
// run one after the other. Equal keys must mean "may touch the same rows"; a key shared by
// chance costs only the wait. Empty: the whole database.
using WriteKeys = std::vector<std::uint32_t>;

// What an observer of the trace is told of the commands a session runs: the commands its caller
// sent, as the caller sent them (a procedure called by name as "{call NAME(name=literal, ...)}"),
// and, where an engine sends its server another text for one of them, that text. The statements
// a unit of work adds around them (Session::begin() and the rest) and those an engine runs for
// itself are not shown, nor is a command whose unit of work could not open (the thread's
// command hook, below, failed): it never reached the engine.
class TraceObserver {
 public:
  virtual ~TraceObserver() = default;
  // A command as the session received it, before it runs. An exception raised here fails the
  // command before it reaches the database (the tests inject failures this way).
  virtual void received(std::string_view command) = 0;
  // The text the engine sends its server for the command just received, when it is not that
  // command: the ODBC engine sends PostgreSQL a procedure call as SELECT * FROM NAME(...). The
  // embedded engine runs what it receives and never calls this.
  virtual void sent(std::string_view) {}
};

// One open connection of an engine. A session owns its engine's handle and closes it when
// destroyed, so it is neither copied nor moved: a copy would close the handle a second time,
// and a moved-from session would be left without one. Sessions travel by unique_ptr.
//
// The trace is the base class's duty: execute() and callProcedure() tell the observers and only
// then hand the command to the engine (doExecute(), doCallProcedure()), so that no engine can
// forget it. With no observer attached, the only cost is a test of two pointers: nothing is kept
// and nothing is copied.
//
// Before either tells the observers, the thread's command hook runs (setCommandHook, below): a
// unit of work opens there, so that an observer finds it open at the first command.
//
// Threads: a session is used by one thread at a time; it guards none of its state (its caches,
// its observer, its transaction), and its observer is attached by the thread that uses it.
// Different sessions, of one database or of several, may be used from different threads at
// once: the engines order their writers themselves (the embedded engine's writer queue and
// lock, a server's own locks). The registry of engines may be used from any thread; a
// TraceScope (below) is begun and ended while no other thread runs a command.
class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  virtual ~Session() = default;

  // Runs a command text: plain SQL, or "EXEC"/"EXECUTE" name and literal arguments for a
  // stored procedure. Errors are nfpa::Error with the engine's message. `known`, when given, is
  // the procedure call the text says as its caller built it (procedure_call.h): an engine may
  // bind its values instead of reading the text back.
  Answer execute(std::string_view commandText, const KnownCall* known = nullptr);

  // Runs a stored procedure by name with typed parameters bound by name.
  Answer callProcedure(std::string_view name, const std::vector<TypedParameter>& parameters);

  // The database product, as the engine names it ("SQLite", "PostgreSQL", ...).
  virtual std::string dbmsName() const = 0;

  // Attaches an observer of this session's commands (nullptr: none), which must outlive the
  // attachment. The observers of every session of the process are attached by a TraceScope.
  void observe(TraceObserver* observer) { observer_ = observer; }

  // ---- Transactions of a unit of work (db/unit_of_work.h) ----------------------------------
  //
  // These statements are the unit's, not the caller's: the trace does not show them.

  // Whether a transaction is open on the session: one of its caller's, or a unit's.
  virtual bool inTransaction() = 0;
  // Opens a transaction. Write takes the engine's write lock first, waiting for it as any
  // statement waits, so that what the unit checks and what it writes see the same database;
  // Read reads one snapshot. A writer's `keys` (WriteKeys) may narrow the lock; an engine that
  // locks the whole database for every writer does not look at them.
  virtual void begin(Access access, const WriteKeys& keys) = 0;
  virtual void commit() = 0;
  // Takes the transaction back; the session is then out of any transaction.
  virtual void rollback() = 0;
  // The same inside a transaction the session's caller holds: a savepoint of the unit's own.
  virtual void savepoint() = 0;
  virtual void releaseSavepoint() = 0;
  virtual void rollbackToSavepoint() = 0;

  // Whether a command of the session failed with a ConflictError (platform/errors.h), raised
  // by the engine or by an observer, since the last clearConflict(): its transaction ran at the
  // same time as another one and lost, and can only be taken back.
  bool conflicted() const { return conflicted_; }
  void clearConflict() { conflicted_ = false; }

 protected:
  // The engine's own work for execute() and callProcedure(), which have told the observers.
  virtual Answer doExecute(std::string_view commandText, const KnownCall* known) = 0;
  virtual Answer doCallProcedure(std::string_view name,
                                 const std::vector<TypedParameter>& parameters) = 0;

  // Tells the observers the text the engine is about to send its server for the command it is
  // running, when that text is not the command it received (TraceObserver::sent).
  void sending(std::string_view text) const;

 private:
  TraceObserver* observer_ = nullptr;
  bool conflicted_ = false;
};

// ---- The command hook --------------------------------------------------------------------------
//
// A method's unit of work (db/unit_of_work.h) opens at the first command its call sends, not at
// its start, so that a call that fails on a check that needs no database answers at once,
// whatever other writers hold. The hook is how: a function of the thread that execute() and
// callProcedure() of every session, on whichever connection, run first, before the observers
// are told and the engine runs the command. An exception it raises fails the command. A call
// runs on its caller's thread from start to end, so the hook is the thread's.
using CommandHook = void (*)();

// Sets this thread's command hook (nullptr: none).
void setCommandHook(CommandHook hook);

// This thread's command hook withdrawn for the life of the scope, and put back at its end: for
// commands that must not set it off (the log writer's own rows).
class WithoutCommandHook {
 public:
  WithoutCommandHook();
  ~WithoutCommandHook();
  WithoutCommandHook(const WithoutCommandHook&) = delete;
  WithoutCommandHook& operator=(const WithoutCommandHook&) = delete;

 private:
  CommandHook withdrawn_;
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

// The "key=value" pairs of a connection string as they stand, split at the ';' between them
// (not at one inside braces or quotes, ConnectionString).
std::vector<std::string_view> splitConnectionPairs(std::string_view text);

// The connection string without the pairs whose key is one of `keys` (compared without regard
// to case) and without empty pairs; every pair kept is followed by ';'.
std::string connectionStringWithout(std::string_view text,
                                    std::initializer_list<std::string_view> keys);

// The connection string with every password replaced by "***": what a message or a log may
// show of it. A password is the value of a PWD or Password key (any case, and any key ending in
// "password"), whole as ConnectionString reads it (braced or quoted, ';' and all); the value of
// such a setting inside any other value (psqlODBC's pqopt={host=x password=y}, the braced
// Driver={X;PWD=y} a driver manager echoes); and the password of a URI in any value
// (Database=postgresql://user:password@host/db).
std::string redactedConnectionString(std::string_view text);

// A message about the connection string (a driver's, a driver manager's) with every password
// of the string (redactedConnectionString) replaced by "***" wherever it stands, as written or
// as read: a driver manager says "Can't open lib 'X;PWD=y'" for Driver={X;PWD=y}. connect()
// masks the message of every connection it cannot open so.
std::string redactedMessage(std::string_view message, std::string_view connectionString);

// How a trace shows a procedure called by name: "{call NAME(name=literal, ...)}".
std::string procedureTraceText(std::string_view name,
                               const std::vector<TypedParameter>& parameters);

// Registers a further engine, or another one under an engine's name, at run time (a host or a
// test); Provider names are compared without regard to case.
void registerDriver(std::string provider, Factory factory);

// Opens a session for a connection string; an unknown or missing provider is an error. The
// message of every error it raises shows no password of the string (redactedMessage).
std::unique_ptr<Session> connect(std::string_view connectionString);

// Attaches an observer to every session of the process for the life of the scope: the
// command-line tool's --trace, and tests that watch the sessions a call opens for itself. A
// scope begun inside another stands in for it until it ends. Begin and end a scope while no
// other thread runs a command: a command that runs meanwhile on another thread may or may not
// be shown, and one that is being shown when the scope ends would use an observer that is gone.
class TraceScope {
 public:
  explicit TraceScope(TraceObserver& observer);
  // An observer of the commands received, as a function.
  explicit TraceScope(std::function<void(std::string_view)> received);
  ~TraceScope();
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  std::unique_ptr<TraceObserver> own_;  // the observer made of a function
  TraceObserver* observer_;
  TraceObserver* outer_;  // the scope's observer that this one stands in for
};

}  // namespace nfpa::drivers
