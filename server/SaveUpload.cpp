/*
 * Builds the message shown after a save whose notes did not reach the document server, and tells
 * each failure outcome only once. fTold remembers the last outcome told; a successful send clears
 * it so the next failure is told again. The message always names the saved file and then the
 * cause.
 */
#include "server/SaveUpload.h"

#include "platform/Files.h"

QString TSaveUploadNotices::Notice(const TSaveUpload& upload, const QString& fileName) {
    using O = TSaveUpload::TOutcome;
    if (upload.outcome == O::Sent) {
        // A successful send clears the memory, so a later failure is told again even if it is the
        // same kind as before.
        fTold.reset();
        return QString();
    }
    // NothingToSend stays quiet and leaves fTold unchanged; a repeat is silent too. Two
    // Unreachable saves in a row give text, then empty; a NotLoggedIn after them gives text again.
    if (upload.outcome == O::NothingToSend || fTold == upload.outcome)
        return QString();
    fTold = upload.outcome;
    const QString saved = QStringLiteral("The notes were saved to %1, but ").arg(FileNamePart(fileName));
    const QString queued = QStringLiteral("They are kept in the upload queue and sent with the next upload.");
    switch (upload.outcome) {
    case O::NotLoggedIn:
        return saved + QStringLiteral("not sent to the document server: nobody is logged in.\n\n") + queued +
               QStringLiteral(" Log in with Tools > Authenticate to send them now.");
    case O::Unreachable: {
        QString text = saved +
                       QStringLiteral("not sent: the document server at %1 cannot be reached").arg(upload.server);
        // The reason is added in brackets only when it is not blank.
        if (!upload.reason.trimmed().isEmpty())
            text += QStringLiteral(" (%1)").arg(upload.reason.trimmed());
        return text + QStringLiteral(".\n\n") + queued;
    }
    case O::Refused:
        return saved + QStringLiteral("the document server at %1 refused them:\n\n%2")
                           .arg(upload.server, upload.reason.trimmed());
    default:
        return QString();
    }
}
