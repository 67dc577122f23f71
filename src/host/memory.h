// Heap allocation for per-build buffers; its counters and fault injection are in host/test_hooks.h.
#pragma once

#include <cstddef>

/// Allocates size bytes; null when memory is exhausted (or an injected fault says so).
void* hostAlloc(size_t size);
/// Resizes a block from hostAlloc; null on failure, and the old block is then kept.
void* hostRealloc(void* block, size_t size);
/// Releases a block from hostAlloc or hostRealloc; null is ignored.
void hostFree(void* block);
