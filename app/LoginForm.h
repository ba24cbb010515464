#pragma once

#include <QDialog>

#include "server/Login.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TfrmWeb;
class TDocSet;

// "Please Log In:": the account for the document server. The rules are the log-in logic's; the
// window shows the two edits, the server's reasons and the password-reminder link.
class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    // Reads the remembered account at once. The account that logs in is put in force in the
    // session of the server window, whose flows check it.
    explicit TfrmLogin(TfrmWeb& web, QWidget* parent = nullptr);

    // Authenticates the set: silently with a remembered account, else through the window.
    int DoAuthenticate(TDocSet* set);
    void ClearAuthentication(TDocSet* set);
    // The account as the edits hold it.
    QString UserEmail() const;
    QString Password() const;
    TLogin& Logic() { return fLogin; }

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Ok();
    void SyncFromLogic();

    TfrmWeb& fWeb;
    TLogin fLogin;
    TDocSet* fDocSet = nullptr;

    QLineEdit* edUsername = nullptr;
    QLineEdit* edPassword = nullptr;
    QLabel* lblErrors = nullptr;
    QLabel* lblForgot = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};
