// A libFuzzer executable around one of the targets of targets.h, named by NFPA_FUZZ_TARGET.
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return nfpa::fuzz::NFPA_FUZZ_TARGET(data, size);
}
