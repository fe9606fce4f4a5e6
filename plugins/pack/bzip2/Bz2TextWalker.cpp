#include "Bz2TextWalker.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr std::uint32_t kMark = 0x80000000u;
// Walks in flight at once; the memory serves about this many misses of one core side by side.
constexpr int kLanes = 8;
// Segments per block: more than lanes, so that the lanes stay busy until shortly before the end.
constexpr std::uint32_t kSegments = 64;
constexpr std::uint32_t kChunk = 4096;

std::uint32_t successor(std::uint32_t entry)
{
    return (entry & ~kMark) >> 8;
}

void walkInOnePiece(const std::uint32_t* rows, std::uint32_t n, std::uint32_t first, std::uint8_t* text)
{
    std::uint32_t row = first;
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t entry = rows[row];
        text[k] = std::uint8_t(entry);
        row = successor(entry);
    }
}

} // namespace

void Bz2TextWalker::walk(std::uint32_t* rows, std::uint32_t n, std::uint32_t first, std::uint8_t* text)
{
    if (n < kSegments * kChunk / 4 || !walkSegments(rows, n, first, text))
        walkInOnePiece(rows, n, first, text);
}

bool Bz2TextWalker::walkSegments(std::uint32_t* rows, std::uint32_t n, std::uint32_t first, std::uint8_t* text)
{
    // Segment 0 begins at the text's start; the others at rows spread evenly over the table.
    m_segments.resize(kSegments);
    std::uint32_t count = 0;
    for (std::uint32_t s = 0; s < kSegments; ++s) {
        const std::uint32_t row = s == 0 ? first : s * (n / kSegments);
        if (rows[row] & kMark)
            continue;
        rows[row] |= kMark;
        Segment& segment = m_segments[count++];
        segment.start = row;
        segment.length = 0;
        segment.chunks.clear();
    }
    // Every segment leaves less than one chunk unused.
    const std::uint32_t chunkCount = n / kChunk + count + 1;
    m_arena.resize(std::size_t(chunkCount) * kChunk);
    std::uint32_t chunksTaken = 0;

    struct Lane {
        std::uint32_t row;
        std::uint8_t* out;
        std::uint8_t* end;
        int segment; // -1: idle
    };
    Lane lanes[kLanes];
    std::uint32_t nextSegment = 0;
    auto newChunk = [&](Lane& lane) {
        const std::uint32_t chunk = chunksTaken++;
        m_segments[std::size_t(lane.segment)].chunks.push_back(chunk);
        lane.out = m_arena.data() + std::size_t(chunk) * kChunk;
        lane.end = lane.out + kChunk;
    };
    // A segment's first row carries a mark; its byte is taken here, so the loop below stops at
    // the next mark only.
    auto begin = [&](Lane& lane) {
        if (nextSegment == count) {
            lane.segment = -1;
            return false;
        }
        lane.segment = int(nextSegment);
        const std::uint32_t entry = rows[m_segments[nextSegment++].start];
        newChunk(lane);
        *lane.out++ = std::uint8_t(entry);
        lane.row = successor(entry);
        return true;
    };
    int active = 0;
    for (Lane& lane : lanes)
        active += begin(lane) ? 1 : 0;
    while (active > 0) {
        for (Lane& lane : lanes) {
            if (lane.segment < 0)
                continue;
            const std::uint32_t entry = rows[lane.row];
            if (entry & kMark) {
                Segment& done = m_segments[std::size_t(lane.segment)];
                done.end = lane.row;
                done.length
                    = std::uint32_t(done.chunks.size() - 1) * kChunk + std::uint32_t(kChunk - (lane.end - lane.out));
                if (!begin(lane))
                    --active;
                continue;
            }
            if (lane.out == lane.end)
                newChunk(lane);
            *lane.out++ = std::uint8_t(entry);
            lane.row = entry >> 8;
        }
    }

    // Put the segments in text order: each is followed by the one that begins where it ended.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> byStart(count);
    for (std::uint32_t s = 0; s < count; ++s)
        byStart[s] = { m_segments[s].start, s };
    std::sort(byStart.begin(), byStart.end());
    std::uint32_t written = 0;
    std::uint32_t s = 0;
    for (std::uint32_t visited = 0; visited < count; ++visited) {
        const Segment& segment = m_segments[s];
        if (written + segment.length > n)
            return false;
        std::uint32_t left = segment.length;
        for (const std::uint32_t chunk : segment.chunks) {
            const std::uint32_t take = std::min(left, kChunk);
            std::memcpy(text + written, m_arena.data() + std::size_t(chunk) * kChunk, take);
            written += take;
            left -= take;
        }
        const auto next
            = std::lower_bound(byStart.begin(), byStart.end(), std::make_pair(segment.end, std::uint32_t(0)));
        if (next == byStart.end() || next->first != segment.end)
            return false;
        s = next->second;
        if (s == 0)
            break;
    }
    // One cycle through every row, or the text repeats itself (or is damaged).
    return s == 0 && written == n;
}
