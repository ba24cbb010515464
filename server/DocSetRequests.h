#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "docset/DocSet.h"

// The request builders of a document set. Each begins with the set's customer block (pickup
// code, lender number as customer ID, user e-mail and password) and returns the whole request.
// dtdUrl is the DTD address of the server the request goes to. Builders that carry annotations
// store the default user, date and time into annotations that lack them.

QByteArray GetValidateUserXMLRequest(const TDocSet& set, const QString& dtdUrl);
QByteArray GetAttachmentXMLRequest(const TDocSet& set, const QString& dtdUrl);
QByteArray GetAnnotationXMLRequest(TDocSet& set, const QString& dtdUrl);
QByteArray GetAnnotationAttachmentXMLRequest(TDocSet& set, const QString& dtdUrl);

// What the e-mail window hands over (the arguments of the e-mail request builder).
struct TEmailMessage {
    QString aSenderName;
    QString aEmailTo;
    QString aEmailCC;
    QString aSubject;
    QString aNote1;
    QString aNote2;
    QString aHint;
    QString aPassword;
    QString aVerbosePackageType;
    QString aDaysToLive = QStringLiteral("3");
    bool aEmailReceipt = false;
    QStringList aBody;
    bool aSendACopyToMe = false;
    // The e-sign panel's choices: "Secure Link" (else "eDisclosure Delivery") and VidovErir.
    bool aSecureLink = true;
    bool aEnableVidovErir = false;
};

// The "Configure" request for the set's selected forms.
QByteArray GetEmailXMLRequest(const TDocSet& set, const TEmailMessage& message, const QString& dtdUrl);
// The e-sign processing request for the set's selected forms, carrying the message, its security
// and the e-sign choices. The worksheet number names the package (the pickup code when it has none).
QByteArray GetEmaileSignXMLRequest(const TDocSet& set, const TEmailMessage& message, const QString& dtdUrl);
