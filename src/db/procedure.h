// The one way the component runs a stored procedure.
//
// About forty-five routines each call one procedure and differ only in what this record
// states: the command prefix and arguments, the option set, which checks apply and how a
// failed status is reported, the failure text and labels, and the columns read back. The
// common steps live in callProcedure, under the routine's trap (result false until the last
// step), numbered as the trap's step that an error's detail reports after " No Nº " (2 when the
// procedure itself raised an error):
//
//   1. build the command text            5. status "retorno" (number normaliser), non-zero or
//   2. open a client-side result set        positive test; procedure message, logged, or both
//   3. state check (no result set)       6. read the out-values
//   4. end of data: accept, logged       7. close the result set
//      failure or a message              8. the wrapper's last step (Steps::then), or true
//
// A logged failure sets the message to the failure text, logs it followed by the check's
// label (plus " No Nº 0)" when the label ends in " : ") and the command text, and shows that
// detail to user 1. Unexpected errors go to the routine's trap, whose detail ends with the
// command text as far as it had been built.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ado/ado.h"
#include "db/context.h"
#include "db/literals.h"
#include "platform/variant.h"

namespace nfpa {

// How a wrapper opens its result set: always on the client, and either as a reading wrapper
// (static, read-only) or as a writing one (type and lock left unspecified).
struct OptionSet {
  constexpr OptionSet(int cursorType, int lockType) : cursorType(cursorType), lockType(lockType) {}
  int cursorLocation = adUseClient;
  int cursorType;
  int lockType;
  int options = adCmdUnspecified;
};
inline constexpr OptionSet kReading{adOpenStatic, adLockReadOnly};
inline constexpr OptionSet kWriting{adOpenUnspecified, adLockUnspecified};

enum class StateCheck {
  No,
  Yes,  // a closed result set (no result set at all) is a logged failure, "State = 0"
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
  None,              // no status test
  ProcedureMessage,  // Msg_Ret becomes the message; nothing logged
  Logged,            // the failure text, logged with the status label
  Both,              // Msg_Ret (or the failure text when empty), logged as well
};

// The checks a wrapper applies after opening its result set. There is no default: every
// record names its checks, usually by one of the presets below, which read as the wrapper
// tables name the combinations.
struct Checks {
  // A status test names its failure form and only a status test has one; a constant record
  // that breaks this does not compile.
  constexpr Checks(StateCheck state, NoRow noRow, StatusTest status, StatusFailure failure)
      : state(state), noRow(noRow), status(status), failure(failure) {
    if ((status == StatusTest::None) != (failure == StatusFailure::None))
      throw std::logic_error("a status test and its failure form go together");
  }
  StateCheck state;
  NoRow noRow;
  StatusTest status;
  StatusFailure failure;
};

namespace checks {
using enum StateCheck;
using enum StatusTest;
// "none": no row is a valid answer and leaves the out-values untouched.
inline constexpr Checks kNone{No, NoRow::Accept, None, StatusFailure::None};
// "none", but no row is answered with the record's own message.
inline constexpr Checks kNoneNoRowMessage{No, NoRow::Message, None, StatusFailure::None};
// "status positive (procedure message)"
inline constexpr Checks kStatusPositive{No, NoRow::Accept, Positive,
                                        StatusFailure::ProcedureMessage};
// "end of data (logged), status positive (procedure message)"
inline constexpr Checks kRowStatusPositive{No, NoRow::LoggedFailure, Positive,
                                           StatusFailure::ProcedureMessage};
// "state, end of data (logged), status non-zero (logged)": most writing wrappers.
inline constexpr Checks kWritten{Yes, NoRow::LoggedFailure, NonZero, StatusFailure::Logged};
// "state, end of data (logged), status non-zero (procedure message)"
inline constexpr Checks kWrittenProcedureMessage{Yes, NoRow::LoggedFailure, NonZero,
                                                 StatusFailure::ProcedureMessage};
// "state, end of data (logged), status non-zero (logged and procedure message)"
inline constexpr Checks kWrittenLoggedAndProcedureMessage{Yes, NoRow::LoggedFailure, NonZero,
                                                          StatusFailure::Both};
// "state, end of data (logged), status positive (procedure message)"
inline constexpr Checks kWrittenStatusPositive{Yes, NoRow::LoggedFailure, Positive,
                                               StatusFailure::ProcedureMessage};
}  // namespace checks

// One wrapper's own part. Routine, prefix, option set, checks and failure text have no
// defaults: a record that leaves one out does not compile.
struct Procedure {
  std::string_view routine;  // e.g. "mConsulta_Lista_Emb_Dest_PA"
  std::string_view prefix;   // e.g. "EXECUTE SP_512_CON_EMB_DEST_PA "
  OptionSet options;
  Checks checks;
  std::string_view failureText;            // of the error trap
  std::string_view checkFailureText = {};  // of the logged checks, when it differs
  // Of the state and end-of-data checks, when even these differ from the status check's.
  std::string_view stateFailureText = {};
  std::string_view endOfDataFailureText = {};
  std::string_view noRowMessage = {};  // for NoRow::Message
  std::string_view separator = ", ";
  // Labels of the logged checks and of the trap; empty means the form `labels` names for the
  // routine, and " - k512NFPA.<routine> -(" for the trap.
  enum class Labels {
    Sql,    // " - k512NFPA.<routine> -( State = 0 ) : SQL = ", "...-(Fim de Arquivo) : SQL = ",
            // "...-( Retorno <> 10 ) : SQL = "
    Colon,  // " - k512NFPA.<routine> -( State = 0  : ", "...-(Fim de Arquivo : ",
            // "...-( Retorno <> 10 : "
  };
  Labels labels = Labels::Sql;
  std::string_view stateLabel = {};
  std::string_view endOfDataLabel = {};
  std::string_view statusLabel = {};
  std::string_view errorLabel = {};
};

// Appends the arguments of a command, each as the literal its builder gives, separated by the
// record's separator. Given `values`, it also keeps there the value a reader of the command
// takes from each literal, so that the embedded engine binds them without reading the text
// back (drivers::KnownCall). known() says whether the command still reads as one call with
// exactly those values: a separator other than a comma between blanks, or an end other than
// blanks, would not.
class Arguments {
 public:
  Arguments(std::string& command, std::string_view separator, CallValues* values = nullptr)
      : command_(command), values_(values) {
    this->separator(separator);
  }

  Arguments& number(const Variant& v);   // numeric literal
  Arguments& text(const Variant& v);     // text literal
  Arguments& decimal(const Variant& v);  // comma-to-point step, then numeric literal
  // The separator before the arguments that follow (a few commands change it midway).
  Arguments& separator(std::string_view separator);
  // Something after the last argument (a few commands end in one blank).
  void end(std::string_view tail);

  bool known() const { return values_ && known_; }

 private:
  void separate();
  template <class Append>
  void add(const Variant& v, Append append);

  std::string& command_;
  std::string_view separator_;
  CallValues* values_;
  bool first_ = true;
  bool known_ = true;
};

// What a routine adds to the common steps; all of it runs under the routine's trap.
struct Steps {
  std::function<void(Arguments&)> arguments = {};  // the arguments, in the procedure's order
  std::function<void(Recordset&)> read = {};       // out-values from the current row (or all rows)
  std::function<void()> onNoRow = {};              // no row, where the record accepts that
  std::function<bool()> then = {};  // after the result set is closed; false fails the routine
};

// Runs the procedure as the record says.
[[nodiscard]] bool callProcedure(const Context& ctx, Variant& msg, const Procedure& proc,
                                 const Steps& steps);

// Every row of the answer as a (column, row) array, both from 0: move to the last row and
// back to the first so that the row count is known, then fetch all rows at once. The rows are
// handed over, not copied: nothing reads the result set afterwards.
Variant allRows(Recordset& rs);

// Reading one column of the current row into an out-value: a text through the null-to-empty
// step, a number through the number normaliser.
void readText(const Recordset& rs, std::string_view column, Variant& out);
void readNumber(const Recordset& rs, std::string_view column, Variant& out);

}  // namespace nfpa
