// nfpa_callrate: one method called in-process by THREADS threads for SECONDS seconds, each
// thread with its own connection, as the service's workers call it but without HTTP: the rate
// and the latencies the service is measured against (scripts/serve_bench.sh).
//
//   nfpa_callrate METHOD BODY_FILE CONNECTION THREADS SECONDS
//
// BODY_FILE holds the JSON object a POST /v1/methods/METHOD sends. Prints one JSON object:
// {"calls", "failed", "seconds", "rate", "median_ms", "p99_ms"}; a call failed when it raised
// an error or answered other than 0. Exit status 0, or 2 for bad arguments, with the reason.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ado/ado.h"
#include "component/nfpa.h"
#include "json/call.h"
#include "platform/heap.h"
#include "platform/text.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
  using namespace nfpa;
  platform::keepTheHeap();  // as nfpa serve does, so that both sides keep their heaps alike
  if (argc != 6) {
    std::cerr << "usage: nfpa_callrate METHOD BODY_FILE CONNECTION THREADS SECONDS\n";
    return 2;
  }
  const MethodDescription* method = findMethod(argv[1]);
  std::ifstream bodyFile(argv[2]);
  const std::string body((std::istreambuf_iterator<char>(bodyFile)),
                         std::istreambuf_iterator<char>());
  const std::string connectionString = argv[3];
  const int threads = std::atoi(argv[4]);
  const double seconds = std::atof(argv[5]);
  if (!method || body.empty() || threads < 1 || threads > 1024 || seconds <= 0) {
    std::cerr << "nfpa_callrate: unknown method, unreadable body, or bad THREADS/SECONDS\n";
    return 2;
  }
  constexpr json::InputSource kSource{"the body file", "in the body file"};
  json::CallArguments input;
  try {
    input = json::callArguments(*method, json::readCallInput(body, kSource), kSource);
  } catch (const std::exception& e) {
    std::cerr << "nfpa_callrate: " << e.what() << '\n';
    return 2;
  }
  registerClasses();
  // The service runs with the decimal separator it is given; the sample bodies type commas.
  const text::DecimalSeparatorScope comma(',');

  std::mutex mutex;
  std::vector<double> latencies;
  long failed = 0;
  const Clock::time_point start = Clock::now(),
                          end = start + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(seconds));
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      auto connection = std::make_shared<Connection>(connectionString);
      connection->Open();
      const Variant conn(std::static_pointer_cast<Object>(connection));
      std::vector<double> mine;
      long myFailed = 0;
      while (Clock::now() < end) {
        json::CallArguments args = input;
        const Clock::time_point before = Clock::now();
        try {
          // As the service's worker calls it (json/call.h), on this thread's connection.
          const Variant result = json::callHosted(*method, args, conn);
          if (!(result.isNumber() && toInt32(result) == 0)) ++myFailed;
        } catch (const std::exception&) {
          ++myFailed;
        }
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
      }
      std::lock_guard lock(mutex);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
      failed += myFailed;
    });
  for (std::thread& w : workers) w.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double q) {
    return latencies.empty() ? 0.0
                             : latencies[std::min(latencies.size() - 1,
                                                  static_cast<std::size_t>(q * latencies.size()))];
  };
  std::cout << nlohmann::ordered_json{{"calls", latencies.size()},
                                      {"failed", failed},
                                      {"seconds", elapsed},
                                      {"rate", latencies.size() / elapsed},
                                      {"median_ms", at(0.5)},
                                      {"p99_ms", at(0.99)}}
                   .dump()
            << '\n';
  return 0;
}
