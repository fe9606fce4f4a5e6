/*
 * Makes a 2048-bit RSA key and a certificate signed with that key. Subject and issuer are both the
 * given common name, and it is valid from an hour ago to a day ahead. If any step fails the
 * certificate stays null and isValid reports false; the destructor frees whatever was made.
 */
#include "SelfSignedCertificate.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

SelfSignedCertificate::SelfSignedCertificate(const QString& commonName)
{
    m_key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    if (!m_key || !cert) {
        X509_free(cert);
        return;
    }
    // The value 2 is zero-based, so this marks an X.509 v3 certificate.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, m_key);
    X509_NAME* name = X509_get_subject_name(cert);
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    if (X509_sign(cert, m_key, EVP_sha256()) <= 0) {
        X509_free(cert);
        return;
    }
    m_certificate = cert;
}

SelfSignedCertificate::~SelfSignedCertificate()
{
    // The server takes its own references when it is built; these are ours.
    X509_free(m_certificate);
    EVP_PKEY_free(m_key);
}
