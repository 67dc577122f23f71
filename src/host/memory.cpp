// Heap allocation through malloc, counted, with an injectable failure for the fault tests.
#include "host/memory.h"

#include <cstdlib>

#include "host/test_hooks.h"

namespace {
long live = 0;
long count = 0;
long failAt = 0;

bool injectedFailure() {
  ++count;
  // After hostFailAllocationAt(3) two calls pass, the third fails, and failAt rests at 0, so later
  // ones go through.
  if (failAt > 0 && --failAt == 0) return true;
  return false;
}
}  // namespace

void* hostAlloc(size_t size) {
  if (injectedFailure()) return nullptr;
  // malloc(0) may return null, which would look like a failure; one byte avoids that.
  void* block = std::malloc(size ? size : 1);
  if (block) ++live;
  return block;
}

void* hostRealloc(void* block, size_t size) {
  if (!block) return hostAlloc(size);
  if (injectedFailure()) return nullptr;
  // live stays unchanged: the resized block replaces the old one.
  return std::realloc(block, size ? size : 1);
}

void hostFree(void* block) {
  if (!block) return;
  --live;
  std::free(block);
}

void hostFailAllocationAt(long n) { failAt = n > 0 ? n : 0; }
long hostLiveAllocations() { return live; }
long hostAllocationCount() { return count; }
