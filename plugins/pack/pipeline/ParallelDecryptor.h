#pragma once

#include <QByteArray>

#include <functional>

class ModeAlgoritmaBC;
class WorkerPool;

// Decrypts whole CBC blocks on several threads. In CBC every plaintext block depends only on
// two cipher blocks (P_i = D(C_i) xor C_(i-1)), so the input is cut into segments, and each
// segment is decrypted by a mode of its own whose IV is the cipher block just before the
// segment. Output goes out in input order; only a bounded number of segments is in flight.
// Padding is not removed: the caller decrypts the final piece itself.
class ParallelDecryptor {
public:
    // Makes a fresh mode of the pipeline's kind, not yet prepared.
    using ModeFactory = std::function<ModeAlgoritmaBC*()>;
    using Sink = std::function<bool(const QByteArray&)>;

    // Negative, so that they never meet the cipher's own (positive) codes.
    enum : int { Success = 0, BadInput = -1, WriteFailed = -2 };

    // The segments are decrypted on `pool`, which has `threadCount` threads and outlives the
    // decryptor. Segments are `segment` bytes long (a multiple of the block size), the last
    // one shorter.
    ParallelDecryptor(WorkerPool& pool, int threadCount, ModeFactory buatMode, qint64 segment);

    // Decrypts cipher[from, from + size) (whole blocks) with the key, `iv` being the cipher
    // block before them, and hands the plaintext to sink in order. The segments are read in
    // place, not copied. Cipher failures return the mode's code.
    int run(const QByteArray& cipher, qint64 from, qint64 size, const QByteArray& kunci, const QByteArray& iv,
        const Sink& sink);

private:
    WorkerPool& m_pool;
    const int m_threads;
    ModeFactory m_makeMode;
    const qint64 m_segment;
};
