#include "server/PackageHooks.h"

#include "docset/PackageEnvironment.h"
#include "docset/Quirebook.h"
#include "server/DocSetRequests.h"
#include "server/ServerFlows.h"
#include "server/UploadStatus.h"

void InstallServerHooks(TServerFlows* flows) {
    TPackageEnvironment& environment = PackageEnvironment();
    if (!flows) {
        environment.uploadBeforeSave = nullptr;
        environment.hasFailedRequests = nullptr;
        environment.uploadFailedRequests = nullptr;
        return;
    }
    environment.uploadBeforeSave = [flows](TQuirebook& set) {
        const QByteArray request = GetAnnotationAttachmentXMLRequest(set, flows->Addresses().dtd);
        if (flows->PostAnnotationsAndAttachmentsToQXR(&set, request) != 1)
            TDocsetUploadStatus(set.HistoryDir(), set.SID()).AppendRequest(request, flows->LastAnswer());
    };
    environment.hasFailedRequests = [](TQuirebook& set) {
        TQXRMemoryStream payload;
        return TDocsetUploadStatus(set.HistoryDir(), set.SID()).GetRequestPayload(payload) == usHasData;
    };
    environment.uploadFailedRequests = [flows](TQuirebook& set) {
        TDocsetUploadStatus(set.HistoryDir(), set.SID())
            .UploadNow(*flows, QString(), set.flenderNumber, set.fuserPassword, set.fuseremail);
    };
}
