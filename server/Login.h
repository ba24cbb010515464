#pragma once

#include <QString>
#include <functional>

#include "docset/DocSet.h"
#include "server/Credentials.h"

class TServerFlows;

// The logic of the log-in window: the remembered account, the OK step and the authenticate
// action over a document set. The window shows the two edits (fEditEmail, fEditPassword) and the
// error text, and runs itself modally when DoAuthenticate asks it to.
class TLogin {
public:
    enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

    // Reads the remembered account into the edits (FormCreate).
    explicit TLogin(TServerFlows& flows);

    // The OK button: checks the edits against the server (or the master account) for the set.
    // True when the set is now authenticated and the window closes with OK.
    bool Ok(TDocSet& set);
    // Authenticates the set: once without the window when both edits are filled, then through
    // showModal (the window) while it is still not authenticated.
    int DoAuthenticate(TDocSet* set, const std::function<int()>& showModal);
    void ClearAuthentication(TDocSet* set);
    // The window closed; anything but OK forgets the edits.
    void Closed(int modalResult);

    TCredentials& Credentials() { return fCredentials; }

    QString fEditEmail;
    QString fEditPassword;
    QString fErrors;  // lblErrors
    QString fUserEmail;
    QString fUserPassword;

private:
    TServerFlows& fFlows;
    TCredentials fCredentials;
};
