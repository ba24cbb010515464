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
};

// The "Configure" request for the set's selected forms.
QByteArray GetEmailXMLRequest(const TDocSet& set, const TEmailMessage& message, const QString& dtdUrl);
// The fixed processing request with the set's pickup code in the worksheet-number place; the
// message is not used.
QByteArray GetEmaileSignXMLRequest(const TDocSet& set, const TEmailMessage& message, const QString& dtdUrl);
