/*
 * Holds the log-in window's state. The constructor loads the stored account into the edits. Ok
 * checks the edits with the server or the master account, and on success stores the account and
 * puts it in force for the session. DoAuthenticate tries the session account first, then a silent
 * Ok, then the window. fErrors carries the text the window shows after a failed Ok.
 */
#include "server/Login.h"

#include "platform/AccountStore.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "server/ServerFlows.h"

TLogin::TLogin(TServerFlows& flows, TSessionAccount& session, TFlowRun run)
    : fFlows(flows), fSession(session), fRun(std::move(run)) {
    // The user fields and the edits start out equal, so an unchanged window submits the stored
    // account.
    fCredentials.decrypt(ReadStoredAccount());
    fEditEmail = fUserEmail = fCredentials.fuseremail;
    fEditPassword = fUserPassword = fCredentials.fuserPassword;
}

bool TLogin::Ok(TDocSet& set) {
    fUserEmail = fEditEmail;
    fUserPassword = fEditPassword;
    set.fuseremail = fEditEmail;
    set.fuserPassword = fEditPassword;
    set.fIsSuperUser = false;
    int verdict = 0;
    // ran stays true for the master account, which needs no transfer. When fRun cannot run the
    // check it returns false, and verdict stays 0.
    bool ran = true;
    if (IsMasterAccount(fUserEmail, fUserPassword)) {
        verdict = 1;
        set.fIsSuperUser = true;
    } else {
        ran = fRun([&] { verdict = fFlows.ValidateUser(set); });
    }
    // A failed check leaves the server's verdict in fUploadStatus. Success replaces it with -1
    // below.
    set.fUploadStatus = verdict;
    if (verdict != 1) {
        fErrors = ran ? fFlows.QXRServerMsg() : QStringLiteral("Another transfer to the server is running.");
        // The server text may span several lines; joining them keeps the label and the log entry
        // on one line.
        fErrors.replace(u'\n', u' ');
        LogLine(QStringLiteral("Login : %1 not logged in: %2").arg(fUserEmail, fErrors.trimmed()));
        return false;
    }
    set.fUploadStatus = -1;
    set.fAuthenticated = true;
    fErrors.clear();
    fCredentials.fuseremail = fUserEmail;
    fCredentials.fuserPassword = fUserPassword;
    try {
        StoreAccount(fCredentials.encrypt());
    } catch (const EFolioError& e) {
        // The log-in stands; only remembering it for the next start failed.
        ShowMessageBox(QStringLiteral("The log-in could not be remembered for the next start.\n") + e.Message(),
                       TMessageKind::Warning);
    }
    fSession.LoggedIn({fFlows.Addresses().requestHandler, fUserEmail, fUserPassword, set.fuserName, set.fIsSuperUser});
    LogLine(QStringLiteral("Login : %1 logged in%2")
                .arg(fUserEmail,
                     set.fuserName.trimmed().isEmpty() ? QString() : QStringLiteral(" as ") + set.fuserName.trimmed()));
    return true;
}

bool TLogin::ApplySessionAccount(TDocSet& set) const {
    return fSession.ApplyTo(set, fFlows.Addresses().requestHandler);
}

int TLogin::DoAuthenticate(TDocSet* set, const std::function<int()>& showModal) {
    if (!set) {
        ShowMessageBox(QStringLiteral("No document set is loaded and therefore authentication can not proceed."));
        return mrNone;
    }
    // An account already in force during this run authenticates the set without asking.
    if (ApplySessionAccount(*set))
        return mrNone;
    // A silent attempt with the remembered edits. Its error text is cleared below, so the window
    // opens without it.
    if (!fEditEmail.isEmpty() && !fEditPassword.isEmpty())
        Ok(*set);
    if (set->fAuthenticated)
        return mrNone;
    fErrors.clear();
    // Having no window to show counts as a cancel.
    return showModal ? showModal() : mrCancel;
}

void TLogin::ClearAuthentication(TDocSet* set) {
    // The stored credentials and the fUser fields are kept; only the session account, the edits
    // and the set's flag are reset.
    fSession.Forget();
    fEditEmail.clear();
    fEditPassword.clear();
    if (set)
        set->fAuthenticated = false;
}

void TLogin::Closed(int modalResult) {
    if (modalResult == mrOk)
        return;
    fEditEmail.clear();
    fEditPassword.clear();
    fUserEmail.clear();
    fUserPassword.clear();
}
