// nfpa_bench: the Google Benchmark run of the cases of this folder, or, with
//
//   nfpa_bench --calls CASE WARM_UP CALLS
//
// WARM_UP calls of one case and then CALLS measured ones, for counting instructions under
// callgrind (cases.h says how; scripts/bench.sh runs it).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "cases.h"

namespace {

// glibc gives the top of its heap back to the system whenever more than the trim threshold
// (128 KiB at first) lies free there, and maps every block above the mmap threshold on its own,
// unmapping it when freed. A registration of many rows frees megabytes at the end of each call,
// and a baseline run after it finds the heap cut back and pays page faults to grow it again:
// the same direct procedure body was measured at 61-71 us after such a run, 17-20 us without,
// so the order of the benchmarks moved the component/baseline ratio threefold. Both thresholds
// are raised before anything is allocated, which also stops glibc from adjusting them as it
// goes (setting either does), so every call of every benchmark finds the heap it left.
void keepTheHeap() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // glibc's maximum on 64-bit systems
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
}

int usage() {
  std::cerr << "usage: nfpa_bench [Google Benchmark options]\n"
               "       nfpa_bench --calls CASE WARM_UP CALLS\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  keepTheHeap();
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
