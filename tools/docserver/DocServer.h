#pragma once

#include <QByteArray>
#include <QDir>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QString>
#include <functional>

#include "Passwords.h"
#include "RequestLog.h"
#include "TlsListener.h"

// The local document server: the request handler, the pickup service, package downloads, the
// product catalog with its update archives and the password-reminder page, served over HTTPS
// from a data folder (see the usage text in main.cpp for its layout).
class TDocServer {
public:
    // Creates the data folder (for its owner only) and sets up the log.
    TDocServer(const QString& dataFolder, const TConnectionLimits& limits, qint64 logLimitBytes);
    // Document-server requests are answered only after this many ms, as a busy server would.
    void SetAnswerDelay(int ms) { fAnswerDelayMs = ms; }

    static constexpr qint64 kLogLimitBytes = 4 << 20;

    // Sets up TLS (the given certificate and key, or the folder's own authority and a fresh server
    // certificate for the names) and listens on 127.0.0.1. Returns the port, 0 on failure. Before
    // that it makes every file of the data folder its owner's only and keeps no password of an
    // account in plain text.
    quint16 Start(quint16 port, const QStringList& names, bool expired, const QString& certFile, const QString& keyFile,
                  QString& why);
    // The certificate authority file clients should trust (empty with a given certificate).
    const QString& CaFile() const { return fCaFile; }
    // The public half of the key that signs the catalog and the update archives (PEM).
    const QString& UpdateKeyFile() const { return fUpdateKeyFile; }
    const QDir& Data() const { return fData; }

    // Writes the demo configuration and copies the sample packages, unless a configuration exists.
    void SeedDemo(const QString& samplesFolder);

private:
    int fAnswerDelayMs = 0;
    void Handle(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void RequestHandler(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void Pickup(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void SendFile(const QHttpServerRequest& request, QHttpServerResponder& responder, const QString& file,
                  const QString& account = QString());
    // The base64 Ed25519 signature of the file, one line.
    void SendSignature(const QHttpServerRequest& request, QHttpServerResponder& responder, const QString& file);
    void PasswordReminder(const QHttpServerRequest& request, QHttpServerResponder& responder);
    bool BasicAuthorized(const QHttpServerRequest& request);

    // The configuration; a password an account has in plain text is replaced by its hash first.
    QJsonObject Config();
    // The account of an e-mail address and password, or an empty object.
    QJsonObject Account(const QString& email, const QString& password);
    // Whether an XML body is within the limits; otherwise answers 400 with the given answer maker.
    bool WithinXmlLimits(const QHttpServerRequest& request, QHttpServerResponder& responder,
                         const std::function<QByteArray(const QString&)>& answer);
    QString NextName(const QString& suffix);
    // One line of the request log; the fields are made safe here.
    void Log(const QString& method, const QString& path, qint64 size, int status, const QString& account,
             const QString& note);
    void Log(const QHttpServerRequest& request, int status, const QString& account, const QString& note);
    // Writes the whole answer and closes the connection after it.
    void Reply(const QHttpServerRequest& request, QHttpServerResponder& responder, int status,
               const QByteArray& contentType, const QByteArray& body, const QString& account, const QString& note,
               const QByteArray& extraHeaders = QByteArray());

    QDir fData;
    QString fCaFile;
    QString fUpdateKeyFile;
    QByteArray fSigningKey;
    TConnectionLimits fLimits;
    TRequestLog fLog;
    Passwords::TChecker fPasswords;
    QHttpServer fServer;
    int fSequence = 0;
};
