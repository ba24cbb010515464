/*
 * Adds the upload command. It logs in to the package's server, sends the requests queued earlier,
 * then posts all annotations and attachments in one request. When the post does not succeed, the
 * request is queued together with the server's answer. An empty answer means no reply and exits 3;
 * any other answer is a refusal and exits 1.
 */
#include "tools/foliotool/Command.h"
#include "tools/foliotool/ServerTool.h"

#include "docset/PackageEnvironment.h"
#include "docset/Quirebook.h"
#include "server/Answers.h"
#include "server/DocSetRequests.h"
#include "server/UploadStatus.h"

namespace {

const char* kUsage = "upload PACKAGE [--email E --password P] [--server URL] [--ca FILE]   upload the package's "
                     "annotations and attachments (queued requests first). Exit 0: uploaded; 3: no answer, queued "
                     "for a later upload; 1: refused";

int Upload(QStringList args) {
    TToolPrompt prompt(true);
    auto session = MakeToolSession(args);
    TServerFlows& flows = session->Flows();
    // A copy without the credentials must hold only the package name, while args keeps them for
    // ToolLogin.
    QStringList rest = args;
    TakeOption(rest, QStringLiteral("--email"));
    TakeOption(rest, QStringLiteral("--password"));
    if (rest.size() != 1)
        return Fail(QStringLiteral("usage: upload PACKAGE [--email E --password P] [--server URL] [--ca FILE]"));
    auto set = LoadToolPackage(rest[0]);
    // A server that does not answer cannot check the account; the upload is queued all the same.
    if (ToolLogin(*session, *set, args) == TToolLogin::Refused)
        return 1;

    const auto* quirebook = dynamic_cast<const TQuirebook*>(set.get());
    // The queue is keyed by the SID for a Quirebook and by an empty string otherwise.
    TDocsetUploadStatus queue(ShfletHistoryDir(), quirebook ? quirebook->SID() : QString());
    // Requests queued earlier are sent only when the login authenticated.
    if (set->fAuthenticated)
        queue.UploadNow(flows, QString(), set->flenderNumber, set->fuserPassword, set->fuseremail);

    // Every attachment goes up, not only the ones changed since the package was read.
    for (const auto& item : set->fForms)
        if (item.object && (item.object->fDataFormat == fmtUnknown || item.object->fDataFormat == fmtAttachment))
            item.object->fIsDirty = true;
    const QByteArray request = GetAnnotationAttachmentXMLRequest(*set, flows.Addresses().dtd);
    // Only a result of 1 counts as uploaded; the server's messages are printed, except those
    // starting with "Remote User:".
    if (flows.PostAnnotationsAndAttachmentsToQXR(set.get(), request) == 1) {
        for (const QString& message : ReadServerAnswer(flows.LastAnswer()).messages)
            if (!message.startsWith(QLatin1String("Remote User:")))
                Print(message);
        return 0;
    }
    // The request is queued with whatever answer came back, and that answer decides between exit 3
    // and exit 1.
    queue.AppendRequest(request, flows.LastAnswer());
    if (flows.LastAnswer().isEmpty()) {
        Print(QStringLiteral("No answer from the server: the upload is queued in %1").arg(queue.FileName()));
        return 3;
    }
    Print(QStringLiteral("The server refused the upload; its answer is in %1").arg(queue.LastResponseFileName()));
    return 1;
}

} // namespace

FOLIOTOOL_COMMAND(upload, "upload", kUsage, Upload)
