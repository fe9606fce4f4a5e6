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
class DekripsiParalel {
public:
    // Makes a fresh mode of the pipeline's kind, not yet prepared.
    using BuatMode = std::function<ModeAlgoritmaBC*()>;
    using Tujuan = std::function<bool(const QByteArray&)>;

    // Negative, so that they never meet the cipher's own (positive) codes.
    enum : int { Sukses = 0, GagalBaca = -1, GagalTulis = -2, Dibatalkan = -3 };

    DekripsiParalel(int jumlahThread, BuatMode buatMode);

    // Decrypts bytes [0, sampai) of `masukan` (a multiple of the block size) with the key and
    // the file's IV, handing the plaintext to `tujuan`. Cipher failures return the mode's code.
    int jalankan(
        QIODevice& masukan, qint64 sampai, const QByteArray& kunci, const QByteArray& iv, const Tujuan& tujuan);

    void batalkan() { m_batal.store(1); }
    // The cancel flag, for a canceller that holds on to flags (any non-zero value cancels).
    std::atomic<int>& benderaBatal() { return m_batal; }
    // Plaintext bytes handed on so far, after each segment.
    std::function<void(qint64)> kemajuan;

    static constexpr qint64 kSegmen = 1024 * 1024;

private:
    const int m_jumlahThread;
    BuatMode m_buatMode;
    std::atomic<int> m_batal { 0 };
};
