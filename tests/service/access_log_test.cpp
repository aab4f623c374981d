/*
 * Checks the service's access log and its request ids. accessLogLine turns an AccessEntry, and
 * optionally the log rows a call could not write, into one JSON line; each line is compared byte
 * for byte with the expected text, then parsed back to check key order and values. requestId keeps
 * a caller's id only when it is short and made of safe characters, and otherwise makes a fresh
 * sixteen-digit hex id; ids made on several threads at once must all differ.
 */
#include "service/access_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace nfpa::service {
namespace {

using namespace std::chrono_literals;

// 2026-12-13 19:00:00 UTC plus `after`.
std::chrono::system_clock::time_point at(std::chrono::system_clock::duration after) {
  // sys_days gives midnight of that day in UTC, so the expected timestamps do not depend on the
  // machine's time zone.
  return std::chrono::sys_days{std::chrono::year{2026} / 12 / 13} + 19h + after;
}

TEST(ServiceAccessLog, WritesOneJsonLinePerEntry) {
  struct Case {
    const char* name;
    AccessEntry entry;
    std::string line;
  };
  // Seconds become milliseconds with three decimals: 0.0123456 s gives 12.346, 2.5 s gives
  // 2500.000 and 0.0005 s gives 0.500. The time keeps milliseconds by cutting, not rounding: 59min
  // 59s 999900us shows .999 rather than the next hour. An empty method drops its key, a query
  // string is cut from the path, and the byte 0xFF becomes U+FFFD.
  const Case cases[] = {
      {"method answered",
       {at(123ms), "req-1", "POST", "/v1/methods/gGrava_NF_PA", 200, "gGrava_NF_PA", 10, 0.0123456},
       R"({"time":"2026-12-13T19:00:00.123Z","request_id":"req-1","http_method":"POST",)"
       R"("path":"/v1/methods/gGrava_NF_PA","status":200,"method":"gGrava_NF_PA","result":10,)"
       R"("duration_ms":12.346})"},
      {"method that raised an error",
       {at(59min + 59s + 999900us), "0123456789abcdef", "POST", "/v1/methods/gExclui_NF_PA", 503,
        "gExclui_NF_PA", std::nullopt, 2.5},
       R"({"time":"2026-12-13T19:59:59.999Z","request_id":"0123456789abcdef",)"
       R"("http_method":"POST","path":"/v1/methods/gExclui_NF_PA","status":503,)"
       R"("method":"gExclui_NF_PA","result":null,"duration_ms":2500.000})"},
      {"other request, its query string left out",
       {at(5h + 4min + 3s), "r", "GET", "/healthz?verbose=1&token=x", 200, "", std::nullopt,
        0.0005},
       R"({"time":"2026-12-14T00:04:03.000Z","request_id":"r","http_method":"GET",)"
       R"("path":"/healthz","status":200,"result":null,"duration_ms":0.500})"},
      {"path to escape, and broken UTF-8",
       {at(0s), "r", "GET", "/docs/a\"b\\c/ação\xff", 404, "", std::nullopt, 0},
       R"({"time":"2026-12-13T19:00:00.000Z","request_id":"r","http_method":"GET",)"
       R"("path":"/docs/a\"b\\c/ação)"
       "\xEF\xBF\xBD"
       R"(","status":404,"result":null,"duration_ms":0.000})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = accessLogLine(c.entry);
    // The line carries its own trailing newline, which the expected text leaves out.
    EXPECT_EQ(line, c.line + "\n");
    // Every line is a JSON object of its own, keys in their order.
    const auto parsed = nlohmann::ordered_json::parse(line);
    // ordered_json keeps keys in document order, so this list is the order in which the line wrote
    // them.
    std::vector<std::string> keys;
    for (const auto& item : parsed.items()) keys.push_back(item.key());
    std::vector<std::string> expected = {"time", "request_id", "http_method", "path", "status"};
    // The key appears only when the entry names a method; the third and fourth cases leave it out.
    if (!c.entry.method.empty()) expected.push_back("method");
    expected.insert(expected.end(), {"result", "duration_ms"});
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(parsed["status"], c.entry.status);
    // The tolerance of 0.0005 ms is half the last printed decimal, the most that rounding to three
    // places can move the value.
    EXPECT_NEAR(parsed["duration_ms"].get<double>(), c.entry.seconds * 1000, 0.0005);
  }
}

// The log rows a call could not write come last, each with the engine's error and its text.
TEST(ServiceAccessLog, EndsWithTheLogRowsACallCouldNotWrite) {
  const AccessEntry entry{at(0s),          "r", "POST", "/v1/methods/gExclui_NF_PA", 200,
                          "gExclui_NF_PA", 10,  0.001};
  const std::vector<LostLogRow> lost = {
      {"Falha - k512NFPA.mExclui -(\"x\")", "no such table: LOG_MSG"},
      {"a\nb\xff", "database is locked"}};
  // log_rows_lost follows duration_ms with one object per lost row, error before text; the quote
  // is escaped, the newline becomes \n and 0xFF becomes U+FFFD, as in the fields above.
  EXPECT_EQ(accessLogLine(entry, lost),
            R"j({"time":"2026-12-13T19:00:00.000Z","request_id":"r","http_method":"POST",)j"
            R"j("path":"/v1/methods/gExclui_NF_PA","status":200,"method":"gExclui_NF_PA",)j"
            R"j("result":10,"duration_ms":1.000,"log_rows_lost":[)j"
            R"j({"error":"no such table: LOG_MSG","text":"Falha - k512NFPA.mExclui -(\"x\")"},)j"
            R"j({"error":"database is locked","text":"a\nb)j"
            "\xEF\xBF\xBD"
            R"j("}]})j"
            "\n");
}

TEST(ServiceAccessLog, KeepsTheCallersRequestIdWhenItIsSafe) {
  // Sixty-four characters is the longest id kept; the next loop shows that 65 is replaced.
  const std::string longest(64, 'a');
  for (const std::string& offered : {std::string("a"), std::string("Req-2026.12_13-x9"), longest})
    EXPECT_EQ(requestId(offered), offered);

  // A refused id is replaced by sixteen lowercase hex digits rather than by a cleaned copy of what
  // was offered.
  const std::regex fresh("[0-9a-f]{16}");
  // Refused: empty, too long, a space, a slash, a newline, a quote, non-ASCII letters and an
  // embedded NUL, the last built with an explicit length of 3 so the NUL is kept.
  for (const std::string& offered :
       {std::string(), longest + "a", std::string("has space"), std::string("a/b"),
        std::string("a\nb"), std::string("x\"y"), std::string("ação"), std::string("a\0b", 3)}) {
    const std::string id = requestId(offered);
    EXPECT_TRUE(std::regex_match(id, fresh)) << id;
  }
}

// Ids made on many threads at once repeat neither within a thread nor across threads.
TEST(ServiceAccessLog, MakesDistinctIdsOnEveryThread) {
  constexpr int kThreads = 4, kIds = 1000;
  std::mutex mutex;
  std::set<std::string> ids;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      std::vector<std::string> mine;
      for (int i = 0; i < kIds; ++i) mine.push_back(requestId(""));
      // Each thread fills its own vector first and takes the lock once to merge it.
      std::lock_guard lock(mutex);
      ids.insert(mine.begin(), mine.end());
    });
  }
  for (std::thread& t : threads) t.join();
  // The set drops repeats, so 4000 entries means all 4 × 1000 ids differ.
  EXPECT_EQ(ids.size(), std::size_t{kThreads * kIds});
}

}  // namespace
}  // namespace nfpa::service
