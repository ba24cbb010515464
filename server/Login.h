#pragma once

#include <QString>
#include <functional>

#include "docset/DocSet.h"
#include "server/Credentials.h"
#include "server/FlowThread.h"
#include "server/SessionAccount.h"

class TServerFlows;

// The logic of the log-in window: the remembered account, the OK step and the authenticate
// action over a document set. The window shows the two edits (fEditEmail, fEditPassword) and the
// error text, and runs itself modally when DoAuthenticate asks it to.
class TLogin {
public:
    enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

    // Reads the remembered account into the edits (FormCreate). A good log-in puts its account
    // in force in `session`, which the program's session owns. The check with the server runs
    // as `run` runs flows.
    TLogin(TServerFlows& flows, TSessionAccount& session, TFlowRun run = RunInPlace);

    // The OK button: checks the edits against the server (or the master account) for the set.
    // True when the set is now authenticated and the window closes with OK.
    bool Ok(TDocSet& set);
    // Authenticates the set: by the account in force for this run when there is one, else once
    // without the window when both edits are filled, then through showModal (the window) while it
    // is still not authenticated.
    int DoAuthenticate(TDocSet* set, const std::function<int()>& showModal);
    // Forgets the account in force along with the edits: the next authentication asks again.
    void ClearAuthentication(TDocSet* set);
    // The window closed; anything but OK forgets the edits.
    void Closed(int modalResult);

    TCredentials& Credentials() { return fCredentials; }
    // The account that logged in during this run, for the flows' document server.
    const TSessionAccount& Session() const { return fSession; }
    // Gives the set the account in force, if any; true when it is authenticated by it.
    bool ApplySessionAccount(TDocSet& set) const;

    QString fEditEmail;
    QString fEditPassword;
    QString fErrors; // lblErrors
    QString fUserEmail;
    QString fUserPassword;

private:
    TServerFlows& fFlows;
    TCredentials fCredentials;
    TSessionAccount& fSession;
    TFlowRun fRun;
};
