#include "component/frame.h"

namespace nfpa {

Variant methodFrame(const Context& ctx, Variant& msg, std::string_view method,
                    std::string_view failureText, const MethodBody& body, std::string_view label) {
  std::int16_t result = kFailure;
  Trap trap{failureText, label.empty() ? errorLabel(method) : std::string(label)};
  if (guarded(ctx, msg, trap, [&](Trap& t) { return body(ctx, t); })) result = kSuccess;
  return Variant(result);
}

}  // namespace nfpa
