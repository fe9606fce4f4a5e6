/*
 * Wraps libzip over archives held in memory. open() keeps a copy of the bytes and opens a
 * read-only archive over it; read() unpacks one entry in 64 KiB chunks and stops once the total
 * would pass the limit. rewrite() opens a writable archive over the original bytes and replaces or
 * adds each part, deflated. After zip_close it reads the new archive back from the kept buffer
 * source. Entry names are matched case-insensitively.
 */
#include "ZipArchive.h"

#include <zip.h>

namespace {

// The message is taken before zip_error_fini releases it.
QString zipErrorText(zip_error_t* error)
{
    const QString text = QString::fromUtf8(zip_error_strerror(error));
    zip_error_fini(error);
    return text;
}

// Opens an archive over bytes that the caller keeps alive; the archive owns the source.
zip* openOver(const QByteArray& bytes, int flags, zip_source_t** sourceOut, QString& error)
{
    zip_error_t zerror;
    zip_error_init(&zerror);
    // The 0 tells libzip not to free the buffer, which stays the caller's.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &zerror);
    if (!source) {
        error = zipErrorText(&zerror);
        return nullptr;
    }
    zip* archive = zip_open_from_source(source, flags, &zerror);
    if (!archive) {
        // A failed zip_open_from_source leaves the source to the caller, so it is freed here.
        zip_source_free(source);
        error = zipErrorText(&zerror);
        return nullptr;
    }
    zip_error_fini(&zerror);
    if (sourceOut)
        *sourceOut = source;
    return archive;
}

bool readSource(zip_source_t* source, QByteArray& out, QString& error)
{
    zip_stat_t stat;
    if (zip_source_open(source) < 0 || zip_source_stat(source, &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        error = QString::fromUtf8(zip_error_strerror(zip_source_error(source)));
        return false;
    }
    out.resize(int(stat.size));
    const zip_int64_t got = zip_source_read(source, out.data(), stat.size);
    zip_source_close(source);
    if (got != zip_int64_t(stat.size)) {
        error = QStringLiteral("the written archive could not be read back");
        return false;
    }
    return true;
}

} // namespace

ZipArchive::~ZipArchive()
{
    close();
}

void ZipArchive::close()
{
    if (m_zip)
        zip_discard(m_zip);
    m_zip = nullptr;
}

bool ZipArchive::open(const QByteArray& bytes)
{
    // Closing first drops the archive that reads from m_bytes before that buffer is replaced.
    close();
    m_bytes = bytes;
    m_zip = openOver(m_bytes, ZIP_RDONLY, nullptr, m_error);
    return m_zip != nullptr;
}

bool ZipArchive::contains(const QString& name) const
{
    return m_zip && zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

ZipArchive::Read ZipArchive::read(const QString& name, qint64 limit, QByteArray& out) const
{
    out.clear();
    if (!m_zip)
        return Read::Missing;
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return Read::Missing;
    zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file) {
        m_error = QString::fromUtf8(zip_strerror(m_zip));
        return Read::Damaged;
    }
    char chunk[64 * 1024];
    Read result = Read::Ok;
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk, sizeof chunk);
        if (got < 0) {
            m_error = QString::fromUtf8(zip_file_strerror(file));
            result = Read::Damaged;
            break;
        }
        if (got == 0)
            break;
        // This is checked before appending: with limit 100, a first chunk of 128 bytes gives
        // TooLarge and nothing is kept.
        if (qint64(out.size()) + got > limit) {
            m_error = QStringLiteral("%1 is larger than %2 bytes").arg(name).arg(limit);
            result = Read::TooLarge;
            break;
        }
        out.append(chunk, int(got));
    }
    zip_fclose(file);
    if (result != Read::Ok)
        out.clear();
    return result;
}

bool ZipArchive::rewrite(
    const QByteArray& original, const QMap<QString, QByteArray>& parts, QByteArray& out, QString& error)
{
    zip_source_t* source = nullptr;
    zip* archive = openOver(original, 0, &source, error);
    if (!archive)
        return false;
    // The source outlives the archive: after closing, it holds the rewritten bytes.
    zip_source_keep(source);
    bool ok = true;
    // Parts go in key order, and the loop stops at the first failure.
    for (auto it = parts.cbegin(); ok && it != parts.cend(); ++it) {
        const QByteArray name = it.key().toUtf8();
        // The buffer is not copied, so the map's values must stay as they are until zip_close
        // reads them.
        zip_source_t* data = zip_source_buffer(archive, it.value().constData(), zip_uint64_t(it.value().size()), 0);
        // An existing name, matched case-insensitively, is replaced in place; a new one is added
        // with a UTF-8 name.
        zip_int64_t index = zip_name_locate(archive, name.constData(), ZIP_FL_NOCASE);
        if (!data)
            ok = false;
        else if (index >= 0)
            ok = zip_file_replace(archive, zip_uint64_t(index), data, 0) == 0;
        else
            ok = (index = zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8)) >= 0;
        // The archive takes data only when the replace or add succeeds; otherwise data is freed
        // here.
        if (!ok && data)
            zip_source_free(data);
        if (ok)
            ok = zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) == 0;
    }
    // zip_discard drops the archive, and the reference added by zip_source_keep is released here.
    if (!ok || zip_close(archive) < 0) {
        error = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        zip_source_free(source);
        return false;
    }
    ok = readSource(source, out, error);
    zip_source_free(source);
    return ok;
}
