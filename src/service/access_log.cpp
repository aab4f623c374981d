#include "service/access_log.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <nlohmann/json.hpp>

namespace nfpa::service {
namespace {

// A text as a JSON string. Paths and ids come from callers and need not be UTF-8: a broken
// byte is replaced rather than thrown on, since a request that could not be logged would be
// worse than a mark in its line.
std::string jsonString(std::string_view s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string accessLogLine(const AccessEntry& entry, std::span<const LostLogRow> lost) {
  namespace chrono = std::chrono;
  const auto millis = chrono::floor<chrono::milliseconds>(entry.time);
  const auto whole = chrono::floor<chrono::seconds>(millis);
  const std::string_view path = std::string_view(entry.path).substr(0, entry.path.find('?'));

  std::string line;
  auto out = std::back_inserter(line);
  fmt::format_to(out, R"({{"time":"{:%Y-%m-%dT%H:%M:%S}.{:03}Z","request_id":{},)",
                 fmt::gmtime(chrono::system_clock::to_time_t(whole)), (millis - whole).count(),
                 jsonString(entry.requestId));
  fmt::format_to(out, R"("http_method":{},"path":{},"status":{},)", jsonString(entry.httpMethod),
                 jsonString(path), entry.status);
  if (!entry.method.empty()) fmt::format_to(out, R"("method":{},)", jsonString(entry.method));
  if (entry.result)
    fmt::format_to(out, R"("result":{},)", *entry.result);
  else
    line += R"("result":null,)";
  fmt::format_to(out, "\"duration_ms\":{:.3f}", entry.seconds * 1000);
  if (!lost.empty()) {
    line += R"(,"log_rows_lost":[)";
    for (std::size_t i = 0; i < lost.size(); ++i) {
      const LostLogRow& row = lost[i];
      fmt::format_to(out, R"({}{{"error":{},"text":{}}})", i == 0 ? "" : ",", jsonString(row.error),
                     jsonString(row.text));
    }
    line += ']';
  }
  line += "}\n";
  return line;
}

}  // namespace nfpa::service
