/*
 * Serves the plaintext of an encrypted span as a random-access read-only device. openView reads
 * and decrypts the last piece at once: that fixes the exact plaintext size and checks the padding
 * before any read. readData then serves bytes before m_lastStart by decrypting the blocks that
 * cover them straight from the file on every call. Bytes after m_lastStart come from the stored
 * last-piece plaintext. Large reads go to a ParallelDecryptor on the pool kept by setThreadCount;
 * other reads decrypt on the calling thread with m_mode.
 */
#include "CbcReadView.h"

#include "ParallelDecryptor.h"
#include "bzip2/WorkerPool.h"
#include "ciphers/CipherStatus.h"
#include "ciphers/ModeAlgoritmaBC.h"

#include <cstring>

namespace {

// Below this a segment is not worth a thread of its own.
constexpr qint64 kMinSegment = 64 * 1024;
// On fewer threads the expander's workers keep every core busy while the reading thread
// decrypts, so splitting gains nothing (measured on two cores: the same wall time, 2.7 MB more
// memory); on more, the reading thread would come to set the pace.
constexpr int kSplitFromThreads = 4;

} // namespace

CbcReadView::CbcReadView(QIODevice& file, qint64 start, qint64 size, const QByteArray& key, char ivByte,
    const ModeFactory& makeMode, int piece)
    : m_file(file)
    , m_start(start)
    , m_size(size)
    , m_key(key)
    , m_ivByte(ivByte)
    , m_mode(makeMode())
    , m_makeMode(makeMode)
    , m_piece(piece > 0 ? piece : 1)
{
}

CbcReadView::~CbcReadView() = default;

void CbcReadView::setThreadCount(int threads)
{
    m_threads = threads < 1 ? 1 : threads;
    // Below kSplitFromThreads the pool is dropped, so readBlocks always takes the decryptAlone
    // path.
    m_pool.reset(m_threads >= kSplitFromThreads ? new WorkerPool(m_threads) : nullptr);
}

int CbcReadView::openView()
{
    if (!m_mode)
        return NoCipher;
    m_block = m_mode->blokByte();
    m_iv = QByteArray(m_block, m_ivByte);
    if (m_block <= 0 || m_size <= 0 || m_size % m_block != 0)
        return BadLength;
    // This is the start of the last piece. For example, a size of 2,500,000 with a piece of
    // 1,048,576 gives 2 × 1,048,576 = 2,097,152. That start must fall on a block boundary.
    m_lastStart = (m_size - 1) / m_piece * m_piece;
    if (m_lastStart % m_block != 0)
        return BadLength;
    QByteArray cipher;
    // The cipher block just before the last piece is read with it, because it is that piece's IV.
    if (!readCipher(m_lastStart - (m_lastStart > 0 ? m_block : 0), m_size, &cipher))
        return ReadFailed;
    QByteArray iv = m_lastStart > 0 ? cipher.left(m_block) : m_iv;
    m_lastCipher = m_lastStart > 0 ? cipher.mid(m_block) : cipher;
    m_cipherCode = m_mode->siapkan(m_key, &iv);
    if (m_cipherCode != CipherStatus::Success)
        return KeyRefused;
    m_cipherCode = m_mode->akhirBuka(m_lastCipher, &m_lastPlain);
    if (m_cipherCode != CipherStatus::Success)
        return PaddingRefused;
    m_plainSize = m_lastStart + m_lastPlain.size();
    // The device is opened Unbuffered, so QIODevice keeps no copy of its own and every read goes
    // through readData.
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? Success : ReadFailed;
}

bool CbcReadView::readCipher(qint64 from, qint64 to, QByteArray* cipher)
{
    if (!m_file.seek(m_start + from))
        return false;
    *cipher = m_file.read(to - from);
    // A short read counts as failure.
    return cipher->size() == to - from;
}

// Decrypts the whole blocks around [position, end) (end at most the last piece's start) and
// copies out the bytes asked for.
qint64 CbcReadView::readBlocks(qint64 position, qint64 end, char* data)
{
    // A worked example with 16-byte blocks, position 20 and end 50: first is 16, last is 64 and
    // from is 0. Bytes 0..64 are read; block 0 serves as the IV, and 48 bytes of plaintext cover
    // 16..64.
    const qint64 first = position / m_block * m_block;
    const qint64 last = (end + m_block - 1) / m_block * m_block;
    const qint64 from = first > 0 ? first - m_block : 0;
    if (!readCipher(from, last, &m_cipher)) {
        m_readFailure = ReadFailed;
        return -1;
    }
    const QByteArray iv = first > 0 ? m_cipher.left(m_block) : m_iv;
    // Side-by-side decryption needs both the pool and at least two minimum segments (128 KiB) of
    // blocks.
    const int code = m_pool && last - first >= 2 * kMinSegment ? decryptSideBySide(iv, first, last, position, end, data)
                                                               : decryptAlone(iv, first, last, position, end, data);
    if (code != CipherStatus::Success) {
        m_readFailure = code;
        return -1;
    }
    return end - position;
}

int CbcReadView::decryptAlone(const QByteArray& iv, qint64 first, qint64 last, qint64 position, qint64 end, char* data)
{
    QByteArray chained = iv;
    QByteArray plain;
    // The mode is prepared again for every read, because CBC chaining carries state over from the
    // previous call.
    int code = m_mode->siapkan(m_key, &chained);
    if (code == CipherStatus::Success)
        code = m_mode->tambahBuka(
            QByteArray::fromRawData(m_cipher.constData() + (first > 0 ? m_block : 0), int(last - first)), &plain);
    if (code != CipherStatus::Success)
        return code;
    if (plain.size() != last - first)
        return BadLength;
    std::memcpy(data, plain.constData() + (position - first), std::size_t(end - position));
    return CipherStatus::Success;
}

// The blocks are cut into one segment per thread; each segment's plaintext comes back in order
// and the part inside [position, end) is copied out.
int CbcReadView::decryptSideBySide(
    const QByteArray& iv, qint64 first, qint64 last, qint64 position, qint64 end, char* data)
{
    const qint64 blocks = (last - first) / m_block;
    const qint64 perThread = (blocks + m_threads - 1) / m_threads * m_block;
    // Segments split the blocks evenly across threads in whole blocks, but are never smaller than
    // kMinSegment. For example, 1 MiB on 8 threads with 16-byte blocks gives 131,072 bytes per
    // segment.
    ParallelDecryptor decryptor(*m_pool, m_threads, m_makeMode, qMax(perThread, kMinSegment / m_block * m_block));
    qint64 at = first;
    const int code
        = decryptor.run(m_cipher, first > 0 ? m_block : 0, last - first, m_key, iv, [&](const QByteArray& plain) {
              const qint64 from = qMax(at, position);
              const qint64 to = qMin(at + plain.size(), end);
              if (from < to)
                  std::memcpy(data + (from - position), plain.constData() + (from - at), std::size_t(to - from));
              at += plain.size();
              return true;
          });
    if (code == ParallelDecryptor::BadInput)
        return BadLength;
    if (code != ParallelDecryptor::Success)
        return code;
    // A run that ends before last hands back BadLength.
    return at == last ? int(CipherStatus::Success) : int(BadLength);
}

qint64 CbcReadView::readData(char* data, qint64 maxSize)
{
    const qint64 position = pos();
    const qint64 end = qMin(m_plainSize, position + maxSize);
    if (position >= end)
        return position >= m_plainSize ? 0 : -1;
    qint64 done = 0;
    // A read may straddle m_lastStart: the front comes from decrypted blocks and the rest from
    // m_lastPlain.
    if (position < m_lastStart) {
        done = readBlocks(position, qMin(end, m_lastStart), data);
        if (done < 0)
            return -1;
    }
    if (position + done < end) {
        const qint64 offset = position + done - m_lastStart;
        const qint64 n = end - position - done;
        std::memcpy(data + done, m_lastPlain.constData() + offset, std::size_t(n));
        done += n;
    }
    return done;
}
