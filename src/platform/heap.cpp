#include "platform/heap.h"

#include <malloc.h>

namespace nfpa::platform {

void keepTheHeap() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // glibc's maximum on 64-bit systems
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
}

}  // namespace nfpa::platform
