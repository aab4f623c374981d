// The component's notion of "now": the local date and time, or a fixed moment set by a host
// or a test so that logged dates can be checked.
#pragma once

#include <optional>

#include "platform/variant.h"

namespace nfpa::clock {

DateTime now();
void setNow(std::optional<DateTime> fixed);  // nullopt: back to the system clock

}  // namespace nfpa::clock
