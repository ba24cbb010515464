#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "DocServerProcess.h"
#include "app/Session.h"
#include "docset/DocSet.h"
#include "platform/Prompt.h"
#include "server/ServerFlows.h"

// The test program's application object, a scratch home (settings, per-user data) and its own
// settings store.
class TServerTestEnvironment : public testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    static QString Home();
};

// A form of the given format with pages of a little PCL.
std::unique_ptr<TDocSetForm> MakeServerForm(const QString& name, int borrower, TDataFormat format, int pages = 1);
TDocSetAnnotation& AddNote(TDocSetPage& page, const QString& content, int x, int y, const QString& user = QString(),
                           const QString& date = QString(), const QString& time = QString());
void AddForm(TDocSet& set, std::unique_ptr<TDocSetForm> form);

QByteArray ReadFile(const QString& path);
void WriteFile(const QString& path, const QByteArray& bytes);

// A docserver of the test's own on a data folder with the demo account, pickup codes for every
// answer, the demo Sheaflet, and server flows that trust its authority.
class DocServerTest : public testing::Test {
protected:
    static constexpr const char* kEmail = "demo@quillory.example";
    static constexpr const char* kPassword = "demo-pass";

    void SetUp() override;
    // Arguments for the docserver beyond --data.
    virtual QStringList ServerArguments() const { return {}; }
    // Starts the server again on the same data folder (a new port) and points the flows at it.
    void RestartServer();
    // Points the flows at this test's server and user folder.
    void Configure(TServerFlows& flows) const;

    QString Data(const QString& relative) const { return QDir(fData.path()).filePath(relative); }
    QStringList RequestLog() const;
    QString Url(const QString& path) const { return fServer.BaseUrl() + path; }
    // The public half of the server's update signing key (PEM).
    QString UpdateKeyFile() const { return Data("tls/update-key.pub.pem"); }
    static QByteArray Sample(const char* name);

    QTemporaryDir fData;
    QTemporaryDir fUser;
    TDocServerProcess fServer;
    TScriptedPrompt fPrompt;
    // The program's session owns the flows; fFlows is its, for the flows' own tests.
    TSession fSession;
    TServerFlows* fFlows = nullptr;
};
