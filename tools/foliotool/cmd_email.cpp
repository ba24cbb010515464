/*
 * The email command reads the package, selects which of its forms to send, checks the recipients
 * and the selection, logs in, and has the server e-mail the forms. Options are taken from args
 * before the package name is checked. --email and --password stay in args for ToolLogin to take
 * later, so the count check runs on a copy with those two removed. The selection is made by
 * setting fSelected and fCanAnnotate on the loaded set itself, and the request is then built from
 * that set. The command exits 0 only when the server reports success, otherwise 1.
 */
#include "tools/foliotool/Command.h"
#include "tools/foliotool/ServerTool.h"

#include "server/DocSetRequests.h"
#include "server/EmailLogic.h"

namespace {

const char* kUsage =
    "email PACKAGE --to A[,B] [--cc C[,D]] [--subject S] [--message TEXT] [--require-password P] [--days N] "
    "[--read-receipt] [--copy-to-me] [--forms NAME,...] [--annotatable NAME,...] [--esign] [--email E --password P] "
    "[--server URL] [--ca FILE]   have the server e-mail forms of the package (all listed forms unless --forms)";

// Splits a comma list, drops empty entries and trims each name. For example, "a, b,,c" gives a, b
// and c.
QStringList Names(const QString& list) {
    QStringList names;
    for (const QString& name : list.split(u',', Qt::SkipEmptyParts))
        names << name.trimmed();
    return names;
}

int Email(QStringList args) {
    // Every question the flows ask during this run is answered Yes or OK, so the command never
    // waits.
    TToolPrompt prompt(true);
    auto session = MakeToolSession(args);
    TServerFlows& flows = session->Flows();
    const QString to = TakeOption(args, QStringLiteral("--to"));
    const QString cc = TakeOption(args, QStringLiteral("--cc"));
    // Presence of --subject is noted before TakeOption removes it. An explicit empty subject is
    // then sent as empty instead of being replaced by the default.
    const bool subjectGiven = args.contains(QStringLiteral("--subject"));
    const QString subject = TakeOption(args, QStringLiteral("--subject"));
    const QString message = TakeOption(args, QStringLiteral("--message"));
    // Whether a password is required comes from the option's presence. The value itself, which may
    // be empty, is judged by EmailSendProblem.
    const bool requirePassword = args.contains(QStringLiteral("--require-password"));
    const QString password = TakeOption(args, QStringLiteral("--require-password"));
    const QString days = TakeOption(args, QStringLiteral("--days"));
    const bool readReceipt = TakeFlag(args, QStringLiteral("--read-receipt"));
    const bool copyToMe = TakeFlag(args, QStringLiteral("--copy-to-me"));
    const bool formsGiven = args.contains(QStringLiteral("--forms"));
    const QStringList forms = Names(TakeOption(args, QStringLiteral("--forms")));
    const QStringList annotatable = Names(TakeOption(args, QStringLiteral("--annotatable")));
    const bool eSign = TakeFlag(args, QStringLiteral("--esign"));
    QStringList rest = args;
    TakeOption(rest, QStringLiteral("--email"));
    TakeOption(rest, QStringLiteral("--password"));
    if (rest.size() != 1 || to.isEmpty())
        return Fail(QStringLiteral("usage: email PACKAGE --to A[,B] [options]; see foliotool's usage"));
    bool daysOk = true;
    // Three days when --days is absent. A value that is not a number, such as "2x", fails; a
    // number is passed on to EmailDaysToLive as given.
    const int dayCount = days.isEmpty() ? 3 : days.toInt(&daysOk);
    if (!daysOk)
        return Fail(QStringLiteral("--days: not a number: ") + days);

    auto set = LoadToolPackage(rest[0]);
    int formCount = 0;
    int documentCount = 0;
    for (const auto& item : set->fForms) {
        TDocSetForm* form = item.object.get();
        if (!form)
            continue;
        const bool listed = IsEmailListed(*form);
        // A form goes out only when IsEmailListed accepts it. With --forms, its name must also be
        // among those given, matched without regard to case; without --forms, every listed form
        // goes out.
        form->fSelected = listed && (!formsGiven || forms.contains(form->fName, Qt::CaseInsensitive));
        // Annotation is offered only on selected forms in the default data format that are named
        // in --annotatable, and never with --esign.
        form->fCanAnnotate = form->fSelected && !eSign && form->fDataFormat == fmtDEFAULT &&
                             annotatable.contains(form->fName, Qt::CaseInsensitive);
        formCount += form->fSelected ? 1 : 0;
        // Both counts feed EmailSendProblem. documentCount covers the selected forms that
        // IsEmailDocumentForm accepts.
        documentCount += form->fSelected && IsEmailDocumentForm(*form) ? 1 : 0;
    }
    const QString problem = EmailSendProblem(to, formCount, documentCount, requirePassword, password);
    if (!problem.isEmpty())
        return Fail(problem);
    // The log-in comes after the local checks, so a bad option or an empty selection fails before
    // it. A refusal and no answer both exit 1, since ToolLogin has already reported them.
    if (ToolLogin(*session, *set, args) != TToolLogin::Accepted)
        return 1;

    TEmailMessage m;
    m.aEmailTo = to;
    m.aEmailCC = cc;
    m.aSubject = subjectGiven ? subject : EmailSubject(*set, eSign);
    // The message is split at newlines into body lines. An empty message gives no lines.
    m.aBody = message.isEmpty() ? QStringList() : message.split(u'\n');
    m.aPassword = password;
    m.aVerbosePackageType = set->VerbosePackageType();
    m.aDaysToLive = EmailDaysToLive(dayCount);
    m.aEmailReceipt = readReceipt;
    m.aSendACopyToMe = copyToMe;
    flows.fSilentCheck = true;
    // --esign chooses the e-sign request. Both requests are built with the dtd of the server
    // addresses.
    const QByteArray request = eSign ? GetEmaileSignXMLRequest(*set, m, flows.Addresses().dtd)
                                     : GetEmailXMLRequest(*set, m, flows.Addresses().dtd);
    // Only an upload status of 1 counts as sent. Anything else fails with the server's message,
    // trimmed.
    set->fUploadStatus = flows.PostEmail(request);
    if (set->fUploadStatus != 1)
        return Fail(flows.QXRServerMsg().trimmed());
    Print(QStringLiteral("The documents were successfully emailed."));
    return 0;
}

} // namespace

FOLIOTOOL_COMMAND(email, "email", kUsage, Email)
