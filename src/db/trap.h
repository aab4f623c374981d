// The error trap that every routine and every public method wraps around its work.
//
// A routine starts as "failed"; its body runs under the trap and reports success by returning
// true. When a statement raises an error that the body did not handle, the trap
//   1. replaces the message with the routine's failure text,
//   2. builds the error detail: label, the error's description, " : ", " No Nº ", the step
//      number, ")" and, in routines that run a stored procedure, the command text as far as it
//      had been built,
//   3. logs the failure text followed by the detail (message type 1),
//   4. appends the detail to the message when the user is user 1,
// and the routine returns false. Nothing thrown inside ever reaches the caller.
#pragma once

#include <concepts>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

#include "db/context.h"
#include "platform/variant.h"

namespace nfpa {

// Whether the user id is 1, compared as a number (the text "1" counts; null or a
// non-numeric id does not).
bool isUserOne(const Variant& user);

// " - k512NFPA." + routine + " -(", the label of most routines.
std::string errorLabel(std::string_view routine);

// What a routine's trap needs to know, and what the body updates while it runs. The label is
// `label` when given, errorLabel(routine) otherwise, and is written only when the trap
// reports: a routine that succeeds never builds it. Both are views of texts that outlive the
// routine (literals, or the routine's description).
struct Trap {
  Trap(std::string_view failureText, std::string_view routine, std::string_view label = {})
      : failureText(failureText), routine(routine), label(label) {}
  // A label built on the spot would be gone before the trap reports.
  template <class Built>
  requires std::same_as<std::remove_cvref_t<Built>, std::string> Trap(std::string_view, Built&&,
                                                                      std::string_view = {})
  = delete;

  std::string_view failureText;
  std::string_view routine;
  std::string_view label;
  int step = 0;         // last numbered statement reached
  std::string command;  // the command text being built, for routines that run one
};

// The standard error detail of a trap.
std::string errorDetail(const Trap& trap, std::string_view description);

// Reports a failure the way every routine does: the message becomes `userText`, the log gets
// `userText` followed by `detail`, and user 1 also sees the detail.
void reportFailure(const Context& ctx, Variant& msg, std::string_view userText,
                   std::string_view detail);

// The description and the number of the error being handled (inside a catch block).
std::string currentErrorDescription();
long currentErrorNumber();

// Runs `body` (bool(Trap&)) under the trap described above.
template <class Body>
[[nodiscard]] bool guarded(const Context& ctx, Variant& msg, Trap& trap, Body&& body) {
  try {
    return body(trap);
  } catch (...) {
    reportFailure(ctx, msg, trap.failureText, errorDetail(trap, currentErrorDescription()));
    return false;
  }
}

}  // namespace nfpa
