// The frame of a public method: result code 10 on entry, the business part under the error
// trap, result code 0 only when the last routine reports success. The result code is always
// a 16-bit integer, 0 or 10.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "db/context.h"
#include "db/trap.h"
#include "platform/variant.h"

namespace nfpa {

inline constexpr std::int16_t kSuccess = 0;
inline constexpr std::int16_t kFailure = 10;

using MethodBody = std::function<bool(const Context&, Trap&)>;

// `label` is the method's error label when it does not follow the usual form.
Variant methodFrame(const Context& ctx, Variant& msg, std::string_view method,
                    std::string_view failureText, const MethodBody& body,
                    std::string_view label = {});

}  // namespace nfpa
