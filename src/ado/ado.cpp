/*
 * Implements the facade's Connection, Recordset and Command over a driver session, throwing Error
 * with the facade's numbers through the helpers below. A Connection owns the session and forwards
 * transactions and command texts to it. A Recordset runs its command on a given Connection or on
 * one it opens itself, keeps the whole answer, and checks a row position against it on every read.
 * A Command converts its parameters, runs on its Connection's session and hands the answer to a
 * fresh Recordset through adopt.
 */
#include "ado/ado.h"

#include <typeinfo>

#include "platform/errors.h"
#include "platform/text.h"

namespace nfpa {

namespace {
[[noreturn]] void adoError(long number, const char* description) {
  throw Error(number, description);
}
[[noreturn]] void closedError() {
  adoError(aderr::kObjectClosed, "Operation is not allowed when the object is closed.");
}
[[noreturn]] void noCurrentRecord() {
  adoError(aderr::kBofOrEof,
           "Either BOF or EOF is True, or the current record has been deleted. Requested "
           "operation requires a current record.");
}
}  // namespace

// ---- Connection ----------------------------------------------------------------------------

void Connection::Open(std::string_view connectionString, std::string_view, std::string_view, int) {
  // The refusal comes before ConnectionString is touched, so a second Open leaves the open session
  // and its string as they were.
  if (session_) adoError(aderr::kObjectOpen, "Operation is not allowed when the object is open.");
  if (!connectionString.empty()) ConnectionString = std::string(connectionString);
  session_ = drivers::connect(ConnectionString);
  // A new session does not know the observer, so it is attached again here; observer_ itself
  // survives Close.
  session_->observe(observer_);
}

void Connection::Close() {
  // Closing a closed connection raises 3704, while using one through session() raises 3709.
  if (!session_) closedError();
  session_.reset();
}

drivers::Session& Connection::session() {
  if (!session_)
    adoError(aderr::kConnectionUnusable,
             "The connection cannot be used to perform this operation. It is either closed or "
             "invalid in this context.");
  return *session_;
}

long Connection::BeginTrans() {
  session().begin(drivers::Access::Write, {});
  return 1;
}

void Connection::CommitTrans() {
  session().commit();
}

void Connection::RollbackTrans() {
  session().rollback();
}

drivers::Answer Connection::execute(std::string_view commandText, const drivers::KnownCall* known) {
  return session().execute(commandText, known);
}

void Connection::observe(ConnectionObserver* observer) {
  observer_ = observer;
  // While closed the observer is only stored, and Open passes it to the next session.
  if (session_) session_->observe(observer);
}

std::shared_ptr<Connection> asConnection(const Variant& v) {
  if (!v.isObject()) return nullptr;
  // Connection is final: comparing the dynamic type is enough, and every command asks.
  const std::shared_ptr<Object>& object = v.object();
  if (!object || typeid(*object) != typeid(Connection)) return nullptr;
  return std::static_pointer_cast<Connection>(object);
}

// ---- Recordset -----------------------------------------------------------------------------

void Recordset::Open(const Variant& source, const Variant& activeConnection, int cursorType,
                     int lockType, int options) {
  if (open_) adoError(aderr::kObjectOpen, "Operation is not allowed when the object is open.");
  // Text passes through as it is; any other Variant goes through toText first.
  if (source.isText())
    return Open(std::string_view(source.str()), activeConnection, cursorType, lockType, options);
  Open(std::string_view(toText(source)), activeConnection, cursorType, lockType, options);
}

void Recordset::Open(std::string_view command, const Variant& activeConnection, int cursorType,
                     int lockType, int options, const drivers::KnownCall* known) {
  if (open_) adoError(aderr::kObjectOpen, "Operation is not allowed when the object is open.");
  std::shared_ptr<Connection> connection = asConnection(activeConnection);
  if (!connection) {
    // A Variant that is neither a Connection nor text raises 3001, and so does blank text such as
    // "  ", which trims to empty.
    if (!activeConnection.isText() || text::trim(activeConnection.str()).empty())
      adoError(aderr::kWrongArguments,
               "Arguments are of the wrong type, are out of acceptable range, or are in "
               "conflict with one another.");
    connection = std::make_shared<Connection>(activeConnection.str());
    connection->Open();
  }
  if (ConnectionObserver* observer = connection->observer())
    observer->opened({std::string(command), CursorLocation, cursorType, lockType, options});
  adopt(connection->execute(command, known));
  // For a connection string asConnection gives null, so only a connection opened here differs and
  // is kept. It is kept only when a result set opened the Recordset; otherwise the local pointer
  // is its last owner and it is released on return.
  if (open_ && connection != asConnection(activeConnection)) own_connection_ = connection;
}

void Recordset::adopt(drivers::Answer answer) {
  if (answer) {
    data_ = std::move(*answer);
    open_ = true;
  } else {
    data_ = {};
    open_ = false;
  }
  // Position 0 with no rows means Eof is true at once.
  pos_ = 0;
}

void Recordset::requireOpen() const {
  if (!open_) closedError();
}

void Recordset::requireCurrent() const {
  requireOpen();
  if (pos_ >= data_.rows.size()) noCurrentRecord();
}

bool Recordset::Eof() const {
  requireOpen();
  return pos_ >= data_.rows.size();
}

bool Recordset::Bof() const {
  requireOpen();
  // True only for an empty answer, whatever the position, so after moving past the last row Bof
  // stays false.
  return data_.rows.empty();
}

long Recordset::RecordCount() const {
  requireOpen();
  return static_cast<long>(data_.rows.size());
}

const Variant& Recordset::Fields(std::string_view name) const {
  requireOpen();
  for (std::size_t c = 0; c < data_.columns.size(); ++c) {
    // The first matching column wins when names repeat. The current row is checked only once a
    // name matches, so an unknown name raises 3265 even at the end.
    if (text::equalsIgnoreCase(data_.columns[c], name)) {
      requireCurrent();
      return data_.rows[pos_][c];
    }
  }
  throw Error(aderr::kItemNotFound,
              "Item cannot be found in the collection corresponding to the requested name or "
              "ordinal: " +
                  std::string(name));
}

const std::vector<std::string>& Recordset::columns() const {
  requireOpen();
  return data_.columns;
}

void Recordset::MoveFirst() {
  requireOpen();
  if (data_.rows.empty()) noCurrentRecord();
  pos_ = 0;
}

void Recordset::MoveLast() {
  requireOpen();
  if (data_.rows.empty()) noCurrentRecord();
  // With 3 rows the position becomes 2.
  pos_ = data_.rows.size() - 1;
}

void Recordset::MoveNext() {
  // MoveNext past the last row raises 3021, so loops must test Eof before moving.
  requireCurrent();
  ++pos_;
}

Variant Recordset::GetRows() {
  return rowsFromHere(/*take=*/false);
}

Variant Recordset::TakeRows() {
  Variant rows = rowsFromHere(/*take=*/true);
  // The values are gone and the rows are cleared, so Eof is true at once and MoveFirst raises
  // 3021.
  data_.rows.clear();
  pos_ = 0;
  return rows;
}

Variant Recordset::rowsFromHere(bool take) {
  // At the end, or with no rows, this raises 3021 rather than giving an empty array.
  requireCurrent();
  const auto columns = static_cast<std::int32_t>(data_.columns.size());
  // With 5 rows at position 2, rows is 3 and the bounds are (0..columns-1, 0..2).
  const auto rows = static_cast<std::int32_t>(data_.rows.size() - pos_);
  // (column, row): a row's values lie side by side, as the answer holds them, so the answer's
  // values are the matrix's as they stand.
  std::vector<Variant> cells;
  if (take) {
    cells = data_.rows.takeValues(pos_);
  } else {
    cells.reserve(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    for (std::int32_t r = 0; r < rows; ++r)
      for (const Variant& v : data_.rows[pos_ + r]) cells.push_back(v);
  }
  // Afterwards Eof is true, and MoveFirst or MoveLast can go back except after TakeRows.
  pos_ = data_.rows.size();
  return Variant(SafeArray({{0, columns - 1}, {0, rows - 1}}, std::move(cells)));
}

void Recordset::Close() {
  requireOpen();
  open_ = false;
  data_ = {};
  pos_ = 0;
  // Dropping the Recordset's hold releases a connection it opened from a string; a Connection
  // object given by the caller was never held.
  own_connection_.reset();
}

// ---- Command -------------------------------------------------------------------------------

Parameter Command::CreateParameter(std::string name, int type, int direction, long size,
                                   Variant value) const {
  return Parameter{std::move(name), type, direction, size, std::move(value)};
}

namespace {
// A parameter's value converted to its declared type, as the platform converts it before the
// call: a text "77" given to an integer parameter travels as the number 77, and one that is
// not a number fails here. Null and empty travel as null whatever the type.
Variant typedValue(const Parameter& p) {
  if (p.Value.isNull() || p.Value.isEmpty()) return p.Value;
  switch (p.Type) {
    case adInteger:
      return Variant(static_cast<int>(toInt32(p.Value)));
    case adDouble:
      return Variant(toNumber(p.Value));
    case adVarChar:
      return Variant(toText(p.Value));
    default:
      // Types other than the three are passed on unconverted.
      return p.Value;
  }
}
}  // namespace

Recordset Command::Execute(int) {
  std::shared_ptr<Connection> connection = asConnection(ActiveConnection);
  // Unlike Recordset::Open, a connection string is not accepted here: only a Connection object.
  if (!connection)
    adoError(aderr::kConnectionUnusable,
             "The connection cannot be used to perform this operation. It is either closed or "
             "invalid in this context.");
  Recordset rs;
  // Only stored procedures send parameters; for any other CommandType, parameters_ is ignored.
  if (CommandType == adCmdStoredProc) {
    std::vector<drivers::TypedParameter> typed;
    for (const Parameter& p : parameters_) typed.push_back({p.Name, p.Type, typedValue(p)});
    // session() raises 3709 when the Connection is closed; a call with no result set leaves rs
    // closed.
    rs.adopt(connection->session().callProcedure(CommandText, typed));
  } else {
    rs.adopt(connection->execute(CommandText));
  }
  return rs;
}

}  // namespace nfpa
