#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A certificate and its private key, both PEM.
struct TPemPair {
    QByteArray certificate;
    QByteArray key;
};

// A new certificate authority of the document server's own (EC P-256, ten years).
TPemPair MakeCertificateAuthority(const QString& commonName);
// A server certificate signed by the authority, for the given names (IP addresses or DNS names).
// expired makes one whose validity ended yesterday, for checking that clients refuse it.
TPemPair MakeServerCertificate(const TPemPair& authority, const QStringList& names, bool expired);

// The key that signs the product catalog and the update archives (Ed25519), both halves PEM.
struct TSigningKey {
    QByteArray publicKey;
    QByteArray privateKey;
};
TSigningKey MakeSigningKey();
// The 64-byte Ed25519 signature of the data under the private key (PEM).
QByteArray Sign(const QByteArray& privateKeyPem, const QByteArray& data);
