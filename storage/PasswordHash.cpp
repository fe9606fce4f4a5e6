/*
 * Makes and checks password hashes of the form $pbkdf2-sha256$<iterations>$<salt>$<hash>. make()
 * draws a salt, calls derive() for the PBKDF2 bytes and joins the fields. verify() runs parse() on
 * the stored text, derives again with the stored iterations and salt, and compares in constant
 * time. When the stored text does not parse, it compares that text itself with the password.
 */
#include "PasswordHash.h"

#include "StoreLogging.h"

#include <QList>

#include <botan/auto_rng.h>
#include <botan/mem_ops.h>
#include <botan/pwdhash.h>

#include <atomic>
#include <exception>

namespace {

const QByteArray kPrefix = QByteArrayLiteral("$pbkdf2-sha256$");
const int kSaltBytes = 16;
const int kHashBytes = 32;
// Upper bound on the work factor, shared by setIterations(), make() and parse(), so every hash
// written here parses again.
const int kMaxIterations = 100000000;

// Atomic, so a change by setIterations() and a read by make() on different threads each see a
// whole value.
std::atomic<int> g_iterations { PasswordHash::kDefaultIterations };

bool constantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    // Lengths are compared first; only buffers of equal length go through the constant-time byte
    // comparison.
    if (a.size() != b.size())
        return false;
    return Botan::constant_time_compare(reinterpret_cast<const uint8_t*>(a.constData()),
        reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(a.size()));
}

struct Parsed {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool parse(const QByteArray& stored, Parsed* parsed)
{
    if (!stored.startsWith(kPrefix))
        return false;
    // Base64 never contains '$', so the text after the prefix splits into exactly iterations, salt
    // and hash; any extra '$' gives more than three fields and the entry is rejected.
    const QList<QByteArray> fields = stored.mid(kPrefix.size()).split('$');
    if (fields.size() != 3)
        return false;
    bool ok = false;
    parsed->iterations = fields.at(0).toInt(&ok);
    if (!ok || parsed->iterations < 1 || parsed->iterations > kMaxIterations)
        return false;
    const auto options = QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors;
    const auto salt = QByteArray::fromBase64Encoding(fields.at(1), options);
    const auto hash = QByteArray::fromBase64Encoding(fields.at(2), options);
    // The salt may have any non-empty length, but the hash must decode to exactly 32 bytes, the
    // size derive() produces.
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != kHashBytes)
        return false;
    parsed->salt = salt.decoded;
    parsed->hash = hash.decoded;
    return true;
}

} // namespace

int PasswordHash::iterations()
{
    return g_iterations.load();
}

void PasswordHash::setIterations(int iterations)
{
    // Clamped into range, e.g. 0 becomes 1 and 200000000 becomes 100000000.
    g_iterations.store(qBound(1, iterations, kMaxIterations));
}

QByteArray PasswordHash::derive(const QByteArray& password, int iterations, const QByteArray& salt)
{
    try {
        // A null family or any exception from the library gives an empty result, which make() and
        // verify() both treat as failure.
        auto family = Botan::PasswordHashFamily::create("PBKDF2(SHA-256)");
        if (!family)
            return QByteArray();
        QByteArray out(kHashBytes, '\0');
        family->from_params(static_cast<size_t>(iterations))
            ->derive_key(reinterpret_cast<uint8_t*>(out.data()), static_cast<size_t>(out.size()), password.constData(),
                static_cast<size_t>(password.size()), reinterpret_cast<const uint8_t*>(salt.constData()),
                static_cast<size_t>(salt.size()));
        return out;
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "PasswordHash: key derivation failed:" << e.what();
        return QByteArray();
    }
}

QByteArray PasswordHash::make(const QByteArray& password, int iterations, const QByteArray& salt)
{
    // Same limits as parse(), so any string returned here is also accepted by isHash().
    if (salt.isEmpty() || iterations < 1 || iterations > kMaxIterations)
        return QByteArray();
    const QByteArray hash = derive(password, iterations, salt);
    if (hash.isEmpty())
        return QByteArray();
    return kPrefix + QByteArray::number(iterations) + '$' + salt.toBase64() + '$' + hash.toBase64();
}

QByteArray PasswordHash::make(const QByteArray& password)
{
    QByteArray salt(kSaltBytes, '\0');
    try {
        Botan::AutoSeeded_RNG rng;
        rng.randomize(reinterpret_cast<uint8_t*>(salt.data()), static_cast<size_t>(salt.size()));
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "PasswordHash: no random salt:" << e.what();
        return QByteArray();
    }
    // Uses the work factor current at this call; older hashes keep theirs inside their own text.
    return make(password, iterations(), salt);
}

bool PasswordHash::isHash(const QByteArray& stored)
{
    Parsed parsed;
    return parse(stored, &parsed);
}

PasswordHash::Match PasswordHash::verify(const QByteArray& stored, const QByteArray& password)
{
    if (stored.isEmpty() || password.isEmpty())
        return Match::No;
    Parsed parsed;
    if (parse(stored, &parsed)) {
        const QByteArray hash = derive(password, parsed.iterations, parsed.salt);
        return !hash.isEmpty() && constantTimeEqual(hash, parsed.hash) ? Match::Hashed : Match::No;
    }
    // Text that is not a hash is taken as a clear-text password from an older entry; a match
    // reports ClearText so the caller can rewrite it.
    return constantTimeEqual(stored, password) ? Match::ClearText : Match::No;
}
