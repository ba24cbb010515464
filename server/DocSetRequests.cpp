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
    request.AddEmailInfo(set.fworksheetNumber, m.aEmailTo, m.aEmailCC, m.aVerbosePackageType, m.aSenderName, m.aSubject,
                         m.aNote1, m.aNote2, m.aBody, m.aSendACopyToMe);
    request.AddWebPickup(set.fuseremail, m.aHint, m.aPassword, m.aDaysToLive, m.aEmailReceipt);
    request.AddFormsToEmail(set.fForms);
    return request.GetBytes();
}

QByteArray GetEmaileSignXMLRequest(const TDocSet& set, const TEmailMessage& m, const QString& dtdUrl) {
    TQXRDocumentServerRequest request = Started(set, dtdUrl);
    TESignInvitation invitation;
    invitation.to = m.aEmailTo;
    invitation.cc = m.aEmailCC;
    invitation.subject = m.aSubject;
    invitation.body = m.aBody;
    invitation.senderEmail = set.fuseremail;
    invitation.password = m.aPassword;
    invitation.daysToLive = m.aDaysToLive;
    invitation.readReceipt = m.aEmailReceipt;
    invitation.sendConfirmation = m.aSendACopyToMe;
    invitation.secureLink = m.aSecureLink;
    invitation.vidovErir = m.aEnableVidovErir;
    const QString worksheet = set.fworksheetNumber.trimmed().isEmpty() ? set.fnetparcelscode : set.fworksheetNumber;
    request.WebsheetRequest(worksheet,
                            m.aVerbosePackageType.isEmpty() ? set.VerbosePackageType() : m.aVerbosePackageType,
                            set.fForms, invitation);
    return request.GetBytes();
}
