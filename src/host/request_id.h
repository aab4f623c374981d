// The id of a request, which its answer and its log line carry.
#pragma once

#include <string>
#include <string_view>

namespace nfpa::host {

// The caller's own id (its X-Request-Id header) when it is 1 to 64 characters of
// [A-Za-z0-9._-], so that it can be followed across systems and is safe in any log; otherwise a
// new random one of 16 hex digits. Safe on many threads at once.
std::string requestId(std::string_view offered);

}  // namespace nfpa::host
