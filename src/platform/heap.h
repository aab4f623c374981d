// How a long-running process that calls the component many times keeps its heap.
//
// glibc gives the top of a heap back to the system whenever more than the trim threshold (128
// KiB at first) lies free there, and maps every block above the mmap threshold on its own,
// unmapping it when freed. A call frees what it built at its end, so the next call finds the
// heap cut back and pays page faults to grow it again; with a thread per client, each with an
// arena of its own, every unmapping also interrupts the other processors to flush their address
// translations. Measured: the service answered a reading call at 8 connections 6,600 times a
// second with glibc's defaults and 11,800 with both thresholds raised; a direct procedure body
// took 61-71 us after a large registration had run, 17-20 us without.
#pragma once

namespace nfpa::platform {

// Raises both thresholds, which also stops glibc from adjusting them as it goes (setting either
// does): every call finds the heap the one before it left. Call it before anything is
// allocated on other threads: in main, first.
void keepTheHeap();

}  // namespace nfpa::platform
