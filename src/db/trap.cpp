/*
 * Builds and reports a trap's failure: errorDetail joins the label (errorLabel of the routine when
 * none is given), the error's description, the step number and the command text; reportFailure
 * sets the message, logs the failure text followed by that detail as message type 1, and shows
 * user 1 the whole logged text. currentErrorDescription and currentErrorNumber rethrow the
 * exception being handled to sort it, so they work only inside a catch block.
 */
#include "db/trap.h"

#include <new>

#include "db/log.h"
#include "platform/errors.h"

namespace nfpa {

bool isUserOne(const Variant& user) {
  try {
    // Null is ruled out before the numeric test, and any error while converting the id counts as
    // not user 1, so this check never raises while a failure is being reported.
    return !user.isNull() && isNumeric(user) && toNumber(user) == 1;
  } catch (...) {
    return false;
  }
}

std::string errorLabel(std::string_view routine) {
  return " - k512NFPA." + std::string(routine) + " -(";
}

std::string errorDetail(const Trap& trap, std::string_view description) {
  std::string detail = trap.label.empty() ? errorLabel(trap.routine) : std::string(trap.label);
  detail += description;
  detail += " : ";
  detail += " No Nº ";
  detail += std::to_string(trap.step);
  detail += ")";
  detail += trap.command;
  return detail;
}

void reportFailure(const Context& ctx, Variant& msg, std::string_view userText,
                   std::string_view detail) {
  msg = Variant(std::string(userText));
  std::string logged = std::string(userText) + std::string(detail);
  gGrava_Log_Msg(ctx.dialect, ctx.connection, ctx.user, Variant(1), Variant(logged), ctx.unit);
  // User 1 sees the logged text itself, failure text plus detail, in place of the plain failure
  // text set above.
  if (isUserOne(ctx.user)) msg = Variant(std::move(logged));
}

std::string currentErrorDescription() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "Memória insuficiente";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Erro desconhecido";
  }
}

long currentErrorNumber() {
  constexpr long kOutOfMemory = 7;
  try {
    throw;
  } catch (const Error& e) {
    // The component's own Error is matched first so that its number is kept; any other exception
    // yields 0.
    return e.number();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return 0;
  }
}

}  // namespace nfpa
