/*
 * Helpers for finding resources, hashing and checking files, reading scripts, deleting folder
 * trees, building store keys and signing messages. Deletions that fail get exactly one more try
 * after a one-second wait that keeps this thread's events flowing, and file readers give an empty
 * result instead of a partial one.
 */
#include "Utils.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QThread>

Q_LOGGING_CATEGORY(lcUtils, "quelto.utils")

namespace {

// Hexadecimal text of the five bytes a package starts with; checkFileMagic accepts it besides the
// caller's expected magic.
const char kPackageMagicHex[] = "0203514c54";
// Bytes read per step while hashing, so a large file is never held in memory whole.
const qint64 kChecksumBlock = 500;

// Waits about one second while the event loop of this thread keeps running, so that a
// program holding the file can let go of it before the second try.
void waitOneSecond()
{
    QElapsedTimer timer;
    timer.start();
    // Events are handled in slices of up to 100 ms and each sleep never passes the time left, so
    // the wait ends close to one second.
    while (timer.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        const qint64 left = 1000 - timer.elapsed();
        if (left > 0)
            QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, 100)));
    }
}

// Calls remove at most twice; the second call comes only after the wait, and its result is final.
template <typename Remove> bool removeWithRetry(Remove remove)
{
    if (remove())
        return true;
    waitOneSecond();
    return remove();
}

QString valueOrDefault(const QVariantMap& ctx, const QString& name)
{
    const QString text = ctx.value(name).toString();
    // An empty or missing entry becomes "default", so a key always has all its parts.
    return text.isEmpty() ? QStringLiteral("default") : text;
}

} // namespace

QString Utils::resourcePath(const QString& rel)
{
    const QString dir = QCoreApplication::applicationDirPath();
    // The folder above the program wins over the program's own folder; when neither holds the
    // file, rel comes back unchanged as a relative path.
    const QString beside = QStringLiteral("%1/../%2").arg(dir, rel);
    if (QFileInfo::exists(beside))
        return beside;
    const QString inside = QStringLiteral("%1/%2").arg(dir, rel);
    if (QFileInfo::exists(inside))
        return inside;
    return rel;
}

QString Utils::checksum(const QString& path)
{
    qCDebug(lcUtils) << "Utils::checksum()" << path;
    QFile file(path);
    if (!file.exists()) {
        qCDebug(lcUtils) << "Utils::checksum()"
                         << "file doesn't exist";
        return QString();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcUtils) << "Utils::checksum()"
                         << "file error";
        return QString();
    }
    qCDebug(lcUtils) << "Utils::checksum()"
                     << "streaming";
    // The file is fed to MD5 in kChecksumBlock pieces; the result is 32 lower-case hexadecimal
    // characters.
    QCryptographicHash hash(QCryptographicHash::Md5);
    while (!file.atEnd()) {
        const QByteArray block = file.read(kChecksumBlock);
        if (block.isEmpty() && file.error() != QFileDevice::NoError) {
            // A file that cannot be read to its end has no checksum; a partial one
            // would name different bytes than the file holds.
            qCDebug(lcUtils) << "Utils::checksum()"
                             << "file error";
            return QString();
        }
        hash.addData(block);
    }
    qCDebug(lcUtils) << "Utils::checksum()"
                     << "stream end";
    file.close();
    return QString::fromLatin1(hash.result().toHex());
}

bool Utils::checkFileMagic(const QString& path, const QString& expected)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Files shorter than five bytes never match.
    const QByteArray head = file.read(5);
    if (head.size() < 5)
        return false;
    const QString hex = QString::fromLatin1(head.toHex());
    // toHex writes lower case, so an expected value in capitals never matches.
    return hex == expected || hex == QLatin1String(kPackageMagicHex);
}

QString Utils::readScript(const QString& path, const QString& language, QTextCodec* codec)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return QString();
    // A null codec means the locale's codec.
    QTextCodec* decoder = codec ? codec : QTextCodec::codecForLocale();
    QString text = decoder->toUnicode(file.readAll());
    // A first line starting with "#!" is cut but its line break is kept, so later lines keep their
    // line numbers; a file that is only that line becomes empty.
    if (text.startsWith(QLatin1String("#!"))) {
        int end = -1;
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('\r') || text.at(i) == QLatin1Char('\n')) {
                end = i;
                break;
            }
        }
        text = end < 0 ? QString() : text.mid(end);
    }
    // A null language means JavaScript; any other name, even an empty but non-null one, gives an
    // empty text after a warning.
    if (language.isNull() || language == QLatin1String("javascript"))
        return text;
    qCWarning(lcUtils) << QStringLiteral("Unsupported language: %1").arg(language);
    return QString();
}

QTextCodec* Utils::utf8Codec()
{
    // Looked up once per process; when UTF-8 is missing, every call falls back to the locale's
    // codec.
    static QTextCodec* const codec = QTextCodec::codecForName("UTF-8");
    return codec ? codec : QTextCodec::codecForLocale();
}

bool Utils::removeRecursively(const QString& folder)
{
    // A folder that is itself a link goes as a link: its target is not ours to empty.
    // The name is cleaned first, as a trailing slash would make the system follow it.
    const QFileInfo named(QDir::cleanPath(folder));
    if (named.isSymLink()) {
        const QString link = named.absoluteFilePath();
        const bool removed = removeWithRetry([&link] { return QFile::remove(link); });
        qCDebug(lcUtils) << "removing link: " << link << int(removed);
        return removed;
    }
    QDir dir(folder);
    // A folder that is already gone counts as removed.
    if (!dir.exists())
        return true;
    const QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        bool removed = false;
        // Links to folders take the file branch, so only the link is removed and its target is
        // left alone.
        if (entry.isDir() && !entry.isSymLink()) {
            removed = removeRecursively(path);
            qCDebug(lcUtils) << "removing dir: " << path << int(removed);
        } else {
            removed = removeWithRetry([&path] { return QFile::remove(path); });
            qCDebug(lcUtils) << "removing file: " << path << int(removed);
        }
        // The first entry that cannot be removed stops the walk, leaving the rest and the folder
        // itself in place.
        if (!removed)
            return false;
    }
    const QString absolute = dir.absolutePath();
    const bool removed = removeWithRetry([&absolute] { return QDir().rmdir(absolute); });
    qCDebug(lcUtils) << "removing dir: " << absolute << int(removed);
    return removed;
}

QString Utils::sessionKey(const QVariantMap& ctx, const QString& key)
{
    if (!key.isEmpty())
        return key;
    // With ctx {"owner": "u1"} and no key this gives "u1:default".
    return QStringLiteral("%1:%2").arg(
        valueOrDefault(ctx, QStringLiteral("owner")), valueOrDefault(ctx, QStringLiteral("objId")));
}

QString Utils::envelopeKey(const QVariantMap& ctx, const QString& suffix, const QString& key)
{
    if (!key.isEmpty())
        return key;
    // For ctx {"owner": "u1", "objId": "7"} and an empty suffix the key is "u1:7:default".
    return QStringLiteral("%1:%2:%3")
        .arg(valueOrDefault(ctx, QStringLiteral("owner")), valueOrDefault(ctx, QStringLiteral("objId")),
            suffix.isEmpty() ? QStringLiteral("default") : suffix);
}

void Utils::copyAdditionalKeys(const QVariantMap& src, QVariantMap& dst)
{
    const QVariantList names = src.value(QStringLiteral("additionalKeys")).toList();
    for (const QVariant& name : names) {
        const QString key = name.toString();
        // A listed name missing from src is written to dst as an invalid QVariant.
        dst[key] = src.value(key);
    }
}

QString Utils::randomString()
{
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString text;
    text.reserve(12);
    for (int i = 0; i < 12; ++i)
        text.append(alphabet.at(static_cast<int>(QRandomGenerator::global()->bounded(62))));
    return text;
}

QString Utils::toBase64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString Utils::hmacSha1Base64(const QString& message, const QString& key)
{
    const int blockSize = 64;
    QByteArray keyBytes = key.toLatin1();
    // Keys longer than the 64-byte SHA-1 block are first hashed down to 20 bytes; every key is
    // then zero-padded to 64.
    if (keyBytes.size() > blockSize)
        keyBytes = QCryptographicHash::hash(keyBytes, QCryptographicHash::Sha1);
    keyBytes.append(QByteArray(blockSize - keyBytes.size(), '\0'));

    QByteArray innerPad(blockSize, '\0');
    QByteArray outerPad(blockSize, '\0');
    for (int i = 0; i < blockSize; ++i) {
        // 0x36 and 0x5c are the inner and outer pad bytes of HMAC, applied to each of the 64 key
        // bytes.
        innerPad[i] = static_cast<char>(keyBytes.at(i) ^ 0x36);
        outerPad[i] = static_cast<char>(keyBytes.at(i) ^ 0x5c);
    }
    const QByteArray inner = QCryptographicHash::hash(innerPad + message.toUtf8(), QCryptographicHash::Sha1);
    const QByteArray mac = QCryptographicHash::hash(outerPad + inner, QCryptographicHash::Sha1);
    qCDebug(lcUtils) << "Sig in HEX" << mac.toHex();
    return QString::fromLatin1(mac.toBase64());
}

bool Utils::isSafePathComponent(const QString& name)
{
    // Refuses names that could leave the target folder or reach below it: "a/b", "..", "." and ""
    // are refused, while "a.b" is accepted.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}
