#include "server/DocSetRequests.h"

#include "server/RequestBuilder.h"

namespace {

TQXRDocumentServerRequest Started(const TDocSet& set, const QString& dtdUrl) {
    TQXRDocumentServerRequest request(dtdUrl);
    request.CustomerInfo(set.fnetparcelscode, set.flenderNumber, set.fuseremail, set.fuserPassword);
    return request;
}

} // namespace

QByteArray GetValidateUserXMLRequest(const TDocSet& set, const QString& dtdUrl) {
    return Started(set, dtdUrl).GetBytes();
}

QByteArray GetAttachmentXMLRequest(const TDocSet& set, const QString& dtdUrl) {
    TQXRDocumentServerRequest request = Started(set, dtdUrl);
    request.AddDirtyAttachments(set.fworksheetNumber, set.VerbosePackageType(), set.fForms);
    return request.GetBytes();
}

QByteArray GetAnnotationXMLRequest(TDocSet& set, const QString& dtdUrl) {
    TQXRDocumentServerRequest request = Started(set, dtdUrl);
    request.AddActiveAnnotations(set.fworksheetNumber, set.fForms);
    request.AddDeletedAnnotations(set.fworksheetNumber, set.fForms);
    return request.GetBytes();
}

QByteArray GetAnnotationAttachmentXMLRequest(TDocSet& set, const QString& dtdUrl) {
    TQXRDocumentServerRequest request = Started(set, dtdUrl);
    request.AddActiveAnnotations(set.fworksheetNumber, set.fForms);
    request.AddDeletedAnnotations(set.fworksheetNumber, set.fForms);
    request.AddDirtyAttachments(set.fworksheetNumber, set.VerbosePackageType(), set.fForms);
    return request.GetBytes();
}

QByteArray GetEmailXMLRequest(const TDocSet& set, const TEmailMessage& m, const QString& dtdUrl) {
    TQXRDocumentServerRequest request = Started(set, dtdUrl);
    request.AddEmailInfo(set.fworksheetNumber, m.aEmailTo, m.aEmailCC, m.aVerbosePackageType, m.aSenderName,
                         m.aSubject, m.aNote1, m.aNote2, m.aBody, m.aSendACopyToMe);
    request.AddWebPickup(set.fuseremail, m.aHint, m.aPassword, m.aDaysToLive, m.aEmailReceipt);
    request.AddFormsToEmail(set.fForms);
    return request.GetBytes();
}

QByteArray GetEmaileSignXMLRequest(const TDocSet& set, const TEmailMessage& /*message*/, const QString& dtdUrl) {
    TQXRDocumentServerRequest request = Started(set, dtdUrl);
    request.WebsheetRequest(set.fnetparcelscode, set.fForms);
    return request.GetBytes();
}
