// nfpa_bench: the Google Benchmark run of the cases of this folder, or, with
//
//   nfpa_bench --calls CASE WARM_UP CALLS
//
// WARM_UP calls of one case and then CALLS measured ones, for counting instructions under
// callgrind (cases.h says how; scripts/bench.sh runs it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "cases.h"
#include "platform/heap.h"

namespace {

int usage() {
  std::cerr << "usage: nfpa_bench [Google Benchmark options]\n"
               "       nfpa_bench --calls CASE WARM_UP CALLS\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Every call of every benchmark finds the heap the one before left, so that the order of the
  // benchmarks moves no ratio (platform/heap.h).
  nfpa::platform::keepTheHeap();
  if (argc > 1 && std::string_view(argv[1]) == "--calls") {
    if (argc != 5) return usage();
    const int warmUp = std::atoi(argv[3]), calls = std::atoi(argv[4]);
    if (warmUp < 0 || calls < 1) return usage();
    return nfpa::bench::runCalls(argv[2], warmUp, calls);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
