#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QScopedPointer>

#include <functional>
#include <memory>

class ModeAlgoritmaBC;
class WorkerPool;

// The plaintext of a CBC-encrypted span of a file (a category inside a package), read in place
// and in any order: plaintext block i is D(C_i) xor C_(i-1), so any range decrypts from the
// cipher block just before it, and nothing is decrypted into a file first. The last piece
// carries the padding; it is decrypted when the view opens, so a damaged end is known before
// any byte is read, and the view's size is the plaintext's exact size. A large read is cut into
// segments that are decrypted side by side, each by a mode of its own.
class CbcReadView : public QIODevice {
public:
    using ModeFactory = std::function<ModeAlgoritmaBC*()>;

    // Results of openView(); for the two refusals cipherCode() holds the mode's own code.
    enum : int { Success = 0, ReadFailed, BadLength, NoCipher, KeyRefused, PaddingRefused };

    // `file` is open for reading and outlives the view; the span is [start, start + size). The
    // IV is one cipher block of ivByte. `piece` is the size of the pieces the sealing side
    // encrypted in: the last one carries the padding.
    CbcReadView(QIODevice& file, qint64 start, qint64 size, const QByteArray& key, char ivByte,
        const ModeFactory& makeMode, int piece);
    ~CbcReadView() override;

    // Threads that decrypt one read together (1, the default: the reading thread alone). Below
    // four the reading thread still decrypts alone.
    void setThreadCount(int threads);

    // Opens the view for reading, or tells why not.
    int openView();
    int cipherCode() const { return m_cipherCode; }
    qint64 spanSize() const { return m_size; }
    // The last piece's cipher bytes (for the log of a refusal).
    QByteArray lastPieceCipher() const { return m_lastCipher; }
    // Why a read inside the span failed: ReadFailed or the mode's code (Success otherwise).
    int readFailure() const { return m_readFailure; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_plainSize; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool readCipher(qint64 from, qint64 to, QByteArray* cipher);
    qint64 readBlocks(qint64 position, qint64 end, char* data);
    int decryptAlone(const QByteArray& iv, qint64 first, qint64 last, qint64 position, qint64 end, char* data);
    int decryptSideBySide(const QByteArray& iv, qint64 first, qint64 last, qint64 position, qint64 end, char* data);

    QIODevice& m_file;
    const qint64 m_start;
    const qint64 m_size;
    const QByteArray m_key;
    const char m_ivByte;
    QByteArray m_iv;
    QScopedPointer<ModeAlgoritmaBC> m_mode;
    const ModeFactory m_makeMode;
    const int m_piece;
    int m_threads = 1;
    // Kept for the view's life: threads made afresh for every read would each take a heap of
    // their own from the C library, and the view's memory would grow with them.
    std::unique_ptr<WorkerPool> m_pool;
    // The cipher bytes of the read at work, from the block before the first one wanted.
    QByteArray m_cipher;
    int m_block = 0;
    qint64 m_lastStart = 0;
    QByteArray m_lastCipher;
    QByteArray m_lastPlain;
    qint64 m_plainSize = 0;
    int m_readFailure = Success;
    int m_cipherCode = 0;
};
