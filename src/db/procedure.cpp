#include "db/procedure.h"

#include <array>
#include <cstddef>
#include <memory_resource>

#include "db/literals.h"
#include "db/trap.h"
#include "drivers/procedure_call.h"

namespace nfpa {

void Arguments::separate() {
  if (!first_) command_ += separator_;
  first_ = false;
}

Arguments& Arguments::separator(std::string_view separator) {
  separator_ = separator;
  const std::size_t comma = separator.find(',');
  if (comma == std::string_view::npos || !drivers::blanksOnly(separator.substr(0, comma)) ||
      !drivers::blanksOnly(separator.substr(comma + 1)))
    known_ = false;
  return *this;
}

void Arguments::end(std::string_view tail) {
  command_ += tail;
  if (!drivers::blanksOnly(tail)) known_ = false;
}

// A literal that raises leaves the command as far as it was built, without the separator.
template <class Append>
void Arguments::add(const Variant& v, Append append) {
  const std::size_t built = command_.size();
  const bool first = first_;
  separate();
  try {
    append(command_, v, values_);
  } catch (...) {
    command_.resize(built);
    first_ = first;
    throw;
  }
}

Arguments& Arguments::number(const Variant& v) {
  add(v, appendNumberLiteral);
  return *this;
}

Arguments& Arguments::text(const Variant& v) {
  add(v, appendTextLiteral);
  return *this;
}

Arguments& Arguments::decimal(const Variant& v) {
  // A text without a comma is its own comma-to-point form: no copy of it.
  if (v.isText() && v.str().find(',') == std::string::npos) return number(v);
  Variant pointed;
  gVirgula_Para_Ponto(v, pointed);
  return number(pointed);
}

void readText(const Recordset& rs, std::string_view column, Variant& out) {
  out = gNulo_Para_Vazio(rs.Fields(column));
}

void readNumber(const Recordset& rs, std::string_view column, Variant& out) {
  out = gAjusta_Decimal(rs.Fields(column));
}

Variant allRows(Recordset& rs) {
  rs.MoveLast();
  rs.MoveFirst();
  return rs.TakeRows();  // the result set is closed next
}

namespace {

std::string_view orDefault(std::string_view given, std::string_view fallback) {
  return given.empty() ? fallback : given;
}

// A check's label: the record's own, or the form its `labels` names. `sqlForm` and
// `colonForm` are the check's words in each form.
std::string labelOr(std::string_view given, const Procedure& proc, std::string_view sqlForm,
                    std::string_view colonForm) {
  if (!given.empty()) return std::string(given);
  const std::string head = " - k512NFPA." + std::string(proc.routine) + " -(";
  if (proc.labels == Procedure::Labels::Colon) return head + std::string(colonForm) + " : ";
  return head + std::string(sqlForm) + ") : SQL = ";
}

// Steps 1 to 5 of a logged failure.
void loggedFailure(const Context& ctx, Variant& msg, std::string_view userText,
                   const std::string& label, const std::string& command) {
  std::string detail = label;
  if (label.ends_with(" : ")) detail += " No Nº 0)";
  detail += command;
  reportFailure(ctx, msg, userText, detail);
}

}  // namespace

bool callProcedure(const Context& ctx, Variant& msg, const Procedure& proc, const Steps& steps) {
  Trap trap{proc.failureText, proc.routine, proc.errorLabel};
  const std::string_view checkText = orDefault(proc.checkFailureText, proc.failureText);

  return guarded(ctx, msg, trap, [&](Trap& t) {
    t.step = 1;
    // Room for the arguments of most calls at once, instead of growing the text two or three
    // times as they are appended.
    t.command.reserve(proc.prefix.size() + 192);
    t.command = proc.prefix;
    // More than most procedures take; aligned, so that all sixteen fit.
    alignas(Variant) std::array<std::byte, 16 * sizeof(Variant)> room;
    std::pmr::monotonic_buffer_resource arena(room.data(), room.size());
    CallValues values(&arena);
    values.reserve(16);
    Arguments args(t.command, proc.separator, &values);
    if (steps.arguments) steps.arguments(args);
    // The call as built, which the embedded engine binds without reading the text back.
    drivers::KnownCall known;
    if (const auto name = drivers::procedureNamed(proc.prefix); name && args.known())
      known = {*name, values};

    t.step = 2;
    Recordset rs;
    rs.CursorLocation = proc.options.cursorLocation;
    rs.Open(std::string_view(t.command), ctx.connection, proc.options.cursorType,
            proc.options.lockType, proc.options.options, known.name.empty() ? nullptr : &known);

    t.step = 3;
    if (proc.checks.state == StateCheck::Yes && rs.State() == adStateClosed) {
      loggedFailure(ctx, msg, orDefault(proc.stateFailureText, checkText),
                    labelOr(proc.stateLabel, proc, " State = 0 ", " State = 0 "), t.command);
      return false;
    }

    t.step = 4;
    if (rs.Eof()) {
      switch (proc.checks.noRow) {
        case NoRow::Accept:
          if (steps.onNoRow) steps.onNoRow();
          return true;
        case NoRow::Message:
          msg = Variant(std::string(proc.noRowMessage));
          return false;
        case NoRow::LoggedFailure:
          loggedFailure(ctx, msg, orDefault(proc.endOfDataFailureText, checkText),
                        labelOr(proc.endOfDataLabel, proc, "Fim de Arquivo", "Fim de Arquivo"),
                        t.command);
          return false;
      }
    }

    t.step = 5;
    if (proc.checks.status != StatusTest::None) {
      Variant status = gAjusta_Decimal(rs.Fields("retorno"));
      bool failed = proc.checks.status == StatusTest::NonZero ? numNe(status, 0) : numGt(status, 0);
      if (failed) {
        std::string label = labelOr(proc.statusLabel, proc, " Retorno <> 10 ", " Retorno <> 10");
        switch (proc.checks.failure) {
          case StatusFailure::None:  // not with a status test (see Checks)
            break;
          case StatusFailure::ProcedureMessage:
            msg = gNulo_Para_Vazio(rs.Fields("Msg_Ret"));
            rs.Close();
            return false;
          case StatusFailure::Logged:
            rs.Close();
            loggedFailure(ctx, msg, checkText, label, t.command);
            return false;
          case StatusFailure::Both: {
            Variant message = gNulo_Para_Vazio(rs.Fields("Msg_Ret"));
            rs.Close();
            std::string text = toText(message);
            loggedFailure(ctx, msg, text.empty() ? std::string(checkText) : text, label, t.command);
            return false;
          }
        }
      }
    }

    t.step = 6;
    if (steps.read) steps.read(rs);

    t.step = 7;
    if (rs.State() == adStateOpen) rs.Close();

    t.step = 8;
    return steps.then ? steps.then() : true;
  });
}

}  // namespace nfpa
