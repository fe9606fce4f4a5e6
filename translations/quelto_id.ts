<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="id" sourcelanguage="en">
<context>
    <name>Core</name>
    <message>
        <source>Some packages could not be downloaded</source>
        <translation>Sebagian paket tidak dapat diunduh</translation>
    </message>
    <message>
        <source>File path is invalid</source>
        <translation>Lokasi berkas tidak valid</translation>
    </message>
    <message>
        <source>AccessToken is invalid</source>
        <translation>Token akses tidak valid</translation>
    </message>
    <message>
        <source>Identifier is required</source>
        <translation>Pengenal wajib diisi</translation>
    </message>
    <message>
        <source>Url is invalid</source>
        <translation>Alamat URL tidak valid</translation>
    </message>
    <message>
        <source>Package owner is invalid</source>
        <translation>Pemilik paket tidak valid</translation>
    </message>
    <message>
        <source>Failed to load download plugin</source>
        <translation>Gagal memuat plugin pengunduhan</translation>
    </message>
    <message>
        <source>Session is not loaded</source>
        <translation>Sesi belum dimuat</translation>
    </message>
    <message>
        <source>Failed to save envelope to db</source>
        <translation>Gagal menyimpan sampul ke basis data</translation>
    </message>
    <message>
        <source>Wrong private key</source>
        <translation>Kunci privat salah</translation>
    </message>
    <message>
        <source>File doesn&apos;t exist</source>
        <translation>Berkas tidak ditemukan</translation>
    </message>
    <message>
        <source>File isn&apos;t rhs</source>
        <translation>Berkas bukan paket .rhs</translation>
    </message>
    <message>
        <source>The pack plugin cannot be loaded</source>
        <translation>Plugin pengemasan tidak dapat dimuat</translation>
    </message>
    <message>
        <source>The pack plugin refused the request</source>
        <translation>Plugin pengemasan menolak permintaan</translation>
    </message>
    <message>
        <source>The package could not be opened</source>
        <translation>Paket tidak dapat dibuka</translation>
    </message>
    <message>
        <source>Identifier is not valid</source>
        <translation>Pengenal tidak valid</translation>
    </message>
    <message>
        <source>Failed to load upload plugin</source>
        <translation>Gagal memuat plugin pengunggahan</translation>
    </message>
    <message>
        <source>File cannot be read</source>
        <translation>Berkas tidak dapat dibaca</translation>
    </message>
    <message>
        <source>Public key is empty</source>
        <translation>Kunci publik kosong</translation>
    </message>
    <message>
        <source>Key is empty</source>
        <translation>Nama kategori dokumen kosong</translation>
    </message>
    <message>
        <source>Path is empty</source>
        <translation>Lokasi berkas kosong</translation>
    </message>
    <message>
        <source>File does not exist</source>
        <translation>Berkas tidak ditemukan</translation>
    </message>
    <message>
        <source>The form data could not be written to a temporary file</source>
        <translation>Data formulir tidak dapat ditulis ke berkas sementara</translation>
    </message>
    <message>
        <source>Data is empty</source>
        <translation>Data sampul kosong</translation>
    </message>
    <message>
        <source>The receipt e-mail could not be sealed</source>
        <translation>Surel tanda terima tidak dapat dienkripsi</translation>
    </message>
    <message>
        <source>Redirect from HTTPS to HTTP refused</source>
        <translation>Pengalihan dari HTTPS ke HTTP ditolak</translation>
    </message>
    <message>
        <source>Too many redirects</source>
        <translation>Terlalu banyak pengalihan</translation>
    </message>
    <message>
        <source>Wrong session key</source>
        <translation>Kunci sesi salah</translation>
    </message>
    <message>
        <source>owner and objId are required</source>
        <translation>owner dan objId wajib diisi</translation>
    </message>
    <message>
        <source>File is not rhs</source>
        <translation>Berkas bukan paket .rhs</translation>
    </message>
    <message>
        <source>Form field key is invalid</source>
        <translation>Kunci isian formulir tidak valid</translation>
    </message>
    <message>
        <source>The service&apos;s answer could not be read</source>
        <translation>Jawaban layanan tidak dapat dibaca</translation>
    </message>
    <message>
        <source>The service did not accept the package</source>
        <translation>Layanan tidak menerima paket</translation>
    </message>
</context>
<context>
    <name>Page</name>
    <message>
        <source>The service address must start with https://.</source>
        <translation>Alamat layanan harus diawali https://.</translation>
    </message>
    <message>
        <source>The service address must start with https://: over plain http:// your access token would travel unencrypted. (An administrator can allow plain http:// with the setting QUELTO_ALLOW_PLAIN_HTTP=1.)</source>
        <translation>Alamat layanan harus diawali https://: melalui http:// biasa, token akses Anda akan terkirim tanpa enkripsi. (Administrator dapat mengizinkan http:// biasa dengan pengaturan QUELTO_ALLOW_PLAIN_HTTP=1.)</translation>
    </message>
</context>
<context>
    <name>QueltoPack</name>
    <message>
        <source>No progress and no messages but errors.</source>
        <translation>Tanpa tampilan kemajuan dan tanpa pesan selain kesalahan.</translation>
    </message>
    <message>
        <source>Threads for compressing and the cipher: 1 for one, default every core.</source>
        <translation>Jumlah utas untuk kompresi dan sandi: 1 untuk satu utas, bawaannya semua inti prosesor.</translation>
    </message>
    <message>
        <source>--threads needs a whole number of 1 or more</source>
        <translation>--threads memerlukan bilangan bulat 1 atau lebih</translation>
    </message>
    <message>
        <source>Usage:</source>
        <translation>Penggunaan:</translation>
    </message>
    <message>
        <source>cannot read key file %1: %2</source>
        <translation>berkas kunci %1 tidak dapat dibaca: %2</translation>
    </message>
    <message>
        <source>(code %1)</source>
        <translation>(kode %1)</translation>
    </message>
    <message>
        <source>Usage: quelto-pack COMMAND [OPTIONS]</source>
        <translation>Penggunaan: quelto-pack PERINTAH [OPSI]</translation>
    </message>
    <message>
        <source>Seals documents into packages that only a tender&apos;s private key opens, and opens,
inspects and verifies such packages.</source>
        <translation>Mengenkripsi dokumen menjadi paket yang hanya dapat dibuka dengan kunci privat lelang,
serta membuka, memeriksa, dan memverifikasi paket tersebut.</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>Perintah:</translation>
    </message>
    <message>
        <source>Usage of each command:</source>
        <translation>Penggunaan tiap perintah:</translation>
    </message>
    <message>
        <source>show the version</source>
        <translation>tampilkan versi</translation>
    </message>
    <message>
        <source>Exit status: 0 success, 1 the operation failed, 2 wrong usage.</source>
        <translation>Status keluar: 0 berhasil, 1 operasi gagal, 2 penggunaan salah.</translation>
    </message>
    <message>
        <source>unknown command &quot;%1&quot;; see quelto-pack --help</source>
        <translation>perintah &quot;%1&quot; tidak dikenal; lihat quelto-pack --help</translation>
    </message>
    <message>
        <source>Print one JSON object.</source>
        <translation>Cetak sebagai satu objek JSON.</translation>
    </message>
    <message>
        <source>header: %1 (reader code %2)</source>
        <translation>kepala paket: %1 (kode pembaca %2)</translation>
    </message>
    <message>
        <source>show a package&apos;s header</source>
        <translation>tampilkan kepala paket</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>%1 tidak dapat ditulis: %2</translation>
    </message>
    <message>
        <source>Modulus size.</source>
        <translation>Ukuran modulus dalam bit.</translation>
    </message>
    <message>
        <source>Public key text file.</source>
        <translation>Berkas teks kunci publik.</translation>
    </message>
    <message>
        <source>Private key text file.</source>
        <translation>Berkas teks kunci privat.</translation>
    </message>
    <message>
        <source>--bits between 1024 and 16384, --public-out and --private-out are needed</source>
        <translation>diperlukan --bits antara 1024 dan 16384, --public-out, dan --private-out</translation>
    </message>
    <message>
        <source>key generation failed: %1</source>
        <translation>pembuatan kunci gagal: %1</translation>
    </message>
    <message>
        <source>wrote %1 and %2 (%3 bits)</source>
        <translation>%1 dan %2 telah ditulis (%3 bit)</translation>
    </message>
    <message>
        <source>make a tender key pair as two key texts</source>
        <translation>buat pasangan kunci lelang berupa dua teks kunci</translation>
    </message>
    <message>
        <source>QUELTO_CATEGORY_LIMIT_BYTES must be a positive whole number of bytes.</source>
        <translation>QUELTO_CATEGORY_LIMIT_BYTES harus berupa bilangan bulat positif (jumlah byte).</translation>
    </message>
    <message>
        <source>Folder to restore into.</source>
        <translation>Folder tujuan isi paket.</translation>
    </message>
    <message>
        <source>--key, --out and one PACKAGE are needed</source>
        <translation>diperlukan --key, --out, dan satu PACKAGE</translation>
    </message>
    <message>
        <source>%1 is not a file</source>
        <translation>%1 bukan berkas</translation>
    </message>
    <message>
        <source>opened %1 into %2</source>
        <translation>%1 telah dibuka ke %2</translation>
    </message>
    <message>
        <source>open a package into a folder</source>
        <translation>buka paket ke dalam folder</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not NAME=PATH</source>
        <translation>&quot;%1&quot; tidak berbentuk NAME=PATH</translation>
    </message>
    <message>
        <source>%1 does not exist</source>
        <translation>%1 tidak ditemukan</translation>
    </message>
    <message>
        <source>Package to write.</source>
        <translation>Paket yang akan ditulis.</translation>
    </message>
    <message>
        <source>Bidder&apos;s company.</source>
        <translation>Perusahaan peserta.</translation>
    </message>
    <message>
        <source>Procurement unit.</source>
        <translation>Unit pengadaan.</translation>
    </message>
    <message>
        <source>--key, --out and at least one NAME=PATH are needed</source>
        <translation>diperlukan --key, --out, dan sedikitnya satu NAME=PATH</translation>
    </message>
    <message>
        <source>sealed %1 categories into %2</source>
        <translation>%1 kategori telah dienkripsi ke dalam %2</translation>
    </message>
    <message>
        <source>seal documents into a package</source>
        <translation>enkripsi dokumen menjadi paket</translation>
    </message>
    <message>
        <source>header: %1</source>
        <translation>kepala paket: %1</translation>
    </message>
    <message>
        <source>ok: %1: package digest and %2 category digests match</source>
        <translation>ok: %1: nilai hash paket dan %2 nilai hash kategori cocok</translation>
    </message>
    <message>
        <source>check a package&apos;s digests</source>
        <translation>periksa nilai hash paket</translation>
    </message>
    <message>
        <source>Options of every command, before or after the command&apos;s name:</source>
        <translation>Opsi semua perintah, sebelum atau sesudah nama perintah:</translation>
    </message>
    <message>
        <source>no progress, no messages but errors</source>
        <translation>tanpa tampilan kemajuan, tanpa pesan selain kesalahan</translation>
    </message>
    <message>
        <source>threads for compressing and the cipher (default: every core)</source>
        <translation>jumlah thread untuk kompresi dan sandi (bawaan: semua inti prosesor)</translation>
    </message>
    <message>
        <source>show this text (after a command: that command&apos;s usage)</source>
        <translation>tampilkan teks ini (sesudah nama perintah: cara penggunaan perintah itu)</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>QUELTO_LANG must be one of %1, or empty for the system&apos;s language.</source>
        <translation>QUELTO_LANG harus salah satu dari %1, atau kosong agar mengikuti bahasa sistem.</translation>
    </message>
    <message>
        <source>QUELTO_STORE_PASSPHRASE must be 13 characters (letters, digits or punctuation, no spaces); the application store cannot be opened with it.</source>
        <translation>QUELTO_STORE_PASSPHRASE harus 13 karakter (huruf, angka, atau tanda baca, tanpa spasi); penyimpanan aplikasi tidak dapat dibuka dengannya.</translation>
    </message>
    <message>
        <source>QUELTO_RECEIPT_SALT must be 11 characters: capital letters A-Z and exactly one digit; receipts made with it could never be verified.</source>
        <translation>QUELTO_RECEIPT_SALT harus 11 karakter: huruf kapital A-Z dan tepat satu angka; tanda terima yang dibuat dengannya tidak akan pernah dapat diverifikasi.</translation>
    </message>
    <message>
        <source>QUELTO_CATEGORY_LIMIT_BYTES must be a positive whole number of bytes.</source>
        <translation>QUELTO_CATEGORY_LIMIT_BYTES harus berupa bilangan bulat positif (jumlah byte).</translation>
    </message>
    <message>
        <source>QUELTO_PACK_THREADS must be a positive whole number of threads (1 for one); leave it unset for every core of the machine.</source>
        <translation>QUELTO_PACK_THREADS harus berupa bilangan bulat positif jumlah utas (1 untuk satu utas); kosongkan untuk memakai semua inti prosesor komputer.</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>Quelto cannot start: a setting in the environment has the wrong shape.</source>
        <translation>Quelto tidak dapat dijalankan: bentuk salah satu pengaturan di lingkungan sistem tidak sesuai.</translation>
    </message>
</context>
<context>
    <name>Uploader</name>
    <message>
        <source>The package changed while it was being sent</source>
        <translation>Paket berubah ketika sedang dikirim</translation>
    </message>
    <message>
        <source>This package is already being uploaded</source>
        <translation>Paket ini sedang diunggah</translation>
    </message>
    <message>
        <source>The upload was cancelled</source>
        <translation>Pengunggahan dibatalkan</translation>
    </message>
    <message>
        <source>The upload address is not valid</source>
        <translation>Alamat pengunggahan tidak valid</translation>
    </message>
    <message>
        <source>The package file does not exist</source>
        <translation>Berkas paket tidak ditemukan</translation>
    </message>
    <message>
        <source>The package checksum is missing</source>
        <translation>Checksum paket tidak ada</translation>
    </message>
    <message>
        <source>Form field key is invalid</source>
        <translation>Kunci isian formulir tidak valid</translation>
    </message>
    <message>
        <source>The server list address is not valid</source>
        <translation>Alamat daftar server tidak valid</translation>
    </message>
    <message>
        <source>The server list could not be fetched: %1</source>
        <translation>Daftar server tidak dapat diambil: %1</translation>
    </message>
    <message>
        <source>The server list could not be read</source>
        <translation>Daftar server tidak dapat dibaca</translation>
    </message>
    <message>
        <source>the service closed the connection</source>
        <translation>layanan menutup sambungan</translation>
    </message>
    <message>
        <source>the service refused the connection</source>
        <translation>layanan menolak sambungan</translation>
    </message>
    <message>
        <source>the service&apos;s address was not found</source>
        <translation>alamat layanan tidak ditemukan</translation>
    </message>
    <message>
        <source>the service stopped answering</source>
        <translation>layanan berhenti menjawab</translation>
    </message>
    <message>
        <source>The package file cannot be read: %1</source>
        <translation>Berkas paket tidak dapat dibaca: %1</translation>
    </message>
    <message>
        <source>The package could not be read: %1</source>
        <translation>Paket tidak dapat dibaca: %1</translation>
    </message>
    <message>
        <source>The service answered with HTTP status %1</source>
        <translation>Layanan menjawab dengan status HTTP %1</translation>
    </message>
    <message>
        <source>The upload failed: %1</source>
        <translation>Pengunggahan gagal: %1</translation>
    </message>
</context>
</TS>
