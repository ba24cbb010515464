#pragma once

#include <QByteArray>
#include <QDir>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QString>

// The local document server: the request handler, the pickup service, package downloads, the
// product catalog with its update archives and the password-reminder page, served over HTTPS
// from a data folder (see the usage text in main.cpp for its layout).
class TDocServer {
public:
    explicit TDocServer(const QString& dataFolder);

    // Sets up TLS (the given certificate and key, or the folder's own authority and a fresh server
    // certificate for the names) and listens on 127.0.0.1. Returns the port, 0 on failure.
    quint16 Start(quint16 port, const QStringList& names, bool expired, const QString& certFile,
                  const QString& keyFile, QString& why);
    // The certificate authority file clients should trust (empty with a given certificate).
    const QString& CaFile() const { return fCaFile; }
    const QDir& Data() const { return fData; }

    // Writes the demo configuration and copies the sample packages, unless a configuration exists.
    void SeedDemo(const QString& samplesFolder);

private:
    void Handle(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void RequestHandler(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void Pickup(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void SendFile(const QHttpServerRequest& request, QHttpServerResponder& responder, const QString& file);
    void PasswordReminder(const QHttpServerRequest& request, QHttpServerResponder& responder);
    bool BasicAuthorized(const QHttpServerRequest& request) const;

    QJsonObject Config() const;
    // The account of an e-mail address and password, or an empty object.
    QJsonObject Account(const QString& email, const QString& password) const;
    QString NextName(const QString& suffix);
    void Log(const QHttpServerRequest& request, int status, const QString& note);
    void Reply(const QHttpServerRequest& request, QHttpServerResponder& responder, int status,
               const QByteArray& contentType, const QByteArray& body, const QString& note,
               const QByteArray& extraHeaders = QByteArray());

    QDir fData;
    QString fCaFile;
    QHttpServer fServer;
    int fSequence = 0;
};
