// Fault injection and counters of the host's files and memory, for tests and the fuzzer.
#pragma once

#include <cstddef>

/// Makes the nth write call from now short (1 = the next one); 0 turns it off.
void hostFailWriteAt(long n);
/// Makes the nth close from now fail as a full disk would at the end (1 = the next one); 0 turns it off.
/// A file being written is then removed and its target stays as it was.
void hostFailCloseAt(long n);
/// Write calls made since start (to find every write a fault can hit).
long hostWriteCount();
/// Makes the nth open from now fail (1 = the next one); 0 turns it off.
void hostFailOpenAt(long n);
/// Files opened through hostOpen or hostOpenStream and not yet closed.
int hostOpenFileCount();
/// Makes the nth allocation from now fail (1 = the next one); 0 turns fault injection off.
void hostFailAllocationAt(long n);
/// Blocks allocated and not yet released.
long hostLiveAllocations();
/// Allocations (and reallocations) asked for since start.
long hostAllocationCount();
