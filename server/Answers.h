#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Readers of what the server sends back. Each takes any bytes: answers are outside input.

// A QXRDocumentServerResponse, judged.
struct TServerAnswer {
    bool wellFormed = false;
    QString parseError;   // when not well formed
    bool success = false; // status="Success", exactly
    QString remoteUser;   // from the first Debug message holding "Remote User:" (50 characters at most)
    QStringList messages; // every Message text of the root
};
TServerAnswer ReadServerAnswer(const QByteArray& answer);

// A pickup answer: the Sheaflet itself, an HTML page, or a SheafletResponse.
struct TPickupAnswer {
    enum class TKind { Package, HtmlPage, Response };
    TKind kind = TKind::Package;
    int code = 0; // of a response
    QString passPhraseLabel = QStringLiteral("Password:");
    QString messages; // codes above 1: each message after a LF
};
TPickupAnswer ReadPickupAnswer(const QByteArray& answer);

// The product catalog.
// An archive's Size (bytes; -1 when not given) and CRC (CRC-32, hexadecimal) are checked after
// its download.
struct TCatalogPatch {
    QString clientVersion;
    QString destinationVersion;
    QString url;
    qint64 size = -1;
    QString crc;
};
struct TCatalogApplication {
    QString name;
    QString version;
    QString crc;
    QString url;
    qint64 size = -1;
    std::vector<TCatalogPatch> patches;
};
struct TProductCatalog {
    std::vector<TCatalogApplication> applications;
    // The first application of that name, or none.
    const TCatalogApplication* Find(const QString& name) const;
};
// Nothing when the bytes are not a SoftwareProducts document.
std::optional<TProductCatalog> ReadProductCatalog(const QByteArray& catalog);

// "4.4.0.9" -> "004.004.000.009": each part padded to three digits, ".000" added while the text is
// 14 characters or shorter, so versions compare as texts.
QString NormalisedVersion(const QString& version);
