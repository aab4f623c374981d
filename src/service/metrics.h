// The service's own metrics, in the Prometheus text format that GET /metrics answers.
//
// Every label value comes from a closed set: a method of the table, a result code, an HTTP
// status, a route template. Callers never pass what a client typed (a raw path, an unknown
// method name), since each new label value is a new series kept for the life of the process.
#pragma once

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include <cstddef>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace nfpa::service {

class Metrics {
 public:
  // `workers` is the size of the worker pool, shown as the gauge nfpa_workers.
  explicit Metrics(int workers);
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  // One call that reached a method: its result code (nullopt when the method raised an error)
  // and the seconds it took. Counted in nfpa_calls_total{method,result}, timed in
  // nfpa_call_duration_seconds{method}. A call refused before the method runs (a malformed body,
  // no worker free) is no call: it shows only as its request, so that a method's latency is
  // the method's own and not a 5 s wait for a worker.
  void call(std::string_view method, std::optional<int> result, double seconds);

  // Every request answered, calls included, by its route's pattern ("/v1/methods/{method}",
  // "/healthz"; "other" for one no route served) and its status:
  // nfpa_http_requests_total{route,status}. The two families are apart so that each sums to
  // something: all the requests, all the calls.
  void request(std::string_view route, int status);

  // A worker of the pool taken by a request / given back: nfpa_workers_busy.
  void workerTaken();
  void workerReturned();

  // A database connection found broken and opened again: nfpa_connections_reopened_total.
  void connectionReopened();

  // Log rows a call could not write into LOG_MSG: nfpa_log_rows_lost_total.
  void logRowsLost(std::size_t rows);

  // Every family in the text exposition format 0.0.4.
  std::string text() const;

 private:
  // The metrics of one family by label set. Family::Add builds a whole new metric (for a
  // histogram, its buckets) before it finds the labels already there, so each label set's
  // metric is kept here under a key of its label values, read under a shared lock: request
  // threads counting the same series never wait for each other.
  template <typename T>
  class Series {
   public:
    explicit Series(prometheus::Family<T>& family) : family_(family) {}
    // The metric under `key`, added with makeLabels() and args on first use.
    template <typename MakeLabels, typename... Args>
    T& find(const std::string& key, MakeLabels makeLabels, const Args&... args);

   private:
    prometheus::Family<T>& family_;
    std::shared_mutex mutex_;
    std::unordered_map<std::string, T*> metrics_;
  };

  prometheus::Registry registry_;
  Series<prometheus::Counter> calls_;
  Series<prometheus::Histogram> durations_;
  Series<prometheus::Counter> requests_;
  prometheus::Gauge& busy_;
  prometheus::Counter& reopened_;
  prometheus::Counter& logRowsLost_;
};

}  // namespace nfpa::service
