// The parameters of an nfpa call: the JSON object on standard input, then the values --take
// brings from earlier calls' outputs. Each step says on `err` why it refuses its input; a
// refusal is a usage error of the call, which then makes no call.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "component/nfpa.h"
#include "json/call.h"
#include "platform/variant.h"

namespace nfpa::cli {

using json::CallArguments;

// The parameters the JSON object on `in` gives: an object of parameters, or the whole output
// of an earlier call, whose params are the input.
std::optional<CallArguments> decodeInput(const MethodDescription& method, std::istream& in,
                                         std::ostream& err);

// Applies each NAME=FILE:PARAMETER[N] of --take over what standard input gave; false when one
// cannot be taken.
bool takeEarlier(const MethodDescription& method, const std::vector<std::string>& takes,
                 CallArguments& args, std::ostream& err);

}  // namespace nfpa::cli
