// The error log writer: one row in LOG_MSG per logged failure.
//
// It is the only place where the component writes SQL of its own besides the two system
// parameter queries, and the only place where the dialect matters. It never disturbs its
// caller: it returns nothing and no error of its own reaches the routine that logs.
//
// A row that cannot be written (the table missing, a lock not granted in time, the connection
// lost) is not dropped in silence: it is kept, with the engine's error, by the LostLogRows that
// the host opened on the calling thread around the call, and the host tells of it. Nothing of
// this changes the method's result or message.
#pragma once

#include <string>
#include <vector>

#include "platform/variant.h"

namespace nfpa {

class UnitOfWork;

// dialect, connection, user id, message type (callers pass 1) and the text to log. Inside a
// method's unit of work (`unit`, the call context's), a row for the unit's connection is written
// once the unit has ended, committed or taken back, so that a rollback does not take it back;
// without one it is written at once.
void gGrava_Log_Msg(const Variant& dialect, const Variant& connection, const Variant& user,
                    const Variant& messageType, const Variant& text, UnitOfWork* unit = nullptr);

// One log insert the writer built: the statement, and the text its row holds (MSG01 to MSG05
// joined), which is what a host is told of a row that could not be written.
struct LogInsert {
  std::string command;
  std::string text;
};

// Sends a log insert on the connection. An error is kept by the thread's LostLogRows, if any,
// and goes no further.
void sendLogCommand(const Variant& connection, const LogInsert& insert) noexcept;

// A log row that could not be written: the text it would have held and the engine's error.
struct LostLogRow {
  std::string text;
  std::string error;
};

// "LOG_MSG row not written (ERROR): TEXT", the row as hosts tell of it.
std::string describe(const LostLogRow& row);

// While it lives, keeps the log rows that the log writer could not write on the thread that
// made it: a host opens one around a call (a call runs on its caller's thread from start to
// end, the rows its unit of work sends after it ends included) and reads it afterwards. A
// collector made inside another stands in for it until it ends. Collectors end in the reverse
// order of their making, on the thread that made them.
class LostLogRows {
 public:
  LostLogRows();
  ~LostLogRows();
  LostLogRows(const LostLogRows&) = delete;
  LostLogRows& operator=(const LostLogRows&) = delete;

  const std::vector<LostLogRow>& rows() const { return rows_; }
  // The rows the log writer wrote or tried to write meanwhile, kept or not: the failures the
  // call logged. A host tells a failure that left its detail in the log (a technical one) from
  // a refusal by a rule, which logs nothing.
  std::size_t logged() const { return logged_; }
  bool empty() const { return rows_.empty(); }

  // The log writer's: keeps `row` in the thread's innermost collector; with none open, the
  // row is gone as before.
  static void keep(LostLogRow row) noexcept;
  // The log writer's: one more row written or tried, in every collector open on the thread.
  static void count() noexcept;

 private:
  std::vector<LostLogRow> rows_;
  std::size_t logged_ = 0;
  LostLogRows* outer_;
};

}  // namespace nfpa
