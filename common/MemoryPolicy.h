#pragma once

// How the program's allocator treats large blocks, set once at start-up.
namespace MemoryPolicy {

// Sealing and opening pass every document through buffers of about a megabyte, made and freed
// on several threads. Left to itself the C library raises the size at which it maps such
// blocks on their own, keeps them in per-thread heaps once freed, and the program's resident
// size then drifts by 10-15 MB from run to run. Blocks of 256 KiB and more are mapped and
// handed back to the system at once instead, so the peak stays where the work puts it.
void returnLargeBlocksAtOnce();

} // namespace MemoryPolicy
