// The benchmarks of this folder as cases: one measured call, and what must be done, untimed,
// before each. A case registers as a Google Benchmark, and can also be run alone for a given
// number of calls (main.cpp, --calls), which is how scripts/bench.sh counts its instructions
// under callgrind: every measured call goes through nfpa_bench_measured_call, the one function
// callgrind collects in.
//
// Each run of a benchmark makes a case of its own and drops it at the end, so a case holds
// everything it relies on (its connection, its component, the decimal separator it needs) and
// nothing one benchmark sets leaks into the next, in whatever order they run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"

namespace nfpa::bench {

class Case {
 public:
  virtual ~Case() = default;
  // Untimed, before every call: back to the state the call starts from.
  virtual void prepare() {}
  virtual void call() = 0;
  // Whether prepare does anything: Google Benchmark's pause costs more than a fast call.
  virtual bool prepares() const { return false; }
  // Invoice rows a call handles, for items per second; 0 for none.
  virtual std::int64_t rows() const { return 0; }
};

using Factory = std::function<std::unique_ptr<Case>(std::int64_t argument)>;

struct Options {
  std::vector<std::int64_t> arguments;  // one benchmark NAME/ARGUMENT each; none: NAME alone
  benchmark::TimeUnit unit = benchmark::kMicrosecond;
  double minTime = 0;  // seconds; 0: Google Benchmark's default
  double minWarmUpTime = 0;
};

// Registers the benchmarks of a case; called from static initialisers.
bool add(const std::string& name, Factory make, const Options& options);

// Runs the case named as Google Benchmark names it ("Name" or "Name/argument"): `warmUp` calls,
// then `calls` measured ones, each after its prepare. Exit status 2 for an unknown name.
int runCalls(const std::string& name, int warmUp, int calls);

// The component's decimal separator for the life of a case.
using text::DecimalSeparatorScope;

}  // namespace nfpa::bench
