// The database facade, in the shape the component's routines were written against:
// Connection, Recordset, Command with Parameters, and the constants they take.
//
// A client-side static cursor means the whole answer is fetched at once; this facade always
// works that way, so a Recordset is a snapshot that holds no engine resources once open.
// Errors are nfpa::Error with the numbers and texts operators know from the platform.
//
// Threads: a Connection, and the Recordsets and Commands that use it, belong to one thread at
// a time, as its session does (drivers/driver.h); a method call runs on its caller's thread from
// start to end, and the unit of work it opens is that thread's. Threads that work at once each
// open a Connection of their own. The observer of a Connection is attached, and told of its
// commands, on the thread that uses the connection.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/driver.h"
#include "platform/variant.h"

namespace nfpa {

// Cursor locations, cursor types, lock types, command types and options.
inline constexpr int adUseServer = 2;
inline constexpr int adUseClient = 3;
inline constexpr int adOpenUnspecified = -1;
inline constexpr int adOpenForwardOnly = 0;
inline constexpr int adOpenStatic = 3;
inline constexpr int adLockUnspecified = -1;
inline constexpr int adLockReadOnly = 1;
inline constexpr int adCmdUnspecified = -1;
inline constexpr int adCmdText = 1;
inline constexpr int adCmdStoredProc = 4;
inline constexpr int adOptionUnspecified = -1;
// Object states.
inline constexpr int adStateClosed = 0;
inline constexpr int adStateOpen = 1;
// Parameter data types and directions.
inline constexpr int adInteger = 3;
inline constexpr int adDouble = 5;
inline constexpr int adVarChar = 200;
inline constexpr int adParamInput = 1;

// Error numbers of the facade.
namespace aderr {
inline constexpr long kWrongArguments = 3001;
inline constexpr long kBofOrEof = 3021;
inline constexpr long kItemNotFound = 3265;
inline constexpr long kObjectClosed = 3704;
inline constexpr long kObjectOpen = 3705;
inline constexpr long kConnectionUnusable = 3709;
}  // namespace aderr

// What a Recordset was opened with on a connection: the command text and the option set.
struct Opening {
  std::string command;
  int cursorLocation = adUseServer;
  int cursorType = adOpenUnspecified;
  int lockType = adLockUnspecified;
  int options = adCmdUnspecified;
  bool operator==(const Opening&) const = default;
};

// An observer of a Connection's trace: the commands its session receives (drivers::TraceObserver)
// and the Recordsets opened on it, with the option set each was opened with (the commands keep
// the text only).
class ConnectionObserver : public drivers::TraceObserver {
 public:
  virtual void opened(const Opening&) {}
};

class Connection final : public Object {
 public:
  Connection() = default;
  explicit Connection(std::string connectionString)
      : ConnectionString(std::move(connectionString)) {}

  std::string ConnectionString;
  int CursorLocation = adUseServer;

  // Opens with the given connection string, or with ConnectionString when none is given.
  // User and password are for server engines; the embedded engine ignores them.
  void Open(std::string_view connectionString = {}, std::string_view user = {},
            std::string_view password = {}, int options = adOptionUnspecified);
  void Close();
  int State() const { return session_ ? adStateOpen : adStateClosed; }

  // The caller's own transaction, as ADO offers it. A method called inside it works in a
  // savepoint of its own and leaves what it wrote to the caller to commit or roll back. The
  // transaction holds the database's write lock from BeginTrans to its end, so that the
  // writing methods called inside it can write. BeginTrans answers the nesting level, 1.
  long BeginTrans();
  void CommitTrans();
  void RollbackTrans();

  // Runs a command text and gives the engine's answer (nullopt: no result set); `known` as
  // drivers::Session::execute takes it.
  drivers::Answer execute(std::string_view commandText, const drivers::KnownCall* known = nullptr);
  // The open session; error 3709 when the connection is closed.
  drivers::Session& session();

  // Attaches an observer of this connection (nullptr: none), which must outlive the
  // attachment; it stays attached across Close and Open. Attached by the thread that uses the
  // connection.
  void observe(ConnectionObserver* observer);
  ConnectionObserver* observer() const { return observer_; }

  std::string typeName() const override { return "Connection"; }
  std::optional<std::string> defaultValue() const override { return ConnectionString; }

 private:
  std::unique_ptr<drivers::Session> session_;
  ConnectionObserver* observer_ = nullptr;
};

class Recordset {
 public:
  int CursorLocation = adUseServer;

  // Opens the answer of `source` (a command text) on `activeConnection`: an open Connection
  // object, or a connection string, for which the Recordset opens a connection of its own and
  // keeps it until it is closed.
  void Open(const Variant& source, const Variant& activeConnection,
            int cursorType = adOpenUnspecified, int lockType = adLockUnspecified,
            int options = adCmdUnspecified);
  // The same with the command text as it stands, for the routines that build it themselves,
  // and with the procedure call it says when they know it (drivers::KnownCall).
  void Open(std::string_view command, const Variant& activeConnection,
            int cursorType = adOpenUnspecified, int lockType = adLockUnspecified,
            int options = adCmdUnspecified, const drivers::KnownCall* known = nullptr);
  // Adopts an answer already obtained (Command::Execute).
  void adopt(drivers::Answer answer);

  int State() const { return open_ ? adStateOpen : adStateClosed; }
  bool Eof() const;
  bool Bof() const;
  long RecordCount() const;

  // Value of a field of the current row, by name without regard to case. The reference holds
  // until the Recordset moves or closes: take a copy to keep the value longer.
  const Variant& Fields(std::string_view name) const;
  // Column names in the answer's order.
  const std::vector<std::string>& columns() const;

  void MoveFirst();
  void MoveLast();
  void MoveNext();

  // The rows from the current one to the end as a two-dimensional array indexed
  // (column, row), both from 0; afterwards the Recordset is at its end.
  Variant GetRows();
  // The same, handing the rows over instead of copying them: for a caller that closes the
  // Recordset next. Afterwards it is at its end, with no rows to go back to.
  Variant TakeRows();

  void Close();

 private:
  void requireOpen() const;
  void requireCurrent() const;
  Variant rowsFromHere(bool take);  // GetRows and TakeRows

  bool open_ = false;
  drivers::ResultSet data_;
  std::size_t pos_ = 0;
  std::shared_ptr<Connection> own_connection_;
};

struct Parameter {
  std::string Name;
  int Type = adVarChar;
  int Direction = adParamInput;
  long Size = 0;
  Variant Value;
};

class Command {
 public:
  Variant ActiveConnection;  // a Connection object
  std::string CommandText;
  int CommandType = adCmdText;

  Parameter CreateParameter(std::string name, int type, int direction, long size,
                            Variant value) const;
  std::vector<Parameter>& Parameters() { return parameters_; }

  // Runs the command; the Recordset is open when the command produced a result set. Parameter
  // values are first converted to their declared types (adInteger, adDouble, adVarChar).
  Recordset Execute(int options = adOptionUnspecified);

 private:
  std::vector<Parameter> parameters_;
};

// The Connection behind a Variant, or nullptr when it holds something else.
std::shared_ptr<Connection> asConnection(const Variant& v);

}  // namespace nfpa
