#include "core/heap_limits.h"

#include <malloc.h>

#include <atomic>
#include <chrono>

namespace velmaro {

namespace {
constexpr std::chrono::seconds kTrimSpacing{5};
std::atomic<std::int64_t> g_last_trim{0};
}  // namespace

void limit_heap_growth() {
#if defined(__GLIBC__)
  // glibc gives each thread that meets contention an arena of its own, up to
  // eight per core, and an arena's freed pages are seldom handed back. The
  // toolkit's render threads, the JavaScript collector's short-lived helpers
  // and the runtime's pools made dozens of them, and the resident size grew
  // by one arena's worth with each burst of probes and sessions. A few shared
  // arenas are plenty for a program that mostly waits on children and pipes.
  mallopt(M_ARENA_MAX, 4);
  // A fixed threshold: the default one rises after a large block is freed,
  // after which the output buffers of a probe round land in the heap (and stay
  // there) instead of in mappings that are unmapped when freed.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

void give_back_free_heap() {
#if defined(__GLIBC__)
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  std::int64_t last = g_last_trim.load(std::memory_order_relaxed);
  if (now - last < kTrimSpacing.count()) return;
  if (!g_last_trim.compare_exchange_strong(last, now, std::memory_order_relaxed)) return;
  malloc_trim(0);
#endif
}

}  // namespace velmaro
