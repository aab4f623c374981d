// The frame of a public method: result code 10 on entry, the business part under the error
// trap, result code 0 only when the last routine reports success. The result code is always
// a 16-bit integer, 0 or 10.
//
// Each call is one unit of work (db/unit_of_work.h) on the call's connection, opened at the
// call's first command: committed when the method returns 0, taken back when it returns 10.
// When a writing method is taken back, the caller's parameters go back to what they held on
// entry, so that the same call can be sent again as it was; the message stays, the values the
// call cleaned in place come back cleaned (db/cleaned.h), and the columns a method names as
// kept stay as the call wrote them (the confirmation marks that the next call must find). A
// reading method has written nothing to take back: when it fails, the outputs it read before
// the failure keep their new values.
//
// A writing call whose transaction the engine refuses as a conflict with another that ran at
// the same time (db/unit_of_work.h) wrote nothing: it is sent again, up to five attempts in
// all, after a short random wait, from exactly the parameters its caller sent (the message
// included) and with nothing kept of the attempt, its log rows included. Only the last attempt
// counts: its result, its outputs, its log rows. A call inside its caller's transaction is not
// sent again: the refusal dooms the caller's transaction with it.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "component/nfpa.h"
#include "db/context.h"
#include "db/trap.h"
#include "drivers/driver.h"
#include "platform/variant.h"

namespace nfpa {

inline constexpr std::int16_t kSuccess = 0;
inline constexpr std::int16_t kFailure = 10;

using MethodBody = std::function<bool(const Context&, Trap&)>;

// What one frame needs: the method's name (its error label and log rows), its failure text,
// whether it writes, its label where it departs from the usual one, and the matrix column a
// rollback keeps (none when `keptMatrix` is null).
struct FrameTraits {
  std::string_view name;
  std::string_view failureText;
  drivers::Access access;       // a reading method's parameters are not given back on a failure
  std::string_view label = {};  // the method's error label, when it departs from the usual one
  const Variant* keptMatrix = nullptr;
  int keptColumn = 0;
};

// `parameters` are every by-reference parameter of the method, the message among them.
Variant methodFrame(const Context& ctx, Variant& msg, const FrameTraits& method,
                    std::span<Variant* const> parameters, const MethodBody& body);

// The frame of a method of the table: `parameters` are its parameters in the order of its
// description, from which the frame takes the name, the traits, the call context and the message
// by their roles. A debug build refuses a list that names one parameter twice.
Variant methodFrame(const MethodDescription& method, std::span<Variant* const> parameters,
                    const MethodBody& body);

}  // namespace nfpa
