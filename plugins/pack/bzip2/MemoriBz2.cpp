/*
 * Gives bzip2 streams an allocator that keeps freed blocks in a per-thread list and reuses a free
 * one whose byte size matches exactly, so successive streams on one worker reuse memory.
 */
#include "MemoriBz2.h"

#include <cstdlib>
#include <vector>

namespace {

struct Potongan {
    void* alamat;
    std::size_t ukuran;
    bool dipakai;
};

// Blocks are kept per thread, so no lock is needed; at most a handful of sizes ever occur.
struct Cadangan {
    std::vector<Potongan> potongan;
    ~Cadangan()
    {
        for (const Potongan& p : potongan)
            std::free(p.alamat);
    }
};

thread_local Cadangan t_cadangan;

void* ambil(void*, int jumlah, int ukuran)
{
    const std::size_t n = std::size_t(jumlah) * std::size_t(ukuran);
    for (Potongan& p : t_cadangan.potongan) {
        if (!p.dipakai && p.ukuran == n) {
            p.dipakai = true;
            return p.alamat;
        }
    }
    // A zero-byte request still gets one byte; a failed malloc returns null unrecorded.
    void* alamat = std::malloc(n == 0 ? 1 : n);
    if (alamat)
        t_cadangan.potongan.push_back({ alamat, n, true });
    return alamat;
}

void lepas(void*, void* alamat)
{
    for (Potongan& p : t_cadangan.potongan) {
        if (p.alamat == alamat) {
            // Marked free, not released: memory goes back only when this thread's Cadangan is
            // destroyed.
            p.dipakai = false;
            return;
        }
    }
}

} // namespace

namespace memoribz2 {

void pasang(bz_stream& aliran)
{
    aliran.bzalloc = ambil;
    aliran.bzfree = lepas;
    aliran.opaque = nullptr;
}

} // namespace memoribz2
