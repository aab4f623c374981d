/*
 * Checks the metrics registry through the text it renders. Each test records calls, requests and
 * pool events on a Metrics object, then reads text() back with a small parser for the exposition
 * format. samples turns each non-comment line into a name, a label map and a value. valueOf then
 * picks the single sample whose name and whole label set match, so a missing series reads as
 * nullopt and a duplicate fails the test. The cases cover counters by label, cumulative histogram
 * buckets, gauges, type declarations and counts from many threads at once.
 */
#include "service/metrics.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace nfpa::service {
namespace {

using Labels = std::map<std::string, std::string>;

// One sample line of the text format: name{label="value",...} value.
struct Sample {
  std::string name;
  Labels labels;
  double value = 0;
};

// i stays on the label list's punctuation. For `a{m="x",r="0"} 2`, i starts on '{' (1), and the
// first pass reads m=x and leaves i on ',' (7). The second pass reads r=0 and steps from '}' (13)
// onto the blank (14), so the value is parsed from 15. A line without labels has i on its blank
// from the start and skips the loop.
std::vector<Sample> samples(const std::string& text) {
  std::vector<Sample> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    Sample s;
    std::size_t i = line.find_first_of("{ ");
    s.name = line.substr(0, i);
    // Label values are quoted, with \\, \" and \n escaped, and may hold braces themselves.
    while (i < line.size() && line[i] != ' ') {
      std::size_t eq = line.find('=', i + 1);
      std::string name = line.substr(i + 1, eq - i - 1), value;
      // Starts two past '=' to skip the opening quote; at() throws on a line cut off before its
      // closing quote instead of reading past the end.
      for (i = eq + 2; line.at(i) != '"'; ++i) {
        char c = line[i];
        if (c == '\\' && (c = line.at(++i)) == 'n') c = '\n';
        value += c;
      }
      s.labels[name] = value;
      ++i;                         // past the closing quote, onto ',' or '}'
      if (line.at(i) == '}') ++i;  // past the braces: on the blank before the value
    }
    s.value = std::stod(line.substr(i + 1));
    out.push_back(s);
  }
  return out;
}

// The value of the one sample with this name and these labels, nullopt when there is none.
std::optional<double> valueOf(const std::string& text, const std::string& name,
                              const Labels& labels = {}) {
  std::optional<double> found;
  for (const Sample& s : samples(text)) {
    // The whole label map must be equal, so a series carrying an extra label does not match.
    if (s.name != name || s.labels != labels) continue;
    // A second match fails the test, though the later value is the one returned.
    EXPECT_FALSE(found) << "two samples " << name;
    found = s.value;
  }
  return found;
}

TEST(ServiceMetrics, CountsCallsByMethodAndResult) {
  Metrics metrics(4);
  metrics.call("gGrava_NF_PA", 0, 0.0007);
  metrics.call("gGrava_NF_PA", 0, 0.003);
  metrics.call("gGrava_NF_PA", 10, 0.02);
  // A call without a result is counted under result "none"; the (gExclui_NF_PA, 0) series it never
  // had stays absent.
  metrics.call("gExclui_NF_PA", std::nullopt, 12);
  const std::string text = metrics.text();

  struct Case {
    const char* method;
    const char* result;
    std::optional<double> count;
  };
  const Case cases[] = {
      {"gGrava_NF_PA", "0", 2},
      {"gGrava_NF_PA", "10", 1},
      {"gExclui_NF_PA", "none", 1},
      {"gExclui_NF_PA", "0", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(valueOf(text, "nfpa_calls_total", {{"method", c.method}, {"result", c.result}}),
              c.count)
        << c.method << " " << c.result;
  }
}

TEST(ServiceMetrics, TimesCallsInCumulativeBucketsPerMethod) {
  Metrics metrics(1);
  // Buckets are cumulative: only 0.0 is under 0.0005, 0.0007 joins by 0.001, 0.003 by 0.005 and
  // 0.02 by 0.025, so the counts run 1, 2, 2, 3, 4.
  for (double seconds : {0.0007, 0.003, 0.02, 0.0}) metrics.call("gGrava_NF_PA", 0, seconds);
  // 12 s lies above the largest finite bucket of 10, so it shows only under +Inf, though the sum
  // still counts it.
  metrics.call("gExclui_NF_PA", std::nullopt, 12);
  const std::string text = metrics.text();

  struct Case {
    const char* method;
    const char* le;
    double count;
  };
  const Case cases[] = {
      {"gGrava_NF_PA", "0.0005", 1},  // the call of 0 s
      {"gGrava_NF_PA", "0.001", 2},  {"gGrava_NF_PA", "0.0025", 2}, {"gGrava_NF_PA", "0.005", 3},
      {"gGrava_NF_PA", "0.025", 4},  {"gGrava_NF_PA", "10", 4},     {"gGrava_NF_PA", "+Inf", 4},
      {"gExclui_NF_PA", "10", 0},    {"gExclui_NF_PA", "+Inf", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        valueOf(text, "nfpa_call_duration_seconds_bucket", {{"method", c.method}, {"le", c.le}}),
        c.count)
        << c.method << " le " << c.le;
  }
  EXPECT_EQ(valueOf(text, "nfpa_call_duration_seconds_count", {{"method", "gGrava_NF_PA"}}), 4);
  // 0.0007 + 0.003 + 0.02 + 0 = 0.0237, compared within a tolerance because the floating-point sum
  // need not be exact.
  EXPECT_NEAR(*valueOf(text, "nfpa_call_duration_seconds_sum", {{"method", "gGrava_NF_PA"}}),
              0.0237, 1e-12);
  EXPECT_EQ(valueOf(text, "nfpa_call_duration_seconds_sum", {{"method", "gExclui_NF_PA"}}), 12);
}

TEST(ServiceMetrics, CountsRequestsByRouteAndStatus) {
  Metrics metrics(1);
  metrics.request("/healthz", 200);
  metrics.request("/healthz", 200);
  metrics.request("/v1/methods/{method}", 404);
  metrics.request("/v1/methods/{method}", 200);
  const std::string text = metrics.text();
  EXPECT_EQ(valueOf(text, "nfpa_http_requests_total", {{"route", "/healthz"}, {"status", "200"}}),
            2);
  EXPECT_EQ(valueOf(text, "nfpa_http_requests_total",
                    {{"route", "/v1/methods/{method}"}, {"status", "404"}}),
            1);
  EXPECT_EQ(valueOf(text, "nfpa_http_requests_total",
                    {{"route", "/v1/methods/{method}"}, {"status", "200"}}),
            1);
  // A route never requested has no series at all, not a zero one.
  EXPECT_EQ(valueOf(text, "nfpa_http_requests_total", {{"route", "/readyz"}, {"status", "200"}}),
            std::nullopt);
}

TEST(ServiceMetrics, ShowsThePoolAndReopenedConnections) {
  Metrics metrics(6);
  // The unlabelled families show zero before any event.
  EXPECT_EQ(valueOf(metrics.text(), "nfpa_workers_busy"), 0);
  EXPECT_EQ(valueOf(metrics.text(), "nfpa_connections_reopened_total"), 0);
  metrics.workerTaken();
  metrics.workerTaken();
  metrics.workerTaken();
  metrics.workerReturned();
  metrics.connectionReopened();
  const std::string text = metrics.text();
  EXPECT_EQ(valueOf(text, "nfpa_workers"), 6);
  // Busy is takes minus returns, 3 − 1 = 2, while nfpa_workers keeps the size given to the
  // constructor.
  EXPECT_EQ(valueOf(text, "nfpa_workers_busy"), 2);
  EXPECT_EQ(valueOf(text, "nfpa_connections_reopened_total"), 1);
}

// A family is shown once it has a series: the labelled ones after their first count.
TEST(ServiceMetrics, DeclaresEachFamilysType) {
  Metrics metrics(1);
  // One call and one request come first because labelled families are rendered only after their
  // first count.
  metrics.call("gConsulta_NF_PA", 0, 0.001);
  metrics.request("/healthz", 200);
  const std::string text = metrics.text();
  for (const char* line :
       {"# TYPE nfpa_calls_total counter", "# TYPE nfpa_call_duration_seconds histogram",
        "# TYPE nfpa_http_requests_total counter", "# TYPE nfpa_workers gauge",
        "# TYPE nfpa_workers_busy gauge", "# TYPE nfpa_connections_reopened_total counter"}) {
    EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line;
  }
}

// Threads counting the same series and new ones at once lose no count.
TEST(ServiceMetrics, CountsFromManyThreadsAtOnce) {
  Metrics metrics(8);
  constexpr int kThreads = 8, kCalls = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&metrics, t] {
      for (int i = 0; i < kCalls; ++i) {
        metrics.workerTaken();
        // Results alternate, so each of 0 and 10 gets 8 × 500 / 2 = 2000 calls.
        metrics.call("gGrava_NF_PA", i % 2 ? 10 : 0, 0.001);
        // Statuses 200 to 202 over two routes spread the requests across six series, which is why
        // the check below adds up every nfpa_http_requests_total sample.
        metrics.request(t % 2 ? "/healthz" : "/readyz", 200 + i % 3);
        // Each take is paired with a return, so busy must end at 0 whatever the interleaving.
        metrics.workerReturned();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  const std::string text = metrics.text();
  for (const char* result : {"0", "10"}) {
    EXPECT_EQ(valueOf(text, "nfpa_calls_total", {{"method", "gGrava_NF_PA"}, {"result", result}}),
              kThreads * kCalls / 2);
  }
  EXPECT_EQ(valueOf(text, "nfpa_call_duration_seconds_count", {{"method", "gGrava_NF_PA"}}),
            kThreads * kCalls);
  double requests = 0;
  for (const Sample& s : samples(text))
    if (s.name == "nfpa_http_requests_total") requests += s.value;
  EXPECT_EQ(requests, kThreads * kCalls);
  EXPECT_EQ(valueOf(text, "nfpa_workers_busy"), 0);
}

}  // namespace
}  // namespace nfpa::service
