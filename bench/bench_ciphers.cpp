// Throughput of the package cipher: the bare block function, the byte-array block call, and
// CBC through the mode layer in the pipeline's 1024-byte pieces with the progress signal
// connected to the pipeline's handler, as the pipeline connects it.
#include "ciphers/AlgoritmaAM4.h"
#include "ciphers/CipherStatus.h"
#include "ciphers/ModeAlgoritmaBC.h"
#include "ciphers/PabrikAlgoritma.h"
#include "pipeline/EnkripsiDuvez.h"

#include <QScopedPointer>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The one key every benchmark in this file expands: sixteen bytes read from 32 hex digits.
const QByteArray kKunci = QByteArray::fromHex("00112233445566778899aabbccddeeff");

void amBlokMentah(benchmark::State& state)
{
    AlgoritmaAM4 am4;
    // Subkeys have to be generated before any block call, so each benchmark does this once,
    // outside the timed loop.
    am4.bangkitkanSubkunci(kKunci, nullptr);
    // Only the first three bytes are set, and the other thirteen are zero.
    uchar blok[16] = { 1, 2, 3 };
    for (auto _ : state) {
        // Input and output are the same buffer, so each iteration encrypts the previous result and
        // the call cannot be lifted out of the loop.
        am4.prosesBlokMentah(blok, blok, false);
        benchmark::DoNotOptimize(blok);
    }
    // One 16-byte block per iteration, so the report reads as bytes per second.
    state.SetBytesProcessed(state.iterations() * 16);
}
BENCHMARK(amBlokMentah);

void amBlokByteArray(benchmark::State& state)
{
    AlgoritmaAM4 am4;
    am4.bangkitkanSubkunci(kKunci, nullptr);
    QByteArray blok(16, 'b'), keluar;
    for (auto _ : state) {
        am4.enkripsiBlok(blok, &keluar);
        benchmark::DoNotOptimize(keluar.constData());
    }
    state.SetBytesProcessed(state.iterations() * 16);
}
BENCHMARK(amBlokByteArray);

// Many independent blocks at once, as CBC decryption and the opening's segments hand them over.
void amBanyakBlok(benchmark::State& state)
{
    AlgoritmaAM4 am4;
    am4.bangkitkanSubkunci(kKunci, nullptr);
    std::vector<uchar> blok(64 * 1024, 7);
    for (auto _ : state) {
        // 64 KiB divided by 16 gives 4096 blocks per call, all processed in place.
        am4.prosesBanyakBlok(blok.data(), blok.data(), int(blok.size() / 16), true);
        benchmark::DoNotOptimize(blok.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(blok.size()));
}
BENCHMARK(amBanyakBlok);

void amCbcLapisanMode(benchmark::State& state, bool tutup, bool denganProgres)
{
    QScopedPointer<ModeAlgoritmaBC> mode(buatMode(IdMode::CBC, IdAlgoritma::AM4, 1));
    EnkripsiDuvez pipeline;
    if (denganProgres)
        QObject::connect(mode.data(), SIGNAL(progressSymCrypt(int, int)), &pipeline, SLOT(catchProgressBar(int, int)));
    QByteArray iv(16, EnkripsiDuvez::kIvByte);
    mode->siapkan(kKunci, &iv);
    const QByteArray potongan(EnkripsiDuvez::kPiece, 'p');
    QByteArray keluar;
    for (auto _ : state) {
        // tutup chooses between the sealing call and the opening call. Each call hands over one
        // kPiece-byte piece and writes its output to keluar.
        const int kode = tutup ? mode->tambahTutup(potongan, &keluar) : mode->tambahBuka(potongan, &keluar);
        // Any status other than Success marks the run as failed in the report.
        if (kode != CipherStatus::Success)
            state.SkipWithError("mode failed");
        benchmark::DoNotOptimize(keluar.constData());
    }
    state.SetBytesProcessed(state.iterations() * EnkripsiDuvez::kPiece);
}
BENCHMARK_CAPTURE(amCbcLapisanMode, encrypt_progress_connected, true, true);
BENCHMARK_CAPTURE(amCbcLapisanMode, decrypt_progress_connected, false, true);
BENCHMARK_CAPTURE(amCbcLapisanMode, encrypt_no_listener, true, false);

void zororBlokMentah(benchmark::State& state)
{
    // Built through the factory and used only through the AlgoritmaSimetrik base, unlike the
    // direct AlgoritmaAM4 object above.
    QScopedPointer<AlgoritmaSimetrik> alg(buatAlgoritma(IdAlgoritma::Zoror128));
    alg->bangkitkanSubkunci(kKunci, nullptr);
    uchar blok[16] = { 1, 2, 3 };
    for (auto _ : state) {
        alg->prosesBlokMentah(blok, blok, false);
        benchmark::DoNotOptimize(blok);
    }
    state.SetBytesProcessed(state.iterations() * 16);
}
BENCHMARK(zororBlokMentah);

} // namespace

BENCHMARK_MAIN();
