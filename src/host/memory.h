// Heap allocation for per-build buffers, with counters and fault injection for tests.
#pragma once

#include <cstddef>

/// Allocates size bytes; null when memory is exhausted (or an injected fault says so).
void* hostAlloc(size_t size);
/// Resizes a block from hostAlloc; null on failure, and the old block is then kept.
void* hostRealloc(void* block, size_t size);
/// Releases a block from hostAlloc or hostRealloc; null is ignored.
void hostFree(void* block);
/// Makes the nth allocation from now fail (1 = the next one); 0 turns fault injection off.
void hostFailAllocationAt(long n);
/// Blocks allocated and not yet released.
long hostLiveAllocations();
/// Allocations (and reallocations) asked for since start.
long hostAllocationCount();
