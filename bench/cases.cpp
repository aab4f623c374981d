#include "cases.h"

#include <iostream>
#include <map>
#include <utility>

#include "platform/text.h"

// Under callgrind started with --instr-atstart=no, only the measured calls run instrumented:
// the rest (building the database, resetting it, the matrices) then runs some ten times faster
// than under instrumentation. What is counted is decided by --toggle-collect alone; without the
// header (valgrind not installed) everything runs instrumented, slower, and counts the same.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

// The measured calls of --calls, by a name callgrind's --toggle-collect can give plainly.
// Never inlined, so that the call is there to toggle on.
extern "C" __attribute__((noinline)) void nfpa_bench_measured_call(nfpa::bench::Case& c) {
  c.call();
}

namespace nfpa::bench {

namespace {

struct Registered {
  Factory make;
  std::int64_t argument = 0;
};

std::map<std::string, Registered>& registry() {
  static std::map<std::string, Registered> cases;
  return cases;
}

void run(benchmark::State& state, const Factory& make, std::int64_t argument) {
  const std::unique_ptr<Case> c = make(argument);
  const bool prepares = c->prepares();
  for (auto _ : state) {
    if (prepares) {
      state.PauseTiming();
      c->prepare();
      state.ResumeTiming();
    }
    c->call();
  }
  if (c->rows() > 0) state.SetItemsProcessed(state.iterations() * c->rows());
}

}  // namespace

bool add(const std::string& name, Factory make, const Options& options) {
  std::vector<std::pair<std::string, std::int64_t>> variants;
  if (options.arguments.empty()) variants.emplace_back(name, 0);
  for (std::int64_t a : options.arguments) variants.emplace_back(name + "/" + std::to_string(a), a);
  for (const auto& [full, argument] : variants) {
    registry()[full] = Registered{make, argument};
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(
        full.c_str(),
        [make, argument = argument](benchmark::State& state) { run(state, make, argument); });
    b->Unit(options.unit);
    if (options.minTime > 0) b->MinTime(options.minTime);
    if (options.minWarmUpTime > 0) b->MinWarmUpTime(options.minWarmUpTime);
  }
  return true;
}

int runCalls(const std::string& name, int warmUp, int calls) {
  const auto it = registry().find(name);
  if (it == registry().end()) {
    std::cerr << "nfpa_bench: no case " << name << "; the cases are:\n";
    for (const auto& [known, registered] : registry()) std::cerr << "  " << known << "\n";
    return 2;
  }
  const std::unique_ptr<Case> c = it->second.make(it->second.argument);
  for (int i = 0; i < warmUp; ++i) {
    c->prepare();
    c->call();
  }
  for (int i = 0; i < calls; ++i) {
    c->prepare();
    CALLGRIND_START_INSTRUMENTATION;
    nfpa_bench_measured_call(*c);
    CALLGRIND_STOP_INSTRUMENTATION;
  }
  std::cout << name << ": " << calls << " calls after " << warmUp << " to warm up\n";
  return 0;
}

}  // namespace nfpa::bench
