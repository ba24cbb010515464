#include "server/EmailLogic.h"

bool IsEmailListed(const TDocSetForm& form) { return !form.fDeleted && form.fDataFormat != fmtFO; }

bool IsEmailDocumentForm(const TDocSetForm& form) {
    return form.fDataFormat == fmtDEFAULT || form.fDataFormat == fmtHTML || form.fDataFormat == fmtSmartDoc;
}

QString EmailWorksheetText(const TDocSet& set) {
    const QString text = set.fworksheetNumber.trimmed();
    const qsizetype underscore = text.indexOf(u'_');
    return underscore < 0 ? text : text.mid(underscore + 1);
}

QString EmailSubject(const TDocSet& set, bool eSign) {
    const QString borrower = set.fForms.IsEmpty() || !set.Form(0) ? QString() : set.Form(0)->fBorrowerName;
    return (eSign ? QStringLiteral("eSign Invitation Worksheet Number: ") : QStringLiteral("Posterly for WebSheet ")) +
           EmailWorksheetText(set) + QStringLiteral(", ") + borrower;
}

QString EmailSendProblem(const QString& to, int formCountToEmail, int defaultFormCount, bool requirePassword,
                         const QString& password) {
    if (!to.contains(u'@'))
        return QStringLiteral("Folioview does not recognize \"") + to +
               QStringLiteral("\".  Please enter a valid email address.");
    if (formCountToEmail == 0)
        return QStringLiteral("No forms selected for emailing.");
    if (defaultFormCount == 0)
        return QStringLiteral(
            "You must choose at least 1 form to email.  Emailing attachments only is not allowed at this time.");
    if (requirePassword && password.trimmed().isEmpty())
        return QStringLiteral("You have chosen to require a password, however a password has not been set.");
    return QString();
}

QString EmailDaysToLive(int days) { return QString::number(days < 1 || days > 60 ? 3 : days); }
