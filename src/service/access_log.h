// The access log: one JSON object a line for every request the service answers, written to
// standard error, where a log shipper reads it line by line.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "db/log.h"
#include "host/request_id.h"

namespace nfpa::service {

struct AccessEntry {
  std::chrono::system_clock::time_point time;  // when the request arrived
  std::string requestId;
  std::string httpMethod;
  std::string path;  // as requested; its query string is never logged
  int status = 0;
  std::string method;         // the component's method called, or empty for any other request
  std::optional<int> result;  // the method's result code, when it answered one
  double seconds = 0;
};

// The entry as one line of JSON ending in '\n', keys in this order: time (UTC with
// milliseconds, "2026-12-13T19:00:00.123Z"), request_id, http_method, path, status, method
// (only for a method call), result (null when none), duration_ms (three decimals), and only
// when the call could not write a log row (`lost`), log_rows_lost: [{"error": the engine's
// error, "text": what the row would have held}, ...]. That text is the one place a line may
// quote a call's parameters (a failure's detail quotes the command it sent): it stands in for
// the row of the database's own table. A text that is not valid UTF-8 is logged with U+FFFD in
// place of its broken bytes.
std::string accessLogLine(const AccessEntry& entry, std::span<const LostLogRow> lost = {});

using host::requestId;  // host/request_id.h

}  // namespace nfpa::service
