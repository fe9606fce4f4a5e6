#pragma once

#include <QByteArray>
#include <QIODevice>

#include <atomic>
#include <functional>

class ModeAlgoritmaBC;

// Decrypts the leading whole blocks of a CBC file on several threads. In CBC every plaintext
// block depends only on two cipher blocks (P_i = D(C_i) xor C_(i-1)), so the file is cut into
// segments, and each segment is decrypted by a mode of its own whose IV is the cipher block
// just before the segment. Output goes out in file order; only a bounded number of segments is
// in flight. The caller decrypts the final piece (with the padding) itself.
class ParallelDecryptor {
public:
    // Makes a fresh mode of the pipeline's kind, not yet prepared.
    using ModeFactory = std::function<ModeAlgoritmaBC*()>;
    using Sink = std::function<bool(const QByteArray&)>;

    // Negative, so that they never meet the cipher's own (positive) codes.
    enum : int { Success = 0, ReadFailed = -1, WriteFailed = -2, Cancelled = -3 };

    // Segments are `segment` bytes long (a multiple of the block size), the last one shorter.
    ParallelDecryptor(int threadCount, ModeFactory buatMode, qint64 segment = kSegment);

    // Decrypts bytes [0, end) of `input` (a multiple of the block size) with the key and
    // the file's IV, handing the plaintext to `tujuan`. Cipher failures return the mode's code.
    int run(QIODevice& input, qint64 end, const QByteArray& kunci, const QByteArray& iv, const Sink& sink);

    void batalkan() { m_cancel.store(1); }
    // The cancel flag, for a canceller that holds on to flags (any non-zero value cancels).
    std::atomic<int>& cancelFlag() { return m_cancel; }
    // Plaintext bytes handed on so far, after each segment.
    std::function<void(qint64)> progress;

    static constexpr qint64 kSegment = 1024 * 1024;

private:
    const int m_threads;
    ModeFactory m_makeMode;
    const qint64 m_segment;
    std::atomic<int> m_cancel { 0 };
};
