// The one way the component runs a stored procedure.
//
// About forty-five routines each call one procedure and differ only in what this record
// states: the command prefix and arguments, the option set, which checks apply and how a
// failed status is reported, the failure text and labels, and the columns read back. The
// common steps live in callProcedure:
//
//   1. result false, trap armed          5. end of data: accept, logged failure or a message
//   2. build the command text            6. status "retorno" (number normaliser), non-zero or
//   3. open a client-side result set        positive test; procedure message, logged, or both
//   4. state check (no result set)       7. read the out-values   8. close, release, true
//
// A logged failure sets the message to the failure text, logs it followed by the check's
// label (plus " No Nº 0)" when the label ends in " : ") and the command text, and shows that
// detail to user 1. Unexpected errors go to the routine's trap, whose detail ends with the
// command text as far as it had been built.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "db/context.h"
#include "platform/ado.h"
#include "platform/variant.h"

namespace nfpa {

enum class OptionSet {
  Reading,  // client cursor, static, read-only
  Writing,  // client cursor, the rest unspecified
};

enum class NoRow {
  Accept,         // nothing found: success, out-values untouched
  LoggedFailure,  // "Fim de Arquivo"
  Message,        // the record's noRowMessage, not logged
};

enum class StatusTest {
  None,
  NonZero,   // any value other than 0 fails
  Positive,  // a value greater than 0 fails
};

enum class StatusFailure {
  ProcedureMessage,  // Msg_Ret becomes the message; nothing logged
  Logged,            // the failure text, logged with the status label
  Both,              // Msg_Ret (or the failure text when empty), logged as well
};

struct Procedure {
  std::string_view routine = {};  // e.g. "mConsulta_Lista_Emb_Dest_PA"
  std::string_view prefix = {};   // e.g. "EXECUTE SP_512_CON_EMB_DEST_PA "
  OptionSet options = OptionSet::Reading;
  std::string_view failureText = {};       // of the error trap
  std::string_view checkFailureText = {};  // of the logged checks, when it differs
  bool stateCheck = false;
  NoRow noRow = NoRow::Accept;
  std::string_view noRowMessage = {};
  StatusTest status = StatusTest::None;
  StatusFailure statusFailure = StatusFailure::Logged;
  std::string_view separator = ", ";
  // Labels of the logged checks and of the trap; empty means the usual form for the routine:
  // " - k512NFPA.<routine> -( State = 0 ) : SQL = ", "...-(Fim de Arquivo) : SQL = ",
  // "...-( Retorno <> 10 ) : SQL = " and " - k512NFPA.<routine> -(".
  std::string_view stateLabel = {};
  std::string_view endOfDataLabel = {};
  std::string_view statusLabel = {};
  std::string_view errorLabel = {};
};

// Appends the arguments of a command, each as the literal its builder gives, separated by the
// record's separator.
class Arguments {
 public:
  Arguments(std::string& command, std::string_view separator)
      : command_(command), separator_(separator) {}

  Arguments& number(const Variant& v);   // numeric literal
  Arguments& text(const Variant& v);     // text literal
  Arguments& decimal(const Variant& v);  // comma-to-point step, then numeric literal
  // Something after the last argument (a few commands end in one blank).
  void end(std::string_view tail) { command_ += tail; }

 private:
  void separate();

  std::string& command_;
  std::string_view separator_;
  bool first_ = true;
};

// What a routine adds to the common steps; all of it runs under the routine's trap.
struct Steps {
  std::function<void(Arguments&)> arguments = {};  // the arguments, in the procedure's order
  std::function<void(Recordset&)> read = {};       // out-values from the current row (or all rows)
  std::function<void()> onNoRow = {};              // no row, where the record accepts that
  std::function<bool()> then = {};  // after the result set is closed; false fails the routine
};

// Runs the procedure as the record says.
bool callProcedure(const Context& ctx, Variant& msg, const Procedure& proc, const Steps& steps);

// Every row of the answer as a (column, row) array, both from 0: move to the last row and
// back to the first so that the row count is known, then fetch all rows at once.
Variant allRows(Recordset& rs);

}  // namespace nfpa
