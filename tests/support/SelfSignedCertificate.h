#pragma once

#include <QString>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

// A fresh RSA key and a self-signed certificate for one host name, made in memory.
class SelfSignedCertificate {
public:
    explicit SelfSignedCertificate(const QString& commonName);
    ~SelfSignedCertificate();
    SelfSignedCertificate(const SelfSignedCertificate&) = delete;
    SelfSignedCertificate& operator=(const SelfSignedCertificate&) = delete;

    bool isValid() const { return m_certificate && m_key; }
    X509* certificate() const { return m_certificate; }
    EVP_PKEY* privateKey() const { return m_key; }

private:
    X509* m_certificate = nullptr;
    EVP_PKEY* m_key = nullptr;
};
