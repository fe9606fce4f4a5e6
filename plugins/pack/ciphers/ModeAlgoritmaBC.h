#pragma once

#include <QByteArray>
#include <QObject>

#include <atomic>

class AlgoritmaSimetrik;

// A block-cipher mode bound to one cipher object, which it creates from its identifier and
// owns. Use: siapkan() once, any number of tambahTutup() (tambahBuka()) calls whose outputs
// join to the encryption (decryption) of the joined inputs, then akhirTutup() (akhirBuka())
// for the last piece, after which the chain is back at the IV.
//
// The base class supports no operation (each returns 11); the five modes derive from it.
class ModeAlgoritmaBC : public QObject {
    Q_OBJECT
public:
    ModeAlgoritmaBC(int idAlgoritma, int padding, QObject* parent = nullptr);
    ~ModeAlgoritmaBC() override;

    virtual int pasangKunci(QByteArray kunci);
    virtual int pasangIV(QByteArray iv);
    virtual int siapkan(QByteArray kunci, QByteArray* iv);
    virtual int tambahTutup(QByteArray masukan, QByteArray* keluaran);
    virtual int akhirTutup(QByteArray masukan, QByteArray* keluaran);
    virtual int tambahBuka(QByteArray masukan, QByteArray* keluaran);
    virtual int akhirBuka(QByteArray masukan, QByteArray* keluaran);

    // Block length of the cipher in bytes (0 without a cipher).
    int blokByte() const;

    AlgoritmaSimetrik* algoritma = nullptr;
    int kodeKesalahan = 0;
    // Written by batalkan() from any thread, read after every block.
    std::atomic<int> batal { 0 };
    QByteArray ivAwal;
    QByteArray umpanBalik;
    const int padding;

    // Progress is reported after a block once this many bytes have passed since the last
    // report, and always after the last block of a call.
    static constexpr int kLangkahProgres = 64 * 1024;
    // Blocks handled between two looks at the cancel flag.
    static constexpr int kBlokPerKelompok = 8;

public slots:
    void batalkan();

signals:
    void progressSymCrypt(int posisiSekarang, int posisiAkhir);

protected:
    // One block step of the mode; `reg` is the working chaining register (blokByte() bytes,
    // unused in ECB); `masukan` and `keluaran` never overlap.
    virtual int langkah(const uchar* masukan, uchar* keluaran, uchar* reg, bool tutup);
    // `jumlah` consecutive blocks; by default one langkah() after the other. Modes whose
    // cipher calls do not depend on each other hand them to the cipher together.
    virtual int langkahKelompok(const uchar* masukan, uchar* keluaran, int jumlah, uchar* reg, bool tutup);
    // Whether the mode carries a chaining register between calls.
    virtual bool berantai() const { return true; }

    int prosesBlok(const QByteArray& masukan, QByteArray* keluaran, bool tutup);
    int siapkanUmum(const QByteArray& kunci, QByteArray* iv);
    int akhirTutupUmum(const QByteArray& masukan, QByteArray* keluaran);
    int akhirBukaUmum(const QByteArray& masukan, QByteArray* keluaran);
};
