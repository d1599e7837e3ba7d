#pragma once

namespace velmaro {

// Sets the allocator up for a long-running program; call first thing in main,
// before any thread starts.
void limit_heap_growth();

// Hands the free pages inside the allocator's heaps back to the system, at most
// once every few seconds however often it is called. For the end of a burst
// (a round of device probes, a stopped session).
void give_back_free_heap();

}  // namespace velmaro
