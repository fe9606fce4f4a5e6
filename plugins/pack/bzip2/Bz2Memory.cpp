/*
 * Serves the bzip2 library's allocation callbacks from a per-thread list of malloc'd pieces: take
 * reuses a free piece of exactly the requested size or mallocs and records a new one, release only
 * marks a piece free, and the list frees everything when the thread ends.
 */
#include "Bz2Memory.h"

#include <cstdlib>
#include <vector>

namespace {

struct Piece {
    void* address;
    std::size_t size;
    bool inUse;
};

// Blocks are kept per thread, so no lock is needed; at most a handful of sizes ever occur.
struct Reserve {
    std::vector<Piece> pieces;
    ~Reserve()
    {
        for (const Piece& p : pieces)
            std::free(p.address);
    }
};

thread_local Reserve t_reserve;

void* take(void*, int count, int size)
{
    const std::size_t n = std::size_t(count) * std::size_t(size);
    for (Piece& p : t_reserve.pieces) {
        if (!p.inUse && p.size == n) {
            p.inUse = true;
            return p.address;
        }
    }
    // Asking for at least one byte keeps a zero-size request from returning null, which the
    // library would take as failure.
    void* address = std::malloc(n == 0 ? 1 : n);
    if (address)
        t_reserve.pieces.push_back({ address, n, true });
    return address;
}

void release(void*, void* address)
{
    for (Piece& p : t_reserve.pieces) {
        // An address not in the list is ignored.
        if (p.address == address) {
            p.inUse = false;
            return;
        }
    }
}

} // namespace

namespace bz2memory {

void install(bz_stream& stream)
{
    stream.bzalloc = take;
    stream.bzfree = release;
    stream.opaque = nullptr;
}

} // namespace bz2memory
