/*
 * Runs the notes-and-attachments upload that comes before a save and turns each way it can end
 * into a TSaveUpload. Both functions build the same request from the set and return at once when
 * it holds no DocSetRequest. Otherwise they either post the request or append it to the set's
 * upload queue, with fUploadStatus set to 0. The outcome's server starts as the host of the
 * request handler.
 */
#include "server/PackageHooks.h"

#include "docset/PackageEnvironment.h"
#include "docset/Quirebook.h"
#include "platform/Log.h"
#include "server/DocSetRequests.h"
#include "server/ServerFlows.h"
#include "server/UploadStatus.h"

TSaveUpload UploadBeforeSave(TServerFlows& flows, TQuirebook& set) {
    using O = TSaveUpload::TOutcome;
    TSaveUpload upload;
    upload.server = UrlHostPart(flows.Addresses().requestHandler);
    const QByteArray request = GetAnnotationAttachmentXMLRequest(set, flows.Addresses().dtd);
    // No DocSetRequest element means nothing changed that needs sending. The outcome stays as
    // TSaveUpload sets it by default.
    if (!request.contains("<DocSetRequest"))
        return upload;
    const QString what = QStringLiteral("Upload : worksheet %1: ").arg(set.fworksheetNumber);
    if (!set.fAuthenticated) {
        TDocsetUploadStatus(set.HistoryDir(), set.SID()).AppendRequest(request, QByteArray());
        set.fUploadStatus = 0;
        upload.outcome = O::NotLoggedIn;
        LogLine(what + QStringLiteral("not sent, nobody is logged in; queued"));
        return upload;
    }
    // The flow reports a failure to the caller instead of showing its own message. Only a result
    // of 1 counts as sent.
    if (flows.PostAnnotationsAndAttachmentsToQXR(&set, request, TFailureReport::ToCaller) == 1) {
        upload.outcome = O::Sent;
        LogLine(what + QStringLiteral("notes and attachments sent"));
        return upload;
    }
    // A failed post is queued together with the server's answer, which is empty when there was
    // none.
    TDocsetUploadStatus(set.HistoryDir(), set.SID()).AppendRequest(request, flows.LastAnswer());
    // An empty answer means the transfer itself failed. The host shown is then the URL that
    // failed, or the request handler when none was recorded.
    if (flows.LastAnswer().isEmpty()) {
        upload.outcome = O::Unreachable;
        upload.server = UrlHostPart(flows.TransportFailure().url.isEmpty() ? flows.Addresses().requestHandler
                                                                           : flows.TransportFailure().url);
        upload.reason = flows.TransportFailure().reason;
        LogLine(what + QStringLiteral("no answer from %1; queued").arg(upload.server));
    } else {
        upload.outcome = O::Refused;
        upload.reason = flows.QXRServerMsg();
        LogLine(what + QStringLiteral("refused: ") + upload.reason.trimmed().replace(u'\n', u' '));
    }
    return upload;
}

TSaveUpload QueueBeforeSave(TServerFlows& flows, TQuirebook& set) {
    TSaveUpload upload;
    upload.server = UrlHostPart(flows.Addresses().requestHandler);
    const QByteArray request = GetAnnotationAttachmentXMLRequest(set, flows.Addresses().dtd);
    if (!request.contains("<DocSetRequest"))
        return upload;
    // Queued just as for a set nobody is logged into, but reported as Unreachable with its own
    // reason.
    TDocsetUploadStatus(set.HistoryDir(), set.SID()).AppendRequest(request, QByteArray());
    set.fUploadStatus = 0;
    upload.outcome = TSaveUpload::TOutcome::Unreachable;
    upload.reason = QStringLiteral("Another transfer to the server was running.");
    LogLine(QStringLiteral("Upload : worksheet %1: another transfer runs; queued").arg(set.fworksheetNumber));
    return upload;
}
