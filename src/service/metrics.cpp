#include "service/metrics.h"

#include <prometheus/text_serializer.h>

#include <mutex>
#include <string>

namespace nfpa::service {
namespace {

// From half a millisecond (a read answered from the page cache) to ten seconds (a large EDI
// take-over on a busy server), about three buckets a decade, so that a quantile is read off
// within a factor of about two wherever it falls.
const prometheus::Histogram::BucketBoundaries kDurationBuckets = {
    0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 10};

std::string resultLabel(std::optional<int> result) {
  return result ? std::to_string(*result) : "none";
}

}  // namespace

template <typename T>
template <typename MakeLabels, typename... Args>
T& Metrics::Series<T>::find(const std::string& key, MakeLabels makeLabels, const Args&... args) {
  {
    std::shared_lock lock(mutex_);
    if (auto it = metrics_.find(key); it != metrics_.end()) return *it->second;
  }
  std::unique_lock lock(mutex_);
  // Another thread may have added it between the two locks; Family::Add then hands back the
  // metric it already holds, so the two threads count into the same one.
  T*& metric = metrics_[key];
  if (!metric) metric = &family_.Add(makeLabels(), args...);
  return *metric;
}

Metrics::Metrics(int workers)
    : calls_(prometheus::BuildCounter()
                 .Name("nfpa_calls_total")
                 .Help("Calls that reached a method of the component, by method and result "
                       "code (none when the method raised an error)")
                 .Register(registry_)),
      durations_(prometheus::BuildHistogram()
                     .Name("nfpa_call_duration_seconds")
                     .Help("Time taken by the component's methods, by method")
                     .Register(registry_)),
      requests_(prometheus::BuildCounter()
                    .Name("nfpa_http_requests_total")
                    .Help("Requests answered, calls included, by route and status")
                    .Register(registry_)),
      busy_(prometheus::BuildGauge()
                .Name("nfpa_workers_busy")
                .Help("Workers serving a call now")
                .Register(registry_)
                .Add({})),
      reopened_(prometheus::BuildCounter()
                    .Name("nfpa_connections_reopened_total")
                    .Help("Database connections found broken and opened again")
                    .Register(registry_)
                    .Add({})),
      logRowsLost_(prometheus::BuildCounter()
                       .Name("nfpa_log_rows_lost_total")
                       .Help("Log rows of failed calls that could not be written into LOG_MSG "
                             "(each is in its request's log line)")
                       .Register(registry_)
                       .Add({})) {
  prometheus::BuildGauge()
      .Name("nfpa_workers")
      .Help("Workers in the pool, each with its own database connection")
      .Register(registry_)
      .Add({})
      .Set(workers);
}

void Metrics::call(std::string_view method, std::optional<int> result, double seconds) {
  const std::string name(method);
  const std::string code = resultLabel(result);
  // The separator cannot occur in a method name, a number or "none".
  calls_
      .find(name + '\0' + code,
            [&] {
              return prometheus::Labels{{"method", name}, {"result", code}};
            })
      .Increment();
  durations_
      .find(
          name,
          [&] {
            return prometheus::Labels{{"method", name}};
          },
          kDurationBuckets)
      .Observe(seconds);
}

void Metrics::request(std::string_view route, int status) {
  const std::string path(route);
  const std::string answer = std::to_string(status);
  requests_
      .find(path + '\0' + answer,
            [&] {
              return prometheus::Labels{{"route", path}, {"status", answer}};
            })
      .Increment();
}

void Metrics::workerTaken() {
  busy_.Increment();
}
void Metrics::workerReturned() {
  busy_.Decrement();
}
void Metrics::connectionReopened() {
  reopened_.Increment();
}
void Metrics::logRowsLost(std::size_t rows) {
  if (rows > 0) logRowsLost_.Increment(static_cast<double>(rows));
}

std::string Metrics::text() const {
  return prometheus::TextSerializer().Serialize(registry_.Collect());
}

}  // namespace nfpa::service
