#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// What an update must pass before any of it is kept or started: the publisher's signature, the
// size and CRC the signed catalog gives, and an unpacking that cannot be made to fill the disk.

// The publisher's public key built into the program (32 raw bytes); empty when the build set none.
QByteArray BuiltInUpdateKey();
// The raw public key of a PEM file ("PUBLIC KEY", Ed25519); nothing, with the reason, otherwise.
std::optional<QByteArray> ReadUpdateKeyFile(const QString& fileName, QString& why);
// Whether the signature file (base64 of the 64-byte signature) signs the data under the key.
bool SignatureMatches(const QByteArray& data, const QByteArray& signatureFile, const QByteArray& publicKey);
// CRC-32 as the catalog writes it: 8 hexadecimal digits.
QString UpdateCrc(const QByteArray& data);
// Whether the bytes are a program this system starts itself (ELF), not a script for a shell.
bool IsProgramImage(const QByteArray& bytes);

struct TUnpackLimits {
    qint64 entryBytes = qint64(256) << 20;
    qint64 totalBytes = qint64(512) << 20;
    int entries = 100;
    // Expanded size over stored size; ordinary programs stay far below it, crafted archives not.
    int ratio = 100;
};
struct TUnpackedFile {
    QString name; // the entry's own name, without any folder
    QByteArray bytes;
};
// The files of an update archive; throws EFolioError naming the limit that was reached.
std::vector<TUnpackedFile> UnpackUpdateArchive(const QByteArray& archive, const TUnpackLimits& limits = {});
